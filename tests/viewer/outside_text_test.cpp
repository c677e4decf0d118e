// Text that did not come from our own source code (a file's values, file names, failure messages) is shown as
// plain text by every message box that can show it, whatever markup it holds.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "grid/datagridtestaccess.h"
#include "runtime/failure.h"
#include "tests/viewer/viewer_support.h"
#include "desktop/application.h"
#include "viewer/uTavrinTestAccess.h"

namespace
{

using tavrin::Application;
using tavrin::test::TempFiles;

// Markup that a rich-text guess would draw: a heading, a live link, a huge local image.
const std::string kMarkup = "<h1>BIG</h1><a href=file:x.html>click</a><img src=p.png width=20000 height=20000>";

// Filled by whileShowing from the first message box only. labelFormat stays AutoText when the box
// has no child label named qt_msgbox_label, so the PlainText check on it fails instead of passing
// unseen.
struct Seen {
    bool shown = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
};

// Runs `show`, noting the first message box that comes up meanwhile and closing it with its last button.
Seen whileShowing(const std::function<void()>& show)
{
    Seen seen;
    QTimer poll;
    // show() runs a modal loop of its own, and the 5 ms timer keeps firing inside it, so this
    // lambda is where the box can be seen. Once seen.shown is set, any later box in the same call
    // is left alone.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen.shown)
            return;
        seen.shown = true;
        seen.text = box->text();
        seen.format = box->textFormat();
        // The box's own format and the format of the label that draws the text are both recorded,
        // because each is checked against PlainText.
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            seen.labelFormat = label->textFormat();
        // Clicking a button ends the box's modal loop, so show() can return. The timer is a local
        // and stops when whileShowing returns.
        box->buttons().constLast()->click();
    });
    poll.start(5);
    show();
    return seen;
}

TEST(OutsideText, EveryMessageBoxShowsItAsPlainText)
{
    const TempFiles files;
    TfmTavrin window;
    window.AfterConstruction();
    window.show();
    Application::setTitle(QStringLiteral("Tavrin"));
    // The handler turns failures thrown inside tavrin::guarded into a message box. It is cleared
    // at the end of the test so later tests see none.
    Application::installTopLevelHandler();
    const QString markup = QString::fromStdString(kMarkup);

    struct Case {
        const char* name;
        std::function<void()> show;
        std::function<bool(const QString&)> textIsRight;
    };
    const Case cases[] = {
        {"top-level handler: a value from a date column",
         [&] {
             const std::string file = files.write("dates.csv", "a,d\nx,01/01/99\ny," + kMarkup + "\n");
             // The first value makes d a date column, so reading the markup on the next line
             // fails. The expected text quotes that value unchanged.
             tavrin::guarded([&] { inside(window).OpenFile(file); });
         },
         [&](const QString& text) { return text == "'" + markup + "' is not a valid date."; }},
        {"top-level handler: a file name",
         [&] { tavrin::guarded([&] { throw tavrin::Failure("Cannot open file /tmp/" + kMarkup + ".csv"); }); },
         [&](const QString& text) { return text == "Cannot open file /tmp/" + markup + ".csv."; }},
        {"start-up failure", [&] { Application::showStartupFailure(tavrin::Failure(kMarkup)); },
         [&](const QString& text) {
             // Only the start and the end of the text are fixed. The module name between them is
             // not checked.
             return text.startsWith(QStringLiteral("Exception tavrin::Failure in module ")) &&
                    text.endsWith(" at 00000000.\n" + markup + ".");
         }},
        {"Ctrl+Del confirmation",
         [&] {
             inside(window).OpenFile(files.write("rows.csv", "a\n" + kMarkup + "\n"));
             // The row holding the markup is focused, but the confirmation text is fixed, so this
             // case checks the formats rather than the value.
             tavrin::grid::DataGridTestAccess(*inside(window).gridData).setFocusedRow(0);
             QTest::keyClick(tavrin::grid::DataGridTestAccess(*inside(window).gridData).view(), Qt::Key_Delete,
                             Qt::ControlModifier);
         },
         [](const QString& text) { return text == QStringLiteral("Delete record?"); }},
    };
    // A case that raises no box stops the test through ASSERT_TRUE, because its Seen would hold
    // nothing to compare.
    for (const Case& c : cases) {
        const Seen seen = whileShowing(c.show);
        ASSERT_TRUE(seen.shown) << c.name;
        EXPECT_TRUE(c.textIsRight(seen.text)) << c.name << ": " << seen.text.toStdString();
        EXPECT_EQ(seen.format, Qt::PlainText) << c.name;
        EXPECT_EQ(seen.labelFormat, Qt::PlainText) << c.name;
    }
    tavrin::setTopLevelHandler(nullptr);
}

} // namespace
