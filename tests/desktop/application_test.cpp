// The application object: the top-level handler's message box and period rule, the display of message bytes
// (the conversion's own cases are in tests/runtime/bytetext_test.cpp), and the close that waits for a running read or
// write.
#include "desktop/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/failure.h"

namespace
{

using tavrin::Application;

// Runs `inspect` on the modal box that `show` opens, then closes the box with its OK button.
void withModalBox(const std::function<void()>& show, const std::function<void(QMessageBox&)>& inspect)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        inspect(*box);
        box->button(QMessageBox::Ok)->click();
    });
    show();
    EXPECT_TRUE(seen);
}

TEST(Application, PeriodRuleAddsAPeriodAfterCharactersSortingAfterIt)
{
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"File not found", "File not found."},
        {"Done.", "Done."},
        {"Really?", "Really?."}, // '?' sorts after '.'
        {"Stop!", "Stop!"},      // '!' sorts before '.'
        {"Range 1-", "Range 1-"},
        {"Path a/", "Path a/."},
        {"Ends in blank ", "Ends in blank "},
        {"Line 12", "Line 12."},
        {"Caf\xC3\xA9", "Caf\xC3\xA9."}, // bytes above 127 sort after '.'
        {"Quoted '01/13/99'", "Quoted '01/13/99'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrin::messageWithPeriod(c.message), c.shown) << c.message;
}

TEST(Application, TopLevelHandlerShowsAStopBoxCaptionedWithTheTitle)
{
    Application::setTitle(QStringLiteral("Tavrin"));
    EXPECT_EQ(Application::title(), QStringLiteral("Tavrin"));
    Application::installTopLevelHandler();

    struct Case {
        std::string message;
        QString text;
    };
    const Case cases[] = {
        {"'31/02/99' is not a valid date", QStringLiteral("'31/02/99' is not a valid date.")},
        {"Field 'ID' not found.", QStringLiteral("Field 'ID' not found.")},
        {"Caf\xE9 closed", QStringLiteral("Caf\u00E9 closed.")},               // not UTF-8: shown as Windows-1252
        {"Caf\xC3\xA9 ferm\xC3\xA9", QStringLiteral("Caf\u00E9 ferm\u00E9.")}, // UTF-8
    };
    for (const Case& c : cases) {
        bool after = false;
        withModalBox(
            [&] {
                tavrin::guarded([&] { throw tavrin::Failure(c.message); });
                after = true; // the program goes on
            },
            [&](QMessageBox& box) {
                EXPECT_EQ(box.windowTitle(), QStringLiteral("Tavrin"));
                EXPECT_EQ(box.icon(), QMessageBox::Critical);
                EXPECT_EQ(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                EXPECT_EQ(box.text(), c.text);
            });
        EXPECT_TRUE(after);
    }
    tavrin::setTopLevelHandler(nullptr);
}

// A window that closes the way the main window does: refused while an operation runs, remembered for later.
class FakeMainWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (Application::operationRunning()) {
            Application::deferClose(this);
            event->ignore();
            return;
        }
        event->accept();
    }
};

TEST(Application, CloseDuringAnOperationTakesEffectAfterIt)
{
    FakeMainWindow window;
    window.show();
    EXPECT_FALSE(Application::operationRunning());
    {
        const Application::Operation read;
        EXPECT_TRUE(Application::operationRunning());
        window.close();
        Application::processMessages();
        EXPECT_TRUE(window.isVisible()) << "the read owns the window until it ends";
        {
            const Application::Operation nested;
        }
        Application::processMessages();
        EXPECT_TRUE(window.isVisible()) << "only the end of the outermost operation counts";
    }
    EXPECT_FALSE(Application::operationRunning());
    EXPECT_TRUE(window.isVisible()) << "the rest of the command runs before the close";
    Application::processMessages();
    EXPECT_FALSE(window.isVisible());

    // Without a close asked for, the end of an operation leaves the window alone.
    window.show();
    {
        const Application::Operation write;
    }
    Application::processMessages();
    EXPECT_TRUE(window.isVisible());
}

} // namespace
