// The main window as start-up builds it: caption, pages, menus and their keys, status bar, the built-in texts,
// the About page's layout, and how closing ends the loop (at once, or after a running read or write).
#include "viewer/uTavrinTestAccess.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/failure.h"
#include "tests/viewer/viewer_support.h"
#include "desktop/application.h"
#include "widgets/linklabel.h"
#include "widgets/pagecontrol.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

namespace
{

// The window as start-up leaves it: built, created, shown and active.
std::unique_ptr<TfmTavrin> startWindow()
{
    // Activating the window and waiting for it lets key clicks reach it. The wait's result is only
    // EXPECTed, so a slow platform reports the failure but the test goes on.
    auto window = std::make_unique<TfmTavrin>();
    window->AfterConstruction();
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

TEST(MainWindow, FirstShowsWithTheDataPageAndAnIdleStatusBar)
{
    TfmTavrin window;
    EXPECT_FALSE(window.isVisible()) << "built hidden";
    EXPECT_TRUE(inside(window).memoInstructions->toPlainText().isEmpty()) << "FormCreate runs after the constructor";
    // The memo stays empty until AfterConstruction runs, which shows the text is filled by that
    // step and not by the constructor.
    window.AfterConstruction();
    EXPECT_FALSE(inside(window).memoInstructions->toPlainText().isEmpty());
    window.show();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavrin by Orvane Software Ltd"));
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
    EXPECT_EQ(inside(window).pcTavrin->selectedTab(), 0);
    const QTabBar* tabs = inside(window).pcTavrin->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2) << "the About page has no tab";
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Data"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Instructions"));
    EXPECT_EQ(inside(window).gridData->parentWidget(), inside(window).tsData);
    EXPECT_EQ(inside(window).memoInstructions->parentWidget(), inside(window).tsInstructions);
    EXPECT_EQ(inside(window).urlOrvane->parentWidget(), inside(window).tsAbout);

    // This is the idle status bar: an empty caption, and the progress bar hidden with no parts.
    EXPECT_EQ(inside(window).spStatus->caption(), QString());
    EXPECT_FALSE(inside(window).pbStatus->isVisible());
    EXPECT_EQ(inside(window).pbStatus->totalParts(), 0);
    EXPECT_EQ(inside(window).pbStatus->width(), 200);
    EXPECT_EQ(inside(window).sbTavrin->height(), 19);
    EXPECT_EQ(inside(window).spStatus->parentWidget(), inside(window).sbTavrin);

    // The designed client area under the menu bar: the pages above the status bar.
    EXPECT_EQ(window.width(), 497);
    // The menu bar's height depends on the platform style and font, so only the client area below
    // it is fixed.
    EXPECT_EQ(window.height() - window.menuBar()->height(), 312);
    // The pages take 293 of the 312 pixels. The other 19 are the status bar, whose height is
    // checked above.
    EXPECT_EQ(inside(window).pcTavrin->height(), 293);
    EXPECT_EQ(window.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(window.font().pixelSize(), 11);
}

TEST(MainWindow, MenusHoldEveryItemWithItsCaptionAndKey)
{
    TfmTavrin window;
    struct Item {
        QAction* action;
        const char* name;
        QString text;
        QKeySequence shortcut;
    };
    // A menu stands in its parent's action list through its menuAction, so that is what the lists
    // are compared with.
    const auto menuAction = [](QMenu* menu) { return menu->menuAction(); };
    const Item bar[] = {
        {menuAction(inside(window).miFile), "miFile", QStringLiteral("&File"), {}},
        {menuAction(inside(window).miView), "miView", QStringLiteral("&View"), {}},
        {inside(window).miAbout, "miAbout", QStringLiteral("&About"), {}},
    };
    const Item file[] = {
        {inside(window).miOpen, "miOpen", QStringLiteral("&Open..."), {}},
        {inside(window).miSave, "miSave", QStringLiteral("Save &As..."), {}},
        {inside(window).miL1, "miL1", QString(), {}},
        {inside(window).miExit, "miExit", QStringLiteral("E&xit"), {}},
    };
    const Item view[] = {
        {inside(window).miExpandAll, "miExpandAll", QStringLiteral("&Expand All"), QKeySequence(Qt::Key_F2)},
        {inside(window).miCollapseAll, "miCollapseAll", QStringLiteral("&Collapse All"), QKeySequence(Qt::Key_F3)},
        // "Set Columns..." marks no character; S, free in this menu, selects it.
        {inside(window).miSetColumns, "miSetColumns", QStringLiteral("&Set Columns..."), {}},
    };
    // Each item must be at its index and carry its caption and key, and it must be enabled and
    // visible. Object names are compared only for plain actions, since the menus' names are
    // checked on the QMenu objects below.
    const auto check = [](const QList<QAction*>& actions, const auto& items, const char* where) {
        // This is an ASSERT, so a list of the wrong length ends the check before actions[i] could
        // run past its end.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items))) << where;
        for (std::size_t i = 0; i < std::size(items); ++i) {
            const Item& item = items[i];
            EXPECT_EQ(actions[static_cast<qsizetype>(i)], item.action) << where << " " << item.name;
            if (item.action->menu() == nullptr) {
                EXPECT_EQ(item.action->objectName(), QString::fromLatin1(item.name));
            }
            EXPECT_EQ(item.action->text(), item.text) << item.name;
            EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.name;
            EXPECT_TRUE(item.action->isEnabled() && item.action->isVisible()) << item.name;
        }
    };
    check(inside(window).mmTavrin->actions(), bar, "menu bar");
    check(inside(window).miFile->actions(), file, "File");
    check(inside(window).miView->actions(), view, "View");
    EXPECT_TRUE(inside(window).miL1->isSeparator());
    EXPECT_EQ(inside(window).miAbout->menu(), nullptr) << "About is a command on the menu bar itself";
    EXPECT_EQ(inside(window).miFile->objectName(), QStringLiteral("miFile"));
    EXPECT_EQ(inside(window).miView->objectName(), QStringLiteral("miView"));

    // Each menu's selecting characters differ from one another.
    for (const QMenu* menu : {inside(window).miFile, inside(window).miView}) {
        QList<QKeySequence> keys;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                keys.append(QKeySequence::mnemonic(action->text()));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            EXPECT_FALSE(keys[i].isEmpty());
            EXPECT_EQ(keys.count(keys[i]), 1) << keys[i].toString().toStdString();
        }
    }
}

TEST(MainWindow, FunctionKeysActWhereverTheFocusIsAndAltARunsAbout)
{
    const auto window = startWindow();
    // The spies count the actions' triggered signals, which shows the keys reach the menu items
    // themselves.
    QSignalSpy expand(inside(*window).miExpandAll, &QAction::triggered);
    QSignalSpy collapse(inside(*window).miCollapseAll, &QAction::triggered);

    inside(*window).pcTavrin->setActivePage(inside(*window).tsInstructions);
    inside(*window).memoInstructions->setFocus();
    ASSERT_TRUE(inside(*window).memoInstructions->hasFocus());
    // The keys go to the memo, which holds the focus, so the shortcuts must act across the whole
    // window.
    QTest::keyClick(inside(*window).memoInstructions, Qt::Key_F2);
    QTest::keyClick(inside(*window).memoInstructions, Qt::Key_F3);
    EXPECT_EQ(expand.count(), 1) << "F2 with the focus in the memo";
    EXPECT_EQ(collapse.count(), 1) << "F3 with the focus in the memo";

    // Alt with A matches the &A of the About caption on the menu bar.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(inside(*window).pcTavrin->activePage(), inside(*window).tsAbout) << "Alt+A runs About";
    // The About page has no tab, so no tab is selected.
    EXPECT_EQ(inside(*window).pcTavrin->selectedTab(), -1);

    // Once the About page is in front the focus may be gone, and the keys then go to the window
    // itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(focus, Qt::Key_F2);
    QTest::keyClick(focus, Qt::Key_F3);
    EXPECT_EQ(expand.count(), 2) << "F2 with the About page in front";
    EXPECT_EQ(collapse.count(), 2) << "F3 with the About page in front";
}

TEST(MainWindow, AboutCommandBringsTheTabLessPageToTheFront)
{
    const auto window = startWindow();
    QSignalSpy changed(inside(*window).pcTavrin, &tavrin::PageControl::activePageChanged);
    inside(*window).miAbout->trigger();
    EXPECT_EQ(inside(*window).pcTavrin->activePage(), inside(*window).tsAbout);
    EXPECT_TRUE(inside(*window).tsAbout->isVisible());
    inside(*window).miAbout->trigger();
    EXPECT_EQ(changed.count(), 1) << "About while About is in front changes nothing";

    const QTabBar* tabs = inside(*window).pcTavrin->findChild<QTabBar*>();
    // The tab bar was found through a const pointer, and the click needs a mutable one. Clicking
    // the centre of tab 1 must bring Instructions forward from the tab-less page.
    QTest::mouseClick(const_cast<QTabBar*>(tabs), Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    EXPECT_EQ(inside(*window).pcTavrin->activePage(), inside(*window).tsInstructions);
    EXPECT_EQ(inside(*window).pcTavrin->selectedTab(), 1);
}

TEST(MainWindow, InstructionsShowAsFourteenLines)
{
    // The raw text holds 875 characters with 13 CR breaks and no LF, so the memo must split on CR
    // alone to show 14 lines.
    const std::size_t length = std::strlen(kInstructionsText);
    EXPECT_EQ(length, 875u);
    EXPECT_EQ(std::count(kInstructionsText, kInstructionsText + length, '\r'), 13);
    EXPECT_EQ(std::count(kInstructionsText, kInstructionsText + length, '\n'), 0);

    TfmTavrin window;
    window.AfterConstruction();
    const QTextDocument* text = inside(window).memoInstructions->document();
    ASSERT_EQ(text->blockCount(), 14);
    const int emptyLines[] = {1, 3, 8, 11};
    for (int line = 0; line < 14; ++line) {
        const bool empty = std::find(std::begin(emptyLines), std::end(emptyLines), line) != std::end(emptyLines);
        EXPECT_EQ(text->findBlockByNumber(line).text().isEmpty(), empty) << "line " << line + 1;
    }
    EXPECT_EQ(text->findBlockByNumber(0).text(), QStringLiteral("Introduction"));
    EXPECT_EQ(text->lastBlock().text(), QStringLiteral("To group the data by a particular column, click and drag the "
                                                       "column header to the bar above the grid."));
    EXPECT_TRUE(text->findBlockByNumber(6).text().contains(QStringLiteral("10,10, Rough Turn")));

    // The memo stays editable, wraps at the widget's width and always shows its vertical bar.
    EXPECT_FALSE(inside(window).memoInstructions->isReadOnly());
    EXPECT_EQ(inside(window).memoInstructions->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(inside(window).memoInstructions->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The same text again leaves the memo as it is (the user's cursor place included).
    inside(window).memoInstructions->moveCursor(QTextCursor::End);
    // Any edit raises the document's revision. An unchanged revision after FormCreate shows that
    // the text was not set again.
    const int revision = text->revision();
    inside(window).FormCreate();
    EXPECT_EQ(text->revision(), revision);
    EXPECT_TRUE(inside(window).memoInstructions->textCursor().atEnd());
}

TEST(MainWindow, AboutLabelsKeepTheirAnchoredDistancesOnResize)
{
    const auto window = startWindow();
    inside(*window).miAbout->trigger();
    QApplication::processEvents();
    QWidget* page = inside(*window).tsAbout;

    struct Designed {
        QLabel* label;
        QString text;
        int left; // -1: right-aligned at 12 pixels from the page's right edge
        int top;  // measured in the designed 265-pixel-high page
        // right anchors the label to the page's right edge and bottom anchors it to the foot,
        // keeping the designed distance to each.
        bool right;
        bool bottom;
    };
    const Designed labels[] = {
        {inside(*window).RzLabel2, QStringLiteral("Tavrin"), 11, 7, false, false},
        {inside(*window).lblVersion, QStringLiteral("Version 1.1"), 16, 50, false, false},
        {inside(*window).RzLabel3, QString(), 17, 81, false, false},
        {inside(*window).urlOrvane, QString(), -1, 16, true, false},
        {inside(*window).RzLabel1, QStringLiteral("Orvane Software Ltd"), -1, 161, true, true},
        {inside(*window).RzLabel11, QString(), -1, 180, true, true},
        {inside(*window).RzLabel12, QString(), -1, 200, true, true},
        {inside(*window).RzLabel13, QString(), -1, 219, true, true},
        {inside(*window).RzLabel14, QString(), -1, 238, true, true},
        {inside(*window).RzLabel16, QString(), 10, 220, false, true},
        {inside(*window).RzLabel17, QString(), 9, 237, false, true},
    };
    const auto checkAt = [&](const char* when) {
        for (const Designed& d : labels) {
            const QRect at = d.label->geometry();
            // A bottom-anchored label keeps its designed distance from the foot, 265 minus top.
            // RzLabel1, at 161, sits 104 pixels above the foot, so in a page grown by 90 its top
            // moves down by 90.
            const int top = d.bottom ? page->height() - (265 - d.top) : d.top;
            EXPECT_EQ(at.top(), top) << when << " " << d.label->objectName().toStdString();
            // A right-aligned label's left is computed from its actual width, so the check holds
            // whatever width the label's text gives it.
            const int left = d.left >= 0 ? d.left : page->width() - 12 - at.width();
            EXPECT_EQ(at.left(), left) << when << " " << d.label->objectName().toStdString();
            if (!d.text.isEmpty()) {
                EXPECT_EQ(d.label->text(), d.text);
            }
        }
    };
    EXPECT_EQ(inside(*window).RzLabel3->size(), QSize(451, 108));
    EXPECT_TRUE(inside(*window).RzLabel16->text().startsWith(QStringLiteral("Phone  - ")));
    EXPECT_TRUE(inside(*window).RzLabel17->text().startsWith(QStringLiteral("eMail    - ")));
    // The link's target and its shown text are one string.
    EXPECT_EQ(inside(*window).urlOrvane->url(), inside(*window).urlOrvane->text());
    EXPECT_EQ(inside(*window).RzLabel2->font().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(inside(*window).RzLabel2->font().pixelSize(), 37);
    EXPECT_EQ(inside(*window).urlOrvane->font().pixelSize(), 19);
    EXPECT_TRUE(inside(*window).urlOrvane->font().underline());
    EXPECT_EQ(inside(*window).RzLabel1->font().pixelSize(), 13);
    checkAt("as designed");

    // The window grows and then shrinks back, so each anchoring is checked both ways, and the last
    // check shows the round trip leaves no drift.
    window->resize(window->width() + 150, window->height() + 90);
    QApplication::processEvents();
    checkAt("enlarged");
    window->resize(window->width() - 150, window->height() - 90);
    QApplication::processEvents();
    checkAt("back to the designed size");
}

TEST(MainWindow, HasNoSizeLimits)
{
    const auto window = startWindow();
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // 40 by 30 is far below anything the layout would need, yet the window must take that size
    // exactly.
    window->resize(40, 30);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(40, 30));
    EXPECT_EQ(window->minimumSize(), QSize(0, 0)) << "laying out the small window sets no minimum either";
}

TEST(MainWindow, ClosingEndsTheLoopWithExitCodeZero)
{
    const auto window = startWindow();
    fmTavrin = window.get();
    bool exitRan = false;
    // Exit runs from a zero-delay timer, so it fires inside the exec loop it has to end. fmTavrin
    // points at this window for the test's length and is cleared at the end.
    QTimer::singleShot(0, [&] {
        inside(*window).miExit->trigger();
        exitRan = true;
    });
    // exec must return 0. exitRan shows that trigger came back before the loop ended.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(exitRan);
    EXPECT_FALSE(window->isVisible());
    fmTavrin = nullptr;
}

TEST(MainWindow, CloseDuringAReadTakesEffectOnceTheCommandHasEnded)
{
    const auto window = startWindow();
    fmTavrin = window.get();
    bool commandEnded = false;
    bool visibleAtCommandEnd = false;
    // A fake read: the close arrives while it lets pending messages through.
    QTimer::singleShot(0, [&] {
        {
            // The Operation marks a read as running for the length of this scope, and the close
            // posted on the next line arrives while it exists.
            const tavrin::Application::Operation read;
            QTimer::singleShot(0, window.get(), [&] { window->close(); });
            // These calls let the posted close be handled in the middle of the read.
            tavrin::Application::processMessages();
            tavrin::Application::processMessages();
            // The window is still visible after its close was handled, because the close was held
            // back while the Operation was alive.
            visibleAtCommandEnd = window->isVisible();
            // A second close request meanwhile changes nothing.
            window->close();
        }
        // This runs after the Operation's scope has ended, which is when the held close takes
        // effect and ends the loop.
        commandEnded = true;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(commandEnded);
    EXPECT_TRUE(visibleAtCommandEnd) << "the close waited for the read";
    EXPECT_FALSE(window->isVisible());
    // Once the loop has ended, no Operation is left marked as running.
    EXPECT_FALSE(tavrin::Application::operationRunning());
    fmTavrin = nullptr;
}

TEST(MainWindow, CloseDuringAFailingReadWaitsUntilTheMessageIsDismissed)
{
    const tavrin::test::TempFiles files;
    // The second value in the date column, abc, cannot be read, so the open ends with a failure.
    const std::string broken = files.write("broken.csv", "a,d\nx,01/01/99\ny,abc\n");
    const auto window = startWindow();
    fmTavrin = window.get();
    // The installed handler turns that failure into the message box watched below.
    tavrin::Application::installTopLevelHandler();

    // File > Open through the dialog; the close arrives while the open lets pending messages through.
    QTimer::singleShot(0, [&] {
        // The inner timer fires in the file dialog's loop once miOpen has started it. The close is
        // posted before accept, so it arrives while the open is still running.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTimer::singleShot(0, window.get(), [&] { window->close(); });
            tavrin::test::typeFileNameAndAccept(dialog, broken);
        });
        inside(*window).miOpen->trigger();
    });

    // The message stays until the user dismisses it, whatever the loop handles meanwhile.
    bool boxSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || boxSeen)
            return;
        boxSeen = true;
        // Five passes of processEvents give the queued close every chance to run while the box is
        // up.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(box->isVisible()) << "the close must not take the message away";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("'abc' is not a valid date."));
        EXPECT_EQ(inside(*window).pcTavrin->activePage(), inside(*window).tsData) << "the open's clean-up ran first";
        box->button(QMessageBox::Ok)->click();
    });
    // The 10 ms poll finds the message box from inside its own modal loop, checks it and dismisses
    // it with OK.
    poll.start(10);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); }); // a lost close would hang the loop

    // exec returns 0 only through the held close. The 10-second timer would end the loop with 2
    // instead.
    EXPECT_EQ(QApplication::exec(), 0) << "the window closes once the message is dismissed";
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tavrin::Application::operationRunning());
    tavrin::setTopLevelHandler(nullptr);
    fmTavrin = nullptr;
}

} // namespace
