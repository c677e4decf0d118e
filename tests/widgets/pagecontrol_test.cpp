// Pages with and without tabs: which page is in front and which tab shows selected, after clicks on tabs,
// Ctrl+Tab / Ctrl+Shift+Tab and a direct change of the active page.
#include "widgets/pagecontrol.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using tavrin::PageControl;

// Each test builds its own Fixture, so no page change carries over from one test or case to the
// next. The window is shown and made active with three pages: Data, Instructions and About. About
// is added with false, and the first test shows that it then gets no tab.
struct Fixture {
    QWidget window;
    // Members are initialised in declaration order, so window already exists when the page control
    // is created as its child. The memo is a child of the Instructions page, so focus set on it
    // lies inside the page control.
    PageControl* pages = new PageControl(&window);
    QWidget* data = new QWidget;
    QWidget* instructions = new QWidget;
    QWidget* about = new QWidget;
    QPlainTextEdit* memo = new QPlainTextEdit(instructions);

    Fixture()
    {
        (new QVBoxLayout(&window))->addWidget(pages);
        (new QVBoxLayout(instructions))->addWidget(memo);
        pages->addPage(data, QStringLiteral("Data"));
        pages->addPage(instructions, QStringLiteral("Instructions"));
        pages->addPage(about, QStringLiteral("About"), false);
        window.resize(400, 300);
        window.show();
        // Key clicks and focus need an active window, so the fixture activates it and waits. If
        // activation does not happen, the EXPECT reports it but construction still goes on.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // findChild returns the first QTabBar below the page control; every check on tab counts, texts
    // and rectangles reads this one.
    QTabBar* tabs() const { return pages->findChild<QTabBar*>(); }

    void clickTab(int index) const
    {
        // tabRect is in the tab bar's own coordinates, which is what mouseClick expects for a
        // position on that widget.
        QTest::mouseClick(tabs(), Qt::LeftButton, Qt::NoModifier, tabs()->tabRect(index).center());
    }
};

TEST(PageControl, TabLessPageHasNoTabAndLeavesNoTabSelected)
{
    Fixture f;
    ASSERT_EQ(f.tabs()->count(), 2);
    EXPECT_EQ(f.tabs()->tabText(0), QStringLiteral("Data"));
    EXPECT_EQ(f.tabs()->tabText(1), QStringLiteral("Instructions"));
    EXPECT_EQ(f.pages->activePage(), f.data) << "the first page added is in front";
    EXPECT_EQ(f.pages->selectedTab(), 0);

    QSignalSpy changed(f.pages, &PageControl::activePageChanged);
    f.pages->setActivePage(f.about);
    EXPECT_EQ(f.pages->activePage(), f.about);
    EXPECT_TRUE(f.about->isVisible());
    EXPECT_FALSE(f.data->isVisible());
    // With the tab-less About page in front, no tab shows selected and selectedTab reports -1.
    EXPECT_EQ(f.pages->selectedTab(), -1);
    f.pages->setActivePage(f.about);
    // The spy was attached before the first switch to About, so a count of 1 means the second call
    // emitted nothing.
    EXPECT_EQ(changed.count(), 1) << "the page already in front again changes nothing";
}

TEST(PageControl, ClickOnEitherTabLeavesTheTabLessPage)
{
    for (const int tab : {0, 1}) {
        Fixture f;
        f.pages->setActivePage(f.about);
        f.clickTab(tab); // tab 0 was still Qt's current tab: the click must count all the same
        EXPECT_EQ(f.pages->activePage(), tab == 0 ? f.data : f.instructions) << "tab " << tab;
        EXPECT_EQ(f.pages->selectedTab(), tab);
    }
}

TEST(PageControl, CtrlTabStepsOnlyThroughTabbedPages)
{
    // Ctrl+Shift+Tab arrives as Tab with both modifiers from an X11 keyboard, as Backtab on other platforms.
    constexpr auto kBack = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        bool fromAbout;
        int startTab;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expectedTab;
    };
    // Cases that start on About first put Data in front (startTab 0) and then About. The expected
    // tabs show that, from About, forward lands on tab 0 and backward lands on tab 1, the last
    // tab.
    const Case cases[] = {
        {"forward from Data", false, 0, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"forward from Instructions wraps", false, 1, Qt::Key_Tab, Qt::ControlModifier, 0},
        {"backward from Data wraps (X11)", false, 0, Qt::Key_Tab, kBack, 1},
        {"backward from Instructions (X11)", false, 1, Qt::Key_Tab, kBack, 0},
        {"backward from Data wraps (Backtab)", false, 0, Qt::Key_Backtab, kBack, 1},
        {"backward from Instructions (Backtab)", false, 1, Qt::Key_Backtab, kBack, 0},
        {"forward from About", true, 0, Qt::Key_Tab, Qt::ControlModifier, 0},
        {"backward from About (X11)", true, 0, Qt::Key_Tab, kBack, 1},
        {"backward from About (Backtab)", true, 0, Qt::Key_Backtab, kBack, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.pages->setActivePage(c.startTab == 0 ? f.data : f.instructions);
        if (c.fromAbout)
            f.pages->setActivePage(f.about);
        f.memo->setFocus(); // the keys work wherever the focus is inside the page control
        // If the memo did not take focus, the key goes to the page control itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : f.pages;
        QSignalSpy changed(f.pages, &tavrin::PageControl::activePageChanged);
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(f.pages->selectedTab(), c.expectedTab) << c.name;
        // In every case the step ends on a tabbed page, never on About, even when it starts there.
        EXPECT_NE(f.pages->activePage(), f.about) << c.name;
        EXPECT_EQ(changed.count(), 1) << c.name << ": one key press, one step";
    }
}

} // namespace
