// The grid's columns after binding, and the key-field rules for loading rows.
#include "gridtest.h"

#include <gmock/gmock.h>

namespace tavrin::grid::test
{
namespace
{

using ::testing::ElementsAre;

class ColumnsTest : public GridTest
{
};

TEST_F(ColumnsTest, OneColumnPerFieldIdFirstAndRightAligned)
{
    load({{"Name"}, {"Due", FieldType::Date}, {"Setup", FieldType::DateTime}},
         {{"Lathe", "07/02/2001", "10/02/2001 02:55"}, {"", "", "10/02/2001"}});

    ASSERT_EQ(grid.columnCount(), 4);
    EXPECT_EQ(captions(grid.headerColumns()), (std::vector<std::string>{"ID", "Name", "Due", "Setup"}));
    for (int i = 0; i < grid.columnCount(); ++i) {
        const GridColumn* column = grid.column(i);
        EXPECT_EQ(column->index(), i);
        EXPECT_TRUE(column->visible());
        EXPECT_EQ(column->sorted(), SortOrder::None);
        EXPECT_EQ(column->groupIndex(), -1);
        EXPECT_TRUE(column->sizing());
        EXPECT_EQ(column->minWidth(), 20);
    }
    EXPECT_EQ(grid.column(2)->columnClass(), ColumnClass::Date);

    // Cells show the display text: dates in the short format, a midnight date-time without its time, null empty.
    ASSERT_EQ(access.rowCount(), 2);
    EXPECT_EQ(access.cellText(0, 0), "1");
    EXPECT_EQ(access.cellText(0, 2), "07/02/2001");
    EXPECT_EQ(access.cellText(0, 3), "10/02/2001 02:55:00");
    EXPECT_EQ(access.cellText(1, 1), "");
    EXPECT_EQ(access.cellText(1, 2), "");
    EXPECT_EQ(access.cellText(1, 3), "10/02/2001");

    QAbstractItemModel* model = access.view()->model();
    const auto alignment = [&](int column) {
        return model->index(0, column + 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
}

TEST_F(ColumnsTest, FieldNamesBindIgnoringCaseAndUnboundColumnsShowNothing)
{
    load({{"Name"}}, {{"Lathe"}});
    grid.column(1)->setFieldName("NAME");
    EXPECT_EQ(grid.column(1)->caption(), "Name"); // the field's stored name
    EXPECT_EQ(access.cellText(0, 1), "Lathe");

    grid.column(1)->setFieldName("Missing");
    EXPECT_EQ(grid.column(1)->caption(), "Missing");
    EXPECT_EQ(access.cellText(0, 1), "");
    EXPECT_EQ(access.rowCount(), 1);
}

TEST_F(ColumnsTest, TextThatIsNotUtf8ShowsAsWindows1252)
{
    load({{"Name"}}, {{"caf\xc3\xa9"}, {"caf\xe9 \x80 \x96"}});
    EXPECT_EQ(access.cellText(0, 1), QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(access.cellText(1, 1), QString::fromUtf8("caf\u00e9 \u20ac \u2013"));
}

TEST_F(ColumnsTest, KeyFieldRules)
{
    struct Case {
        const char* name;
        std::string keyField;
        int rows;
    };
    const Case cases[] = {
        {"design value names no field", "RecordID", 0},
        {"ID", "ID", 3},
        {"key field compared ignoring case like any field name", "id", 3},
        {"another field", "Name", 3},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        load({{"Name"}}, {{"a"}, {"b"}, {"c"}}, "RecordID");
        EXPECT_EQ(access.rowCount(), 0);
        grid.setKeyField(c.keyField);
        EXPECT_EQ(grid.keyField(), c.keyField);
        EXPECT_EQ(access.rowCount(), c.rows);
    }
}

TEST_F(ColumnsTest, RowsFollowTheTableThroughTheLink)
{
    load({{"Name"}}, {{"a"}, {"b"}});
    ASSERT_EQ(access.rowCount(), 2);

    // A suspended link tells nothing until it resumes.
    table.disableControls();
    tavrin::test::addRecord(table, {"c"});
    EXPECT_EQ(access.rowCount(), 2);
    table.enableControls();
    EXPECT_EQ(shown("Name"), (std::vector<std::string>{"a", "b", "c"}));

    table.close();
    EXPECT_EQ(access.rowCount(), 0);
    EXPECT_EQ(grid.columnCount(), 2); // columns stay until they are rebuilt
    table.open();
    EXPECT_EQ(access.rowCount(), 3);

    grid.clearColumns();
    EXPECT_EQ(grid.columnCount(), 0);
    EXPECT_TRUE(grid.headerColumns().empty());
}

// A load closes and replaces the table while the link is suspended: until it resumes the grid keeps its rows and
// bindings, and whatever it is asked meanwhile must hold up against the new table.
TEST_F(ColumnsTest, RowsOfATableReplacedUnderASuspendedLink)
{
    load({{"Res"}, {"Due", FieldType::Date}, {"Name"}},
         {{"Saw", "02/01/2001", "p"}, {"Lathe", "", "q"}, {"Drill", "", "r"}});
    access.dropColumnOnGroupPanel(columnNamed("Due"), 0);
    grid.fullExpand();
    ASSERT_EQ(access.rowCount(), 5);

    table.disableControls();
    table.close();
    table.deleteTable();
    tavrin::test::defineTable(table, "grid.dat", {{"Only"}});
    table.createTable();
    table.open();
    tavrin::test::addRecord(table, {"zz"});

    const QFontMetrics metrics(grid.font());
    const int zero = metrics.horizontalAdvance(QStringLiteral("0"));
    for (int i = 0; i < grid.columnCount(); ++i)
        EXPECT_NO_THROW(access.bestFit(grid.column(i))) << grid.column(i)->caption();
    // "Name" was field 3, which the new table does not have: only its caption is measured.
    EXPECT_EQ(columnNamed("Name")->width(),
              std::max(metrics.horizontalAdvance(QStringLiteral("Name")) + 2 * zero,
                       static_cast<GridHeader*>(access.view()->header())->fitWidth(QStringLiteral("Name"))));
    (void)access.view()->grab();

    // Resumed, the grid reads the new table: its one record, in the one group of the column now unbound.
    table.enableControls();
    EXPECT_EQ(shown("Res"), (std::vector<std::string>{"[Due : ]"}));
}

} // namespace
} // namespace tavrin::grid::test
