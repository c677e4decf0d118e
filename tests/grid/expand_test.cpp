// Expand All and Collapse All: depth first, focus and top row, one layout and one repaint per command.
#include "gridtest.h"

namespace tavrin::grid::test
{
namespace
{

class ExpandTest : public GridTest
{
protected:
    // 40 records: Res cycles a, b; Kind cycles x, y, z.
    void loadMany(bool group)
    {
        std::vector<std::vector<std::string>> records;
        for (int i = 0; i < 40; ++i)
            records.push_back({i % 2 ? "b" : "a", std::string(1, char('x' + i % 3))});
        load({{"Res"}, {"Kind"}}, records);
        if (group) {
            access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
            access.dropColumnOnGroupPanel(columnNamed("Kind"), 1);
        }
        grid.resize(400, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QApplication::processEvents();
    }
    void settle() { QApplication::processEvents(); }
    // Runs Expand All or Collapse All and checks that it laid the rows out and painted them once.
    void runOnce(bool expand)
    {
        settle();
        access.resetCounters();
        if (expand)
            grid.fullExpand();
        else
            grid.fullCollapse();
        settle();
        EXPECT_EQ(access.layoutCount(), 1);
        EXPECT_EQ(access.paintCount(), 1);
    }
};

TEST_F(ExpandTest, NothingWithoutRows)
{
    load({{"Res"}}, {});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    settle();
    access.resetCounters();
    grid.fullExpand();
    grid.fullCollapse();
    settle();
    EXPECT_EQ(access.paintCount(), 0);
    EXPECT_EQ(access.layoutCount(), 0);
}

TEST_F(ExpandTest, WithoutGroupsExpandChangesNothingAndCollapseScrollsToTheTop)
{
    loadMany(false);
    access.setFocusedRow(30);
    settle();
    ASSERT_GT(access.topRow(), 0);
    const int top = access.topRow();
    grid.fullExpand();
    settle();
    EXPECT_EQ(access.topRow(), top);
    EXPECT_EQ(access.focusedRow(), 30);
    grid.fullCollapse();
    settle();
    EXPECT_EQ(access.topRow(), 0);
    EXPECT_EQ(access.focusedRow(), 30);
}

TEST_F(ExpandTest, TwoLevels)
{
    loadMany(true);
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"[Res : a]", "[Res : b]"}));

    grid.fullExpand();
    EXPECT_EQ(access.rowCount(), 2 + 6 + 40);
    for (int row = 0; row < access.rowCount(); ++row) {
        if (access.isGroupRow(row)) {
            EXPECT_TRUE(access.isRowExpanded(row)) << row;
        }
    }

    // A data row inside b / y: Collapse All leaves the focus on "Res : b" and shows the rows from the first.
    int target = -1;
    for (int r = 0; r < access.rowCount(); ++r)
        if (access.groupRowText(r) == "Kind : y" && r > 20)
            target = r + 2;
    ASSERT_GT(target, 0);
    access.setFocusedRow(target);
    settle();
    ASSERT_GT(access.topRow(), 0);
    grid.fullCollapse();
    settle();
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"[Res : a]", "[Res : b]"}));
    EXPECT_EQ(access.focusedRow(), 1);
    EXPECT_EQ(access.topRow(), 0);

    // Collapse, then expand: all open, still from the first row.
    grid.fullExpand();
    settle();
    EXPECT_EQ(access.rowCount(), 48);
    EXPECT_EQ(access.topRow(), 0);
    EXPECT_EQ(access.groupRowText(access.focusedRow()), "Res : b");
}

TEST_F(ExpandTest, ExpandKeepsTopAndFocusedRows)
{
    loadMany(true);
    access.setRowExpanded(0, true); // a: x, y, z
    access.setRowExpanded(3, true); // a / z
    access.setFocusedRow(3);
    settle();
    const int topBefore = access.topRow();
    grid.fullExpand();
    settle();
    EXPECT_EQ(access.groupRowText(access.focusedRow()), "Kind : z");
    EXPECT_EQ(access.topRow(), topBefore);
}

TEST_F(ExpandTest, OneLayoutAndOneRepaintPerCommand)
{
    loadMany(true);
    for (const bool expand : {true, false, true}) {
        SCOPED_TRACE(expand);
        runOnce(expand);
    }
}

TEST_F(ExpandTest, ThousandsOfSmallInnerGroupsOpenAndCloseInOnePass)
{
    // 3,000 records: 1,000 outer groups of three, each record an inner group of its own.
    std::vector<std::vector<std::string>> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back({std::to_string(100000 + i / 3), std::to_string(100000 + i)});
    load({{"Order"}, {"Op"}}, records);
    access.dropColumnOnGroupPanel(columnNamed("Order"), 0);
    access.dropColumnOnGroupPanel(columnNamed("Op"), 1);
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    settle();
    for (const bool expand : {true, false, true}) {
        SCOPED_TRACE(expand);
        runOnce(expand);
        ASSERT_EQ(access.rowCount(), expand ? 1000 + 3000 + 3000 : 1000);
        int groups = 0;
        int wrong = 0;
        for (int row = 0; row < access.rowCount(); ++row) {
            if (!access.isGroupRow(row))
                continue;
            ++groups;
            wrong += access.isRowExpanded(row) != expand;
        }
        EXPECT_EQ(groups, expand ? 4000 : 1000);
        EXPECT_EQ(wrong, 0);
    }
    // Closing one inner group and one outer group after Expand All takes out just their rows.
    EXPECT_EQ(access.groupRowText(1), "Op : 100000");
    access.setRowExpanded(1, false);
    EXPECT_EQ(access.rowCount(), 6999);
    access.setRowExpanded(0, false);
    EXPECT_EQ(access.rowCount(), 6994);
    EXPECT_EQ(access.groupRowText(1), "Order : 100001");
    access.setRowExpanded(0, true);
    EXPECT_EQ(access.rowCount(), 6999);
    EXPECT_FALSE(access.isRowExpanded(1));
}

} // namespace
} // namespace tavrin::grid::test
