// The window's commands working together: a new open resets the grid, the save ignores what the grid shows,
// menus wait while a read or write runs, About, and Exit with everything open.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "grid/datagridtestaccess.h"
#include "tests/viewer/viewer_support.h"
#include "desktop/application.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/pagecontrol.h"

using tavrin::grid::DataGrid;
using tavrin::grid::DataGridTestAccess;
using tavrin::grid::GridColumn;
using tavrin::grid::SortOrder;
using tavrin::test::TempFiles;

namespace
{

// Four records in neither name nor amount order, so the tests can tell the file's own order from
// anything the grid sorts or groups.
const char* const kCsv = "Name,Group,Amount\n"
                         "delta,B,4\n"
                         "alpha,A,1\n"
                         "charlie,B,3\n"
                         "bravo,A,2\n";

// Looks a column up by field name; when none matches, it records a non-fatal failure and returns
// null.
GridColumn* columnNamed(DataGrid* grid, const std::string& name)
{
    for (int i = 0; i < grid->columnCount(); ++i)
        if (grid->column(i)->fieldName() == name)
            return grid->column(i);
    ADD_FAILURE() << "no column " << name;
    return nullptr;
}

class CommandsTest : public testing::Test
{
protected:
    // The top-level handler is replaced for the length of the test so exceptions that reach it are
    // collected in reported; the destructor clears it again.
    CommandsTest()
    {
        tavrin::setTopLevelHandler([this](const std::exception& e) { reported.push_back(e.what()); });
    }
    ~CommandsTest() override { tavrin::setTopLevelHandler(nullptr); }

    TempFiles files;
    TfmTavrin window;
    std::vector<std::string> reported;
};

TEST_F(CommandsTest, ASecondOpenShowsEveryColumnUnsortedAndUngrouped)
{
    const std::string file = files.write("in.csv", kCsv);
    inside(window).OpenFile(file);
    DataGrid* grid = inside(window).gridData;
    DataGridTestAccess access(*grid);
    // Amount is sorted, Group moves to the group panel and Name to the customizing window, so of
    // the four columns, "ID" included, only two stay in the header.
    access.clickHeader(columnNamed(grid, "Amount"), false);
    access.dropColumnOnGroupPanel(columnNamed(grid, "Group"), 0);
    inside(window).miSetColumnsClick();
    access.dropColumnOnCustomizing(columnNamed(grid, "Name"));
    ASSERT_EQ(grid->headerColumns().size(), 2u);

    inside(window).OpenFile(file);
    EXPECT_EQ(grid->headerColumns().size(), 4u);
    EXPECT_TRUE(grid->groupingColumns().empty());
    EXPECT_TRUE(grid->customizingColumns().empty());
    for (int i = 0; i < grid->columnCount(); ++i)
        EXPECT_EQ(grid->column(i)->sorted(), SortOrder::None);
    ASSERT_EQ(access.rowCount(), 4);
    // Row 0 holds delta and row 3 bravo: file order, with column 1 as Name after "ID".
    EXPECT_EQ(access.cellText(0, 1), "delta");
    EXPECT_EQ(access.cellText(3, 1), "bravo");
}

TEST_F(CommandsTest, SaveWritesTableOrderWhateverTheGridShows)
{
    inside(window).OpenFile(files.write("in.csv", kCsv));
    DataGrid* grid = inside(window).gridData;
    DataGridTestAccess access(*grid);
    access.clickHeader(columnNamed(grid, "Name"), false);
    access.clickHeader(columnNamed(grid, "Name"), false); // descending
    access.dropColumnOnGroupPanel(columnNamed(grid, "Group"), 0);
    inside(window).miExpandAllClick();
    // Delete "charlie": find its data row.
    int charlie = -1;
    for (int row = 0; row < access.rowCount(); ++row)
        if (!access.isGroupRow(row) && access.cellText(row, 1) == "charlie")
            charlie = row;
    ASSERT_GE(charlie, 0);
    access.deleteRecordAt(charlie);

    inside(window).FSaveFileName = files.path("out.csv");
    inside(window).SaveFile();
    // The file keeps its own order minus charlie, with CRLF line ends, though the grid shows names
    // descending within groups.
    EXPECT_EQ(TempFiles::read(inside(window).FSaveFileName),
              "Name,Group,Amount\r\ndelta,B,4\r\nalpha,A,1\r\nbravo,A,2\r\n");
    // The grid keeps its grouping and sorting after the save.
    EXPECT_EQ(grid->groupingColumns().size(), 1u);
    EXPECT_EQ(columnNamed(grid, "Name")->sorted(), SortOrder::Down);
}

TEST_F(CommandsTest, OpenAndSaveAsWaitWhileAReadOrWriteRuns)
{
    bool dialogShown = false;
    // Each watch queues a zero-delay timer that, if a file dialog is the active modal widget when
    // it fires, records that one was shown and rejects it.
    const auto watch = [&dialogShown] {
        QTimer::singleShot(0, [&dialogShown] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                dialog->reject();
            }
        });
    };
    {
        // While this Operation object lives, a read or write counts as running; processEvents then
        // fires the queued timers, which find no dialog.
        const tavrin::Application::Operation running;
        watch();
        inside(window).miOpenClick();
        watch();
        inside(window).miSaveClick();
        QApplication::processEvents();
    }
    EXPECT_FALSE(dialogShown);
    watch();
    // Once the operation has ended, the dialog opens and runs its own event loop, where the timer
    // fires and rejects it, letting miOpenClick return.
    inside(window).miOpenClick();
    EXPECT_TRUE(dialogShown);
}

TEST_F(CommandsTest, AboutTwiceLeavesTheAboutPageInFrontWithNoTabSelected)
{
    // Two clicks must not leave a tab selected: the About page is in front with selectedTab -1,
    // and an open brings the data page back.
    inside(window).miAboutClick();
    inside(window).miAboutClick();
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsAbout);
    EXPECT_EQ(inside(window).pcTavrin->selectedTab(), -1);
    inside(window).OpenFile(files.write("in.csv", kCsv));
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
}

TEST_F(CommandsTest, ExitEndsAtOnceWithoutSavingAndClosesTheCustomizingWindow)
{
    const std::string file = files.write("in.csv", kCsv);
    inside(window).OpenFile(file);
    window.show();
    DataGridTestAccess(*inside(window).gridData).deleteRecordAt(0);
    inside(window).miSetColumnsClick();
    ASSERT_NE(inside(window).gridData->customizingWindow(), nullptr);

    // Exit runs from a timer inside exec so there is a running event loop for it to end; the
    // fixture collects whatever reaches the top-level handler, so the empty list checks that Exit
    // raised nothing there.
    QTimer::singleShot(0, [this] { tavrin::guarded([this] { inside(window).miExitClick(); }); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A record was deleted, yet the file is byte for byte as written, so Exit saved nothing.
    EXPECT_EQ(TempFiles::read(file), kCsv);
    EXPECT_TRUE(reported.empty());
}

} // namespace
