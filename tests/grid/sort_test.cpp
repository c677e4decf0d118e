// Sorting by header clicks: byte-wise texts, dates by value, "ID" by number, several keys, ties by "ID".
#include "gridtest.h"

#include <QTest>

namespace tavrin::grid::test
{
namespace
{

// One header click on the captioned column; shift marks a click made with Shift held.
struct Click {
    const char* column;
    bool shift = false;
};

struct SortCase {
    const char* name;
    std::vector<Click> clicks;
    std::vector<std::string> ids;  // the "ID" column top to bottom afterwards
    std::vector<SortOrder> sorted; // Sorted of ID, Name, Due, Tag
};

// Each SortCase replays its clicks on the same six records and checks the resulting row order and
// the sort state of every column.
class SortTest : public GridTest, public ::testing::WithParamInterface<SortCase>
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // IDs 1..6.
        load({{"Name"}, {"Due", FieldType::Date}, {"Tag"}}, {{"9", "02/01/2001", "x"},
                                                             {"10", "", "y"},
                                                             {"B", "01/01/2001", "x"},
                                                             {"a", "15/12/2000", "y"},
                                                             {"", "02/01/2001", "x"},
                                                             {"B", "", "y"}});
    }
};

TEST_P(SortTest, ClicksOrderTheRows)
{
    const SortCase& c = GetParam();
    // The clicks go through the access helper in order, so each click sees the sort the previous
    // one left.
    for (const Click& click : c.clicks)
        access.clickHeader(columnNamed(click.column), click.shift);
    EXPECT_EQ(shown("ID"), c.ids);
    std::vector<SortOrder> sorted;
    // Columns are read by index: ID, Name, Due, Tag.
    for (int i = 0; i < grid.columnCount(); ++i)
        sorted.push_back(grid.column(i)->sorted());
    EXPECT_EQ(sorted, c.sorted);
}

using S = SortOrder;
// The suite names its tests after the case names, which gtest requires to be valid identifiers. As
// a worked example for ShiftAddsASecondKey, Tag x holds Names "9"(1), "B"(3), ""(5), giving 5, 1,
// 3, and Tag y holds "10"(2), "a"(4), "B"(6), giving 2, 6, 4. In the date cases, "15/12/2000"
// comes before "01/01/2001" by value although it is larger as text. Descending dates keep ID order
// among the ties (1 before 5, 2 before 6).
INSTANTIATE_TEST_SUITE_P(
    Cases, SortTest,
    ::testing::Values(
        SortCase{"Unsorted", {}, {"1", "2", "3", "4", "5", "6"}, {S::None, S::None, S::None, S::None}},
        // Empty, "10", "9", "B", "a"; equal "B"s keep ID order in both directions.
        SortCase{"TextAscending", {{"Name"}}, {"5", "2", "1", "3", "6", "4"}, {S::None, S::Up, S::None, S::None}},
        SortCase{"TextDescending",
                 {{"Name"}, {"Name"}},
                 {"4", "3", "6", "1", "2", "5"},
                 {S::None, S::Down, S::None, S::None}},
        SortCase{"ThirdClickAscendingAgain",
                 {{"Name"}, {"Name"}, {"Name"}},
                 {"5", "2", "1", "3", "6", "4"},
                 {S::None, S::Up, S::None, S::None}},
        // Dates by value, empties first; equal dates by ID.
        SortCase{"DatesAscending", {{"Due"}}, {"2", "6", "4", "3", "1", "5"}, {S::None, S::None, S::Up, S::None}},
        SortCase{"DatesDescending",
                 {{"Due"}, {"Due"}},
                 {"1", "5", "3", "4", "2", "6"},
                 {S::None, S::None, S::Down, S::None}},
        SortCase{"IdByNumber", {{"ID"}, {"ID"}}, {"6", "5", "4", "3", "2", "1"}, {S::Down, S::None, S::None, S::None}},
        SortCase{"ClickWithoutShiftLeavesOnlyThatColumn",
                 {{"Name"}, {"Tag"}},
                 {"1", "3", "5", "2", "4", "6"},
                 {S::None, S::None, S::None, S::Up}},
        SortCase{"ShiftAddsASecondKey",
                 {{"Tag"}, {"Name", true}},
                 {"5", "1", "3", "2", "6", "4"},
                 {S::None, S::Up, S::None, S::Up}},
        SortCase{"ShiftOnAKeyTurnsItInPlace",
                 {{"Tag"}, {"Name", true}, {"Tag", true}},
                 {"2", "6", "4", "5", "1", "3"},
                 {S::None, S::Up, S::None, S::Down}},
        SortCase{"ShiftOnFirstClickIsTheOnlyKey",
                 {{"Name", true}},
                 {"5", "2", "1", "3", "6", "4"},
                 {S::None, S::Up, S::None, S::None}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, HeaderClicksWithTheMouse)
{
    load({{"Name"}, {"Tag"}}, {{"b", "2"}, {"a", "2"}, {"a", "1"}});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = access.view()->header();
    const auto centre = [&](const char* caption) {
        // The header section for a column is its index plus one, so the click lands on that
        // column's section.
        const int logical = columnNamed(caption)->index() + 1;
        return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                      header->height() / 2);
    };
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre("Tag"));
    // Tag ascending puts record 3 (Tag "1") first, then records 1 and 2 in ID order.
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"3", "1", "2"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre("Name"));
    // Shift+click adds Name as a second key: among the two records with Tag "2", "a" (2) comes
    // before "b" (1).
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(columnNamed("Tag")->sorted(), SortOrder::Up);
    EXPECT_EQ(columnNamed("Name")->sorted(), SortOrder::Up);

    // Pressing on one header and releasing on another is no click.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, centre("ID"));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, centre("Name"));
    // The press and release fall on different sections, so neither column's sort changes.
    EXPECT_EQ(columnNamed("ID")->sorted(), SortOrder::None);
}

} // namespace
} // namespace tavrin::grid::test
