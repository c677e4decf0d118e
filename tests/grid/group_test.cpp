// Grouping through the group panel: group rows, nesting, the panel's buttons, ungrouping, sorting in groups.
#include "gridtest.h"

#include <QAbstractItemModelTester>
#include <QDropEvent>
#include <QMimeData>

#include "grid/columndrag.h"
#include "grid/customizewindow.h"

namespace tavrin::grid::test
{
namespace
{

using Rows = std::vector<std::string>;

// Fixture over six records with fields Res, Due (a date) and Name, shown after the grid's ID
// column; tests that need a clean grid call TearDown and then SetUp again.
class GroupTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // The trailing numbers are the IDs the records get. "Saw" and "saw" differ only in case,
        // record 4 has an empty Res, and records 2 and 5 have an empty Due.
        load({{"Res"}, {"Due", FieldType::Date}, {"Name"}}, {{"Saw", "02/01/2001", "p"},   // 1
                                                             {"Lathe", "", "q"},           // 2
                                                             {"Saw", "01/01/2001", "r"},   // 3
                                                             {"", "02/01/2001", "s"},      // 4
                                                             {"Lathe", "", "t"},           // 5
                                                             {"saw", "01/01/2001", "u"}}); // 6
    }

    // Opens every group row at every level, so shown() lists the records under their groups as
    // well.
    void expandAll() { grid.fullExpand(); }

    // Sends a column drag's enter and drop events to a widget of the shown grid; true when the drop is taken.
    bool sendDrop(QWidget* target, const char* column, DragOrigin origin, QPoint at)
    {
        // The mime data carries the column index and where the drag started; the unique_ptr keeps
        // it alive through both events.
        std::unique_ptr<QMimeData> data(makeColumnMime(&grid, {columnNamed(column)->index(), origin}));
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // A drop is only sent after an accepted enter; a refused enter means the target takes no
        // drop of this kind.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
};

TEST_F(GroupTest, PanelHintWhileNothingGroups)
{
    EXPECT_EQ(DataGridTestAccess::groupPanelHint(), " Drag a column header here to group by that column");
    EXPECT_TRUE(grid.groupingColumns().empty());
}

TEST_F(GroupTest, GroupingColumnLeavesTheHeaderAndJoinsThePanel)
{
    GridColumn* res = columnNamed("Res");
    access.dropColumnOnGroupPanel(res, 0);
    EXPECT_EQ(captions(grid.groupingColumns()), (Rows{"Res"}));
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"ID", "Due", "Name"}));
    EXPECT_EQ(res->groupIndex(), 0);
    EXPECT_EQ(res->sorted(), SortOrder::Up); // unsorted before: ascending now
    // The view's header section for a column is the column's index plus one.
    EXPECT_TRUE(access.view()->header()->isSectionHidden(res->index() + 1));

    // Groups start closed; equal values byte-exact, empties first.
    EXPECT_EQ(shown("Name"), (Rows{"[Res : ]", "[Res : Lathe]", "[Res : Saw]", "[Res : saw]"}));
    expandAll();
    // Within a group, records keep ID order rather than Due order: p (1) comes before r (3)
    // although r's date is earlier.
    EXPECT_EQ(shown("Name"),
              (Rows{"[Res : ]", "s", "[Res : Lathe]", "q", "t", "[Res : Saw]", "p", "r", "[Res : saw]", "u"}));
}

TEST_F(GroupTest, PanelButtonsShowCaptionsAsTheHeaderDoes)
{
    // Clears the fixture's load so that this test can load its own single field.
    TearDown();
    // A header saved in Windows-1252: the bytes "Gr\xf6\xdfe" read "Größe".
    load({{std::string("Gr\xf6\xdf") + "e"}}, {{"a"}});
    // Column 0 is ID and column 1 is the loaded field, so ID ends up on the outer level and the
    // other field on the inner one.
    access.dropColumnOnGroupPanel(grid.column(0), 0);
    access.dropColumnOnGroupPanel(grid.column(1), 1);
    // Both buttons carry the same frame and marker room around their captions.
    const QFontMetrics metrics(access.groupPanel()->font());
    const GroupPanel* panel = access.groupPanel();
    // Subtracting the two widths cancels the frame and marker room, so only the caption widths
    // remain to compare.
    EXPECT_EQ(DataGridTestAccess::groupButtonRect(panel, 1).width() -
                  DataGridTestAccess::groupButtonRect(panel, 0).width(),
              metrics.horizontalAdvance(QString::fromUtf8("Gr\u00f6\u00dfe")) -
                  metrics.horizontalAdvance(QStringLiteral("ID")));
    expandAll();
    // Row 1 is the inner group row under the ID group, and it decodes the caption in the same way.
    EXPECT_EQ(access.groupRowText(1), QString::fromUtf8("Gr\u00f6\u00dfe : a"));
}

TEST_F(GroupTest, ASortedColumnKeepsItsDirectionWhenGrouped)
{
    GridColumn* res = columnNamed("Res");
    // The first click sorts ascending and the second turns it to descending.
    access.clickHeader(res, false);
    access.clickHeader(res, false);
    access.dropColumnOnGroupPanel(res, 0);
    EXPECT_EQ(res->sorted(), SortOrder::Down);
    // Descending reverses the byte order of the groups, so the empty group comes last.
    EXPECT_EQ(shown("Name"), (Rows{"[Res : saw]", "[Res : Saw]", "[Res : Lathe]", "[Res : ]"}));
}

TEST_F(GroupTest, NestedGroupsInBothDirections)
{
    struct Case {
        const char* name;
        bool dueFirst;   // Due dropped before Res on the panel
        int clicksOnDue; // group-button clicks on Due afterwards
        Rows rows;
    };
    // The second case turns only the inner groups: p's 02/01/2001 now comes before r's. In the
    // third, Due is the outer level: empty dates first, then dates by value, with Res nested under
    // each.
    const Case cases[] = {
        {"Res then Due",
         false,
         0,
         {"[Res : ]", "[Due : 02/01/2001]", "s", "[Res : Lathe]", "[Due : ]", "q", "t", "[Res : Saw]",
          "[Due : 01/01/2001]", "r", "[Due : 02/01/2001]", "p", "[Res : saw]", "[Due : 01/01/2001]", "u"}},
        {"Res then Due descending",
         false,
         1,
         {"[Res : ]", "[Due : 02/01/2001]", "s", "[Res : Lathe]", "[Due : ]", "q", "t", "[Res : Saw]",
          "[Due : 02/01/2001]", "p", "[Due : 01/01/2001]", "r", "[Res : saw]", "[Due : 01/01/2001]", "u"}},
        {"Due dropped before Res",
         true,
         0,
         {"[Due : ]", "[Res : Lathe]", "q", "t", "[Due : 01/01/2001]", "[Res : Saw]", "r", "[Res : saw]", "u",
          "[Due : 02/01/2001]", "[Res : ]", "s", "[Res : Saw]", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Each case starts from freshly loaded records and no grouping.
        SetUp();
        access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
        // Dropping Due at position 0 pushes Res to the inner level.
        access.dropColumnOnGroupPanel(columnNamed("Due"), c.dueFirst ? 0 : 1);
        for (int i = 0; i < c.clicksOnDue; ++i)
            access.clickGroupButton(columnNamed("Due"));
        expandAll();
        EXPECT_EQ(shown("Name"), c.rows);
        EXPECT_EQ(captions(grid.groupingColumns()), c.dueFirst ? (Rows{"Due", "Res"}) : (Rows{"Res", "Due"}));
    }
}

TEST_F(GroupTest, HeaderClickSortsWithinGroupsAndKeepsOpenGroupsOpen)
{
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    // With every group closed, the rows are "", Lathe, Saw, saw, so row 1 is the Lathe group.
    access.setRowExpanded(1, true); // Lathe
    access.clickHeader(columnNamed("Name"), false);
    // Two clicks sort Name descending, so t comes before q inside the open group.
    access.clickHeader(columnNamed("Name"), false);
    EXPECT_EQ(shown("Name"), (Rows{"[Res : ]", "[Res : Lathe]", "t", "q", "[Res : Saw]", "[Res : saw]"}));
    // The grouping column keeps its sort when another header is clicked without Shift.
    EXPECT_EQ(columnNamed("Res")->sorted(), SortOrder::Up);
    // The open group stays open when the groups turn round, and when another group empties.
    access.clickGroupButton(columnNamed("Res"));
    EXPECT_EQ(shown("Name"), (Rows{"[Res : saw]", "[Res : Saw]", "[Res : Lathe]", "t", "q", "[Res : ]"}));
    // After the groups turn round, row 5 is the "[Res : ]" group.
    access.setRowExpanded(5, true);
    // With that group open, row 6 is its only record; deleting it removes the group altogether.
    access.deleteRecordAt(6); // "s", the only record without a resource
    EXPECT_EQ(shown("Name"), (Rows{"[Res : saw]", "[Res : Saw]", "[Res : Lathe]", "t", "q"}));
}

TEST_F(GroupTest, UngroupingShowsTheColumnUnsortedAtTheDropPlace)
{
    GridColumn* res = columnNamed("Res");
    access.dropColumnOnGroupPanel(res, 0);
    access.dropColumnOnGroupPanel(columnNamed("Due"), 1);
    // Position 0 places Res leftmost in the header row.
    access.dropColumnOnHeader(res, 0);
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"Res", "ID", "Name"}));
    EXPECT_EQ(captions(grid.groupingColumns()), (Rows{"Due"}));
    // A group index of -1 marks a column that is not grouping; Due closes the gap and moves to 0.
    EXPECT_EQ(res->groupIndex(), -1);
    EXPECT_EQ(columnNamed("Due")->groupIndex(), 0);
    EXPECT_EQ(res->sorted(), SortOrder::None);
    // Three closed Due groups remain: empty, 01/01/2001 and 02/01/2001.
    EXPECT_EQ(shown("Name"), (Rows{"[Due : ]", "[Due : 01/01/2001]", "[Due : 02/01/2001]"}));

    // A position past the end appends the column last.
    access.dropColumnOnHeader(columnNamed("Due"), 99);
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"Res", "ID", "Name", "Due"}));
    // With no grouping and no sort left, the rows fall back to ID order.
    EXPECT_EQ(shown("ID"), (Rows{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(GroupTest, MovingColumnsAlongTheHeaderRow)
{
    struct Case {
        const char* column;
        int position;
        Rows header;
    };
    // The position counts in the header row without the moved column. For example, ID, Res, Due,
    // Name minus ID leaves Res, Due, Name, and inserting ID at 2 gives Res, Due, ID, Name. Due at
    // 2 lands back where it was.
    const Case cases[] = {
        {"Name", 0, {"Name", "ID", "Res", "Due"}},
        {"ID", 2, {"Res", "Due", "ID", "Name"}},
        {"ID", 99, {"Res", "Due", "Name", "ID"}},
        {"Due", 2, {"ID", "Res", "Due", "Name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TearDown();
        SetUp();
        access.dropColumnOnHeader(columnNamed(c.column), c.position);
        EXPECT_EQ(captions(grid.headerColumns()), c.header);
    }
}

TEST_F(GroupTest, DropsThroughQtEvents)
{
    // The drop targets need real geometry, so the grid is shown and exposed first.
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    GroupPanel* panel = access.groupPanel();
    EXPECT_TRUE(sendDrop(panel, "Res", DragOrigin::Header, QPoint(5, 5)));
    // A point 20 pixels right of the first button falls after it, so Due joins at the second
    // place.
    EXPECT_TRUE(sendDrop(panel, "Due", DragOrigin::Header,
                         DataGridTestAccess::groupButtonRect(panel, 0).topRight() + QPoint(20, 0)));
    EXPECT_EQ(captions(grid.groupingColumns()), (Rows{"Res", "Due"}));
    // A header dropped over the rows with no customizing window open does nothing.
    EXPECT_FALSE(sendDrop(access.view()->viewport(), "Name", DragOrigin::Header, QPoint(20, 20)));
    // Res and Due are on the panel, so only ID and Name remain in the header.
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"ID", "Name"}));
    // A button dropped at the left of the header row ungroups its column there.
    EXPECT_TRUE(sendDrop(access.view()->header()->viewport(), "Due", DragOrigin::GroupPanel, QPoint(14, 5)));
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"Due", "ID", "Name"}));
    EXPECT_EQ(captions(grid.groupingColumns()), (Rows{"Res"}));
}

TEST_F(GroupTest, HeadersDroppedOnTheCustomizingListOrOverTheRowsLeaveTheHeaderRow)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // With the customizing window open, drops over the rows behave differently from the drop
    // refused in the previous test.
    grid.columnsCustomizing();
    auto* window = qobject_cast<CustomizeWindow*>(grid.customizingWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(sendDrop(window->list()->viewport(), "Res", DragOrigin::Header, QPoint(10, 10)));
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"ID", "Due", "Name"}));
    EXPECT_TRUE(sendDrop(access.view()->viewport(), "Due", DragOrigin::Header, QPoint(20, 20)));
    EXPECT_EQ(captions(grid.headerColumns()), (Rows{"ID", "Name"}));
    // The list shows Due before Res even though Res was dropped first.
    EXPECT_EQ(captions(grid.customizingColumns()), (Rows{"Due", "Res"}));
    window->close();
}

TEST_F(GroupTest, AGroupButtonClickedTurnsItsGroupsAround)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    ASSERT_EQ(shown("ID"), (Rows{"[Res : ]", "[Res : Lathe]", "[Res : Saw]", "[Res : saw]"}));
    const QPoint button = DataGridTestAccess::groupButtonRect(access.groupPanel(), 0).center();
    // A real mouse click on the button's centre goes through the panel's own event handling.
    QTest::mouseClick(access.groupPanel(), Qt::LeftButton, {}, button);
    EXPECT_EQ(columnNamed("Res")->sorted(), SortOrder::Down);
    EXPECT_EQ(shown("ID"), (Rows{"[Res : saw]", "[Res : Saw]", "[Res : Lathe]", "[Res : ]"}));
}

TEST_F(GroupTest, RebindingAGroupingColumnGroupsByItsNewField)
{
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    access.clickHeader(columnNamed("Name"), false);
    ASSERT_EQ(shown("ID"), (Rows{"[Res : ]", "[Res : Lathe]", "[Res : Saw]", "[Res : saw]"}));
    GridColumn* res = columnNamed("Res");
    // The caption in the group rows follows the new field, and each of the six names makes its own
    // group.
    res->setFieldName("Name");
    EXPECT_EQ(shown("ID"), (Rows{"[Name : p]", "[Name : q]", "[Name : r]", "[Name : s]", "[Name : t]", "[Name : u]"}));
    access.clickHeader(columnNamed("Due"), false);
    // The header click sorts inside the new groups without opening any of them.
    EXPECT_EQ(shown("ID").size(), 6u);
}

TEST_F(GroupTest, RebindingAGroupingColumnKeepsTheOpenRecordsShown)
{
    // As many groups over the new field as over the old: the open group is found again by its record, not by
    // its place.
    access.deleteRecordAt(3);
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    // Row 2 is the "saw" group, which holds only u.
    access.setRowExpanded(2, true);
    ASSERT_EQ(shown("Name"), (Rows{"[Res : Lathe]", "[Res : Saw]", "[Res : saw]", "u"}));
    columnNamed("Res")->setFieldName("Due");
    // If the open group were kept by place, the third group (02/01/2001) would open. Instead the
    // group holding u (01/01/2001) opens, and it now also shows r.
    EXPECT_EQ(shown("Name"), (Rows{"[Due : ]", "[Due : 01/01/2001]", "r", "u", "[Due : 02/01/2001]"}));
}

// This is a global because the message handler must be a captureless lambda to convert to a
// QtMessageHandler function pointer.
std::vector<QString> g_modelFailures;

TEST_F(GroupTest, ModelPassesQtsModelTester)
{
    g_modelFailures.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // In Warning mode the tester reports through Qt's message handler; only the messages
            // containing "FAIL" are kept.
            if (text.contains("FAIL"))
                g_modelFailures.push_back(text);
        });
    auto* model = access.view()->model();
    // The tester is attached before any change, so it checks every signal the following steps
    // emit.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    access.dropColumnOnGroupPanel(columnNamed("Due"), 1);
    expandAll();
    access.clickHeader(columnNamed("Name"), false);
    access.setFocusedRow(3);
    access.deleteRecordAt(4);
    access.deleteRecordAt(1);
    access.dropColumnOnHeader(columnNamed("Res"), 0);
    access.deleteRecordAt(0);
    EXPECT_EQ(access.view()->model()->rowCount(), 3);
    // The earlier handler is restored before the assertion, so later tests log normally.
    qInstallMessageHandler(previous);
    // gtest evaluates the streamed message only when the check fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(g_modelFailures.empty()) << g_modelFailures.front().toStdString();
}

} // namespace
} // namespace tavrin::grid::test
