// Writing the table back as CSV: the header, record lines in table order, text forms, and failures.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "grid/datagridtestaccess.h"
#include "tests/support/tablefixture.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

using tavrin::store::FieldType;
using tavrin::test::Column;
using tavrin::test::kExampleCsv;
using tavrin::test::nameBox;
using tavrin::test::TempFiles;

namespace
{

// Members are built in declaration order, so files is built before window. Its constructor sets
// the day-month-year formats and pins the year to 2001 before the window exists, and it is
// destroyed after the window.
class SaveTest : public testing::Test
{
protected:
    // The current table is dropped first so that a second load in the same test starts clean. Each
    // load overwrites in.csv, and a read failure is not caught here.
    void load(std::string_view bytes)
    {
        inside(window).DropTable();
        inside(window).FOpenFileName = files.write("in.csv", bytes);
        inside(window).LoadFile();
    }

    // Saves to out.csv and returns the file's bytes.
    std::string save()
    {
        // Every call writes out.csv, so repeated saves in one test overwrite one another. A
        // failing SaveFile throws out of save(), so tests that expect a failure call SaveFile
        // themselves.
        inside(window).FSaveFileName = files.path("out.csv");
        inside(window).SaveFile();
        return TempFiles::read(inside(window).FSaveFileName);
    }

    // A table of the given fields (after "ID") holding one record per row of texts.
    void makeTable(const std::vector<Column>& fields, const std::vector<std::vector<std::string>>& rows)
    {
        // The table is defined and filled directly instead of being read from CSV, so each field's
        // type is chosen by the test.
        auto& table = inside(window).tblData;
        inside(window).DropTable();
        tavrin::test::defineTable(table, "memory.dat", fields);
        table.createTable();
        table.open();
        for (const auto& row : rows)
            tavrin::test::addRecord(table, row);
    }

    TempFiles files;
    TfmTavrin window;
};

TEST_F(SaveTest, WritesTheExampleByteForByte)
{
    load(kExampleCsv);
    // The expected bytes show how values are written. Lines end in CRLF. A value is quoted when it
    // holds a space, a leading one included, and is left bare otherwise. Two-digit years become
    // four, so 01/01/99 is written as 01/01/1999. Times gain seconds from hh:nn:ss, so 15:09 is
    // written as 15:09:00.
    EXPECT_EQ(save(), "\"Part No.\",Product,\"Order No.\",Priority,\"Op. No.\",\"Operation Name\",Resource,Quantity,"
                      "\"Earliest Start Date\",\"Due Date\",\"Setup Start\",\"Start Time\",\"End Time\"\r\n"
                      "1-HFG,\"Splined Shaft\",123FGH,10,10,\" Rough Turn Diameter\",Lathe,19,01/01/1999,06/06/1999,"
                      "\"22/12/2000 15:09:00\",\"22/12/2000 15:24:00\",\"25/12/2000 13:44:00\"\r\n"
                      "1-HFG,\"Splined Shaft\",123FGH,10,20,\" Mill Keyway\",\"Machining Centre\",19,01/01/1999,"
                      "06/06/1999,\"25/12/2000 13:44:00\",\"25/12/2000 13:59:00\",\"26/12/2000 08:47:00\"\r\n");
    // After the save the caption is empty and the bar is hidden, but its counts still read 2 of 2,
    // one part for each record written.
    EXPECT_TRUE(inside(window).spStatus->caption().isEmpty());
    EXPECT_FALSE(inside(window).pbStatus->isVisible());
    EXPECT_EQ(inside(window).pbStatus->totalParts(), 2);
    EXPECT_EQ(inside(window).pbStatus->partsComplete(), 2);
    // FLines is released and the table's controls are enabled again, as the save's clean-up leaves
    // them.
    EXPECT_FALSE(inside(window).FLines);
    EXPECT_FALSE(inside(window).tblData.controlsDisabled());
}

TEST_F(SaveTest, WritesEachRecordAsCommaText)
{
    struct Case {
        std::vector<std::string> values;
        std::string line;
    };
    // These cases show the quoting rules. An empty value among others is written as nothing. A
    // lone empty value becomes "" so that the line is not empty. Commas and tabs cause quoting,
    // and inner quotes are doubled. Bytes above 0x7F pass bare and unchanged.
    const Case cases[] = {
        {{"a", "b", "c"}, "a,b,c"},
        {{"a", "", "c"}, "a,,c"},
        {{"", "b"}, ",b"},
        {{"a", ""}, "a,"},
        {{"", ""}, ","},
        {{""}, "\"\""},
        {{"x"}, "x"},
        {{"b,c", "d"}, "\"b,c\",d"},
        {{"x\ty", "d"}, "\"x\ty\",d"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"\xe9t\xe9", "12"}, "\xe9t\xe9,12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Column> fields;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            fields.push_back({"f" + std::to_string(i), FieldType::String});
        makeTable(fields, {c.values});
        const std::string bytes = save();
        // Only the record line is compared. Everything up to and including the header's CRLF is
        // skipped.
        EXPECT_EQ(bytes.substr(bytes.find("\r\n") + 2), c.line + "\r\n");
    }
}

TEST_F(SaveTest, WritesDatesInTheUsersFormats)
{
    const std::vector<Column> fields = {{"d", FieldType::Date}, {"t", FieldType::DateTime}, {"x", FieldType::String}};
    const std::vector<std::vector<std::string>> rows = {{"01/01/99", "26/12/00 00:00", "x"}, {"", "", "x"}};
    struct Case {
        const char* format;
        const char* timeFormat;
        std::string expected;
    };
    // Both rows show that empty dates are written as empty fields. At midnight the date-time
    // column gets the short date alone, so 26/12/00 00:00 gives 26/12/2000 with the first format
    // and 26/12/00 with d/m/yy.
    const Case cases[] = {
        {"dd/mm/yyyy", "hh:nn:ss", "d,t,x\r\n01/01/1999,26/12/2000,x\r\n,,x\r\n"},
        {"d/m/yy", "h:nn ampm", "d,t,x\r\n1/1/99,26/12/00,x\r\n,,x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        makeTable(fields, rows);
        tavrin::FormatSettings settings = tavrin::test::dayMonthYear();
        settings.shortDateFormat = c.format;
        settings.longTimeFormat = c.timeFormat;
        tavrin::setFormatSettings(settings);
        EXPECT_EQ(save(), c.expected);
    }
    // A time other than midnight adds the long time format, so 15:09 with h:nn ampm gives 3:09 PM.
    // The space inside the value then makes it quoted.
    makeTable(fields, {{"01/01/99", "26/12/00 15:09", "x"}});
    tavrin::FormatSettings twelveHour = tavrin::test::dayMonthYear();
    twelveHour.longTimeFormat = "h:nn ampm";
    tavrin::setFormatSettings(twelveHour);
    EXPECT_EQ(save(), "d,t,x\r\n01/01/1999,\"26/12/2000 3:09 PM\",x\r\n");
}

TEST_F(SaveTest, WritesTheStoredNamesAndTableOrderWithoutDeletedRecords)
{
    // The header shows how names are stored. The empty name becomes Blank1, spaces around b are
    // trimmed, and the long name is cut to 30 characters, 26 letters and 4 digits.
    load("a,,  b  ,abcdefghijklmnopqrstuvwxyz0123456789\n1,2,3,4\n5,6,7,8\n9,10,11,12\n");
    // Index 1 is the record 5,6,7,8, and the output leaves it out while keeping the other records
    // in table order.
    inside(window).tblData.deleteRecord(1);
    EXPECT_EQ(save(), "a,Blank1,b,abcdefghijklmnopqrstuvwxyz0123\r\n1,2,3,4\r\n9,10,11,12\r\n");
}

TEST_F(SaveTest, AClosedOrEmptyTableGivesAnEmptyFile)
{
    // out.csv is written in advance so that the empty result shows the file was emptied. Here no
    // table has been loaded yet.
    files.write("out.csv", "old contents");
    EXPECT_EQ(save(), "");
    load("a\n1\n2\n");
    inside(window).tblData.deleteRecord(0);
    // With both records deleted the table is loaded but holds nothing, and the save again leaves
    // an empty file.
    inside(window).tblData.deleteRecord(1);
    files.write("out.csv", "old contents");
    EXPECT_EQ(save(), "");
    EXPECT_FALSE(inside(window).pbStatus->isVisible());
}

TEST_F(SaveTest, SavingOverTheOpenFileReplacesIt)
{
    load("a,b\n1,2\n");
    inside(window).FSaveFileName = inside(window).FOpenFileName;
    inside(window).SaveFile();
    // Source and target are one path. The file is rewritten in the saved form, with CRLF ends,
    // rather than failing or keeping the LF bytes it was read from.
    EXPECT_EQ(TempFiles::read(inside(window).FOpenFileName), "a,b\r\n1,2\r\n");
}

TEST_F(SaveTest, AReadOnlyTargetKeepsItsContents)
{
    load("a\n1\n");
    const std::string target = files.write("locked.csv", "keep me");
    // Mode 0444 leaves the file read-only, so opening it for writing fails before any byte is
    // written.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    inside(window).FSaveFileName = target;
    try {
        inside(window).SaveFile();
        FAIL() << "no failure";
    } catch (const std::exception& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot create file " + target);
    }
    // The old contents survive, and the clean-up runs even though the save threw: the caption is
    // cleared, the bar is hidden and the controls are enabled again.
    EXPECT_EQ(TempFiles::read(target), "keep me");
    EXPECT_TRUE(inside(window).spStatus->caption().isEmpty());
    EXPECT_FALSE(inside(window).pbStatus->isVisible());
    EXPECT_FALSE(inside(window).tblData.controlsDisabled());
}

// A FIFO whose reader leaves early: the save fails with its message and the window goes on with its table, as
// after any failure (the process is not ended by the broken pipe).
TEST_F(SaveTest, AFifoWhoseReaderLeavesFailsAndTheTableStays)
{
    // Twenty thousand lines make the output far larger than a pipe buffer holds, so the writer is
    // still writing when the reader closes.
    std::string csv = "a,b\n";
    for (int i = 0; i < 20000; ++i)
        csv += std::to_string(i) + ",some value\n";
    load(csv);
    const std::string fifo = files.path("pipe.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocking read-only open of a FIFO waits for a writer. O_NONBLOCK lets open return at once,
    // before SaveFile opens the other end.
    const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    // The reader takes five bytes, sleeping 1 ms whenever none are there, then closes. The
    // writer's next writes then find no reader.
    std::thread reader([in] {
        char five[5];
        for (std::size_t got = 0; got < sizeof five;) {
            const ssize_t part = read(in, five + got, sizeof five - got);
            if (part > 0)
                got += static_cast<std::size_t>(part);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(in);
    });
    inside(window).FSaveFileName = fifo;
    // The marker text makes a save that did not throw fail the check with a readable value.
    std::string message = "(no failure)";
    try {
        inside(window).SaveFile();
    } catch (const std::exception& failure) {
        message = failure.what();
    }
    // The thread is joined before the checks, because destroying a joinable std::thread ends the
    // process.
    reader.join();
    EXPECT_EQ(message, "Stream write error");
    EXPECT_EQ(inside(window).tblData.recordCount(), 20000u);
    EXPECT_TRUE(inside(window).spStatus->caption().isEmpty());
    EXPECT_FALSE(inside(window).tblData.controlsDisabled());
}

TEST_F(SaveTest, ReadingASavedFileGivesTheSameTable)
{
    // Two-digit years and times without seconds make the first save write these short forms. The
    // reload must still type field 9 (Earliest Start Date) as Date and field 11 (Setup Start) as
    // DateTime, since field 0 is the ID.
    tavrin::FormatSettings twoDigit = tavrin::test::dayMonthYear();
    twoDigit.shortDateFormat = "dd/mm/yy";
    twoDigit.longTimeFormat = "hh:nn";
    tavrin::setFormatSettings(twoDigit);
    load(kExampleCsv);
    const std::string first = save();
    load(first);
    EXPECT_EQ(save(), first);
    EXPECT_EQ(inside(window).tblData.field(11).dataType, FieldType::DateTime);
    EXPECT_EQ(inside(window).tblData.field(9).dataType, FieldType::Date);
}

// Read, save, read again: the same fields and records, and the second save writes the same bytes.
TEST_F(SaveTest, SavedFilesReadBackAsTheSameTable)
{
    const struct {
        const char* name;
        std::string csv;
    } cases[] = {
        {"one column with an empty value", "a\r\nx\r\n   \r\ny\r\n"},
        {"one column, first value empty", "a\r\n \r\ny\r\n"},
        {"one column, only empty values", "a\n\"\"\n\"\n\"\"\"\n"},
        {"quotes-only lines among several columns", "a,b\n1,2\n\"\"\n\"\n3,4\n"},
        {"blank header name, quotes, commas, tabs", ",b\n\"x,\"\"y\",\tz\n,\n"},
        {"empty lines and CR breaks", "a,b\r1,2\r\r3,\r\n"},
        {"example", std::string(kExampleCsv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.csv);
        std::vector<std::string> names;
        // Field 0 is the ID column added to each table, so names are gathered from field 1 on.
        for (std::size_t k = 1; k < inside(window).tblData.fieldCount(); ++k)
            names.push_back(inside(window).tblData.field(k).fieldName);
        const auto records = tavrin::test::recordTexts(inside(window).tblData, 1);
        // An empty table would make the later comparisons pass trivially, so each case must read
        // at least one record.
        ASSERT_FALSE(records.empty());
        const std::string saved = save();

        load(saved);
        std::vector<std::string> namesAgain;
        for (std::size_t k = 1; k < inside(window).tblData.fieldCount(); ++k)
            namesAgain.push_back(inside(window).tblData.field(k).fieldName);
        EXPECT_EQ(namesAgain, names);
        EXPECT_EQ(tavrin::test::recordTexts(inside(window).tblData, 1), records);
        // The second save must reproduce the first byte for byte, so nothing drifts through
        // another round.
        EXPECT_EQ(save(), saved);
    }
}

TEST_F(SaveTest, LeavesTheTableOnItsLastRecord)
{
    load("a\n1\n2\n3\n");
    // Deleting the third record leaves the one with id 2 as the last. The save's pass over the
    // records ends there with eof set.
    inside(window).tblData.deleteRecord(2);
    save();
    EXPECT_TRUE(inside(window).tblData.eof());
    EXPECT_EQ(inside(window).tblData.id(inside(window).tblData.currentSlot()), 2);
}

// Works the save dialog from inside its exec loop.
void answerSaveDialog(std::function<void(QFileDialog*)> answer)
{
    // With a zero delay the lambda runs in the file dialog's own modal loop, once the caller has
    // called miSaveClick. A failing ASSERT_NE returns only from the lambda, not from the test.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

TEST_F(SaveTest, TheDialogStartsEmptyAndAddsTheExtension)
{
    load("a\n1\n");
    QString shownName = "unset";
    answerSaveDialog([&](QFileDialog* dialog) {
        shownName = nameBox(dialog)->text();
        // A name typed without an extension comes back as typed.CSV, with the dialog's upper-case
        // default suffix added.
        tavrin::test::typeFileNameAndAccept(dialog, files.path("typed"));
    });
    inside(window).miSaveClick();
    EXPECT_TRUE(shownName.isEmpty());
    EXPECT_EQ(inside(window).FSaveFileName, files.path("typed.CSV"));
    EXPECT_EQ(TempFiles::read(files.path("typed.CSV")), "a\r\n1\r\n");

    answerSaveDialog([&](QFileDialog* dialog) {
        shownName = nameBox(dialog)->text();
        dialog->reject();
    });
    // The cancelled dialog again starts with an empty name box, not with the name saved before.
    inside(window).miSaveClick();
    EXPECT_TRUE(shownName.isEmpty());
    EXPECT_EQ(inside(window).FSaveFileName, files.path("typed.CSV")); // a cancel keeps the last name
}

// What a message box asked, and how.
struct Question {
    bool asked = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box with `button` once it is up, noting what it asked.
void answerQuestion(QMessageBox::StandardButton button, Question& seen)
{
    // This is armed from inside the save dialog's lambda just before the accept that raises the
    // box, so it fires in the box's own loop. seen is held by reference and must outlive that
    // timer.
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {true, box->windowTitle(), box->text(), box->textFormat(), box->standardButtons()};
        box->button(button)->click();
    });
}

// The replace question names the file that would be replaced, the default suffix included, as plain text
// whatever markup the name holds; "No" keeps the dialog open, "Yes" saves over the file.
TEST_F(SaveTest, TheReplaceQuestionShowsTheNameAsItIs)
{
    load("a,b\n1,2\n");
    const struct {
        const char* what;
        std::string existing;
        std::string typed;
    } cases[] = {
        {"the full name", "<h1>BIG<font color=red>RED.csv", "<h1>BIG<font color=red>RED.csv"},
        {"a name without its extension", "<h2>HEAD&amp;.CSV", "<h2>HEAD&amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case's typed name lacks .CSV, yet the question must name the existing file
        // with the suffix added.
        const std::string target = files.write(c.existing, "old");
        Question no;
        Question yes;
        bool openAfterNo = false;
        answerSaveDialog([&](QFileDialog* dialog) {
            answerQuestion(QMessageBox::No, no);
            // Typed, as a user types it: the name decides, not what the list selected last time.
            QTest::keyClicks(nameBox(dialog), QString::fromStdString(files.path(c.typed)));
            // This accept returns once the box has been answered No. The dialog must then still be
            // visible and the file untouched.
            static_cast<QDialog*>(dialog)->accept();
            openAfterNo = dialog->isVisible();
            EXPECT_EQ(TempFiles::read(target), "old");
            answerQuestion(QMessageBox::Yes, yes);
            // The second accept raises the same question again, and Yes lets the save overwrite
            // the file.
            static_cast<QDialog*>(dialog)->accept();
        });
        // The whole exchange runs inside miSaveClick's dialog loop, and the checks below read what
        // it recorded.
        inside(window).miSaveClick();
        ASSERT_TRUE(no.asked);
        EXPECT_EQ(no.text, QString::fromStdString(c.existing) + " already exists.\nDo you want to replace it?");
        EXPECT_EQ(no.format, Qt::PlainText);
        EXPECT_EQ(no.title, QStringLiteral("Save As"));
        EXPECT_EQ(no.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(openAfterNo);
        EXPECT_TRUE(yes.asked);
        EXPECT_EQ(yes.text, no.text);
        EXPECT_EQ(inside(window).FSaveFileName, target);
        EXPECT_EQ(TempFiles::read(target), "a,b\r\n1,2\r\n");
    }
}

// The grid as the user arranged it, as seen on the screen: the focused and the top row, the scroll positions and
// every group row with whether it is open.
std::vector<std::string> gridView(TfmTavrin& window)
{
    // Pending layout and scroll updates are processed first, so the rows and bar values read are
    // the ones on screen.
    QApplication::processEvents();
    const tavrin::grid::DataGridTestAccess access(*inside(window).gridData);
    // A group row is named by its group text and any other row by its first cell. A negative row,
    // meaning no focus or top row, reads as none.
    const auto row = [&](int r) {
        if (r < 0)
            return std::string("none");
        return (access.isGroupRow(r) ? access.groupRowText(r) : access.cellText(r, 0)).toStdString();
    };
    std::vector<std::string> view = {
        "focused " + row(access.focusedRow()),
        "top " + row(access.topRow()),
        "scrolled " + std::to_string(access.view()->horizontalScrollBar()->value()) + " right, " +
            std::to_string(access.view()->verticalScrollBar()->value()) + " down",
    };
    for (int r = 0; r < access.rowCount(); ++r)
        if (access.isGroupRow(r))
            view.push_back(row(r) + (access.isRowExpanded(r) ? " open" : " closed"));
    return view;
}

// A save changes no row: the grid shows after it just what it showed before, also after a save that failed.
TEST_F(SaveTest, TheGridKeepsTheViewTheUserArranged)
{
    // Sixty rows with a long operation name and a 150-character note make the grid taller and
    // wider than the 1000 by 750 window, so it scrolls both ways.
    std::string csv = "Product,Order,Operation Name,Resource,Note\r\n";
    const char* const products[] = {"Splined Shaft", "Gear Box", "Drive Axle", "Cam"};
    // i % 4 cycles through the four products, giving 15 rows to each.
    for (int i = 0; i < 60; ++i)
        csv += std::string(products[i % 4]) + ",ORD" + std::to_string(100 + i) + ",Operation number " +
               std::to_string(i) + " with a long description of its steps,Lathe," + std::string(150, 'n') + "\r\n";
    const std::string source = files.write("schedule.csv", csv);
    const std::string locked = files.write("locked.csv", "keep me");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    window.resize(1000, 750);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct {
        const char* what;
        bool grouped;
        std::string target;
        std::string failure;
    } cases[] = {
        {"grouped, some groups open", true, files.path("grouped.csv"), ""},
        {"ungrouped", false, files.path("plain.csv"), ""},
        {"a save that fails", true, locked, "Cannot create file " + locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inside(window).OpenFile(source);
        tavrin::grid::DataGridTestAccess access(*inside(window).gridData);
        // Row 17 is focused in the flat grid. Grouped, the focus goes three rows above the end,
        // inside the last group, which is open.
        int focused = 17;
        if (c.grouped) {
            access.dropColumnOnGroupPanel(inside(window).gridData->column(1), 0);
            // Three of the four groups open, from the bottom up: more rows than the window shows.
            for (const int group : {3, 2, 0})
                access.setRowExpanded(group, true);
            focused = access.rowCount() - 3;
        }
        access.setFocusedRow(focused);
        QApplication::processEvents();
        // The focused row is set five rows below the top. The ASSERTs after the snapshot check
        // that the view really moved, since an unmoved view would compare equal trivially.
        access.view()->verticalScrollBar()->setValue(focused - 5);
        QScrollBar* sideways = access.view()->horizontalScrollBar();
        sideways->setValue(sideways->maximum() / 2);
        const std::vector<std::string> before = gridView(window);
        ASSERT_GT(access.topRow(), 0);
        ASSERT_GT(sideways->value(), 0);

        Question replace;
        answerSaveDialog([&](QFileDialog* dialog) {
            // Of the three targets only the locked file exists beforehand, so only the failing
            // case is asked to replace, and it answers Yes.
            if (QFileInfo::exists(QString::fromStdString(c.target)))
                answerQuestion(QMessageBox::Yes, replace);
            tavrin::test::typeFileNameAndAccept(dialog, c.target);
        });
        std::string failure;
        // The failing save throws out of miSaveClick. The message is caught so that the name and
        // the view can still be compared.
        try {
            inside(window).miSaveClick();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(inside(window).FSaveFileName, c.target);
        // The snapshot must match what was taken before the save, for the failed save too.
        EXPECT_EQ(gridView(window), before);
    }
}

} // namespace
