// The column-customizing window: its frame, size and place, its list, hiding and showing columns through it.
#include "gridtest.h"

#include "grid/customizewindow.h"

namespace tavrin::grid::test
{
namespace
{

using Names = std::vector<std::string>;

// Every test here starts from a shown window whose grid has the columns ID, Res, Due, Name and
// Alpha over a single record, with nothing hidden and the customizing window closed.
class CustomizeTest : public WindowedGridTest
{
protected:
    void SetUp() override
    {
        WindowedGridTest::SetUp();
        loadAndShow({{"Res"}, {"Due", FieldType::Date}, {"Name"}, {"Alpha"}}, {{"Saw", "", "p", "q"}});
    }

    // Null while no customizing window is open, which the reopening test relies on after closing
    // it.
    CustomizeWindow* window() const { return qobject_cast<CustomizeWindow*>(grid.customizingWindow()); }
    // The tests expect these captions in alphabetical order, not in the order the columns were
    // hidden: Res, Due and Alpha hidden in that order list as Alpha, Due, Res.
    Names listed() const
    {
        Names names;
        for (int row = 0; row < window()->list()->count(); ++row)
            names.push_back(window()->list()->item(row)->text().toStdString());
        return names;
    }
    // -1 when nothing is selected, otherwise the list row of the first selected item.
    int selected() const
    {
        const auto items = window()->list()->selectedItems();
        return items.isEmpty() ? -1 : window()->list()->row(items.front());
    }
};

TEST_F(CustomizeTest, FrameSizeAndFirstPlace)
{
    grid.columnsCustomizing();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), "Customize");
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window()->isVisible());

    const QFontMetrics metrics(grid.font());
    const QSize inner = window()->list()->viewport()->size();
    // The list's inner area is sized from the grid's font: 28 widths of "0" across and 11 rows of
    // font height plus 6 pixels each.
    EXPECT_EQ(inner.width(), 28 * metrics.horizontalAdvance("0"));
    EXPECT_EQ(inner.height(), 11 * (metrics.height() + 6));

    const QRect frame = main.frameGeometry();
    // The first place puts the window's bottom-right corner on the main window's bottom-right
    // corner.
    EXPECT_EQ(window()->frameGeometry().bottomRight(), frame.bottomRight());
    EXPECT_TRUE(listed().empty());
}

TEST_F(CustomizeTest, FirstPlaceIsClampedAtZero)
{
    // This frame's bottom right sits near (49, 19), so a window whose corner went there would
    // start left of and above the screen origin; both coordinates are clamped to 0.
    main.setGeometry(-650, -480, 700, 500);
    grid.columnsCustomizing();
    EXPECT_EQ(window()->pos(), QPoint(0, 0));
}

TEST_F(CustomizeTest, HidingListsByCaptionAndNeverTheLastHeader)
{
    // Closed: a header dropped off the header row hides nothing.
    access.dropColumnOnCustomizing(columnNamed("Res"));
    EXPECT_EQ(captions(grid.headerColumns()), (Names{"ID", "Res", "Due", "Name", "Alpha"}));

    grid.columnsCustomizing();
    access.dropColumnOnCustomizing(columnNamed("Res"));
    // Grouping by Due takes it off the header row, and the list then shows it with the hidden
    // columns.
    access.dropColumnOnGroupPanel(columnNamed("Due"), 0);
    access.dropColumnOnCustomizing(columnNamed("Alpha"));
    EXPECT_EQ(listed(), (Names{"Alpha", "Due", "Res"}));
    EXPECT_FALSE(columnNamed("Res")->visible());
    EXPECT_EQ(captions(grid.headerColumns()), (Names{"ID", "Name"}));

    // ID hides, but Name is then the only header left and stays on the row.
    access.dropColumnOnCustomizing(columnNamed("ID"));
    access.dropColumnOnCustomizing(columnNamed("Name"));
    EXPECT_EQ(captions(grid.headerColumns()), (Names{"Name"}));
    EXPECT_EQ(listed(), (Names{"Alpha", "Due", "ID", "Res"}));
}

TEST_F(CustomizeTest, ShowingFromTheListAndTheSelectionRules)
{
    grid.columnsCustomizing();
    for (const char* name : {"Res", "Alpha", "Name"})
        access.dropColumnOnCustomizing(columnNamed(name));
    ASSERT_EQ(listed(), (Names{"Alpha", "Name", "Res"}));

    // The selected column stays selected where it moves to.
    window()->list()->setCurrentRow(1);
    // Row 1 was Name; once Alpha leaves the list Name moves to row 0 and the selection follows it.
    access.dropColumnOnHeader(columnNamed("Alpha"), 0);
    EXPECT_EQ(listed(), (Names{"Name", "Res"}));
    EXPECT_EQ(selected(), 0);
    // Alpha goes to header position 0, ahead of ID.
    EXPECT_EQ(captions(grid.headerColumns()), (Names{"Alpha", "ID", "Due"}));

    // The selected column leaves: the same place, or the last item when the list got shorter.
    window()->list()->setCurrentRow(1);
    // Row 1 was Res, which leaves, and the list shrinks to one item, so the last item (row 0) is
    // selected; position 99 puts Res at the end of the header row.
    access.dropColumnOnHeader(columnNamed("Res"), 99);
    EXPECT_EQ(listed(), (Names{"Name"}));
    EXPECT_EQ(selected(), 0);
    access.dropColumnOnHeader(columnNamed("Name"), 1);
    // Name was the last item, so the empty list has nothing left to select.
    EXPECT_EQ(selected(), -1);
    EXPECT_EQ(captions(grid.headerColumns()), (Names{"Alpha", "Name", "ID", "Due", "Res"}));

    // A grouping column shown from the list leaves the grouping.
    access.dropColumnOnGroupPanel(columnNamed("Due"), 0);
    EXPECT_EQ(listed(), (Names{"Due"}));
    access.dropColumnOnHeader(columnNamed("Due"), 0);
    // Showing Due from the list both ends the grouping and clears its sort order.
    EXPECT_TRUE(grid.groupingColumns().empty());
    EXPECT_EQ(columnNamed("Due")->sorted(), SortOrder::None);
}

TEST_F(CustomizeTest, ReopensWhereItWasClosedWithTheSamePlaceSelected)
{
    grid.columnsCustomizing();
    access.dropColumnOnCustomizing(columnNamed("Res"));
    access.dropColumnOnCustomizing(columnNamed("Name"));
    window()->move(40, 50);
    window()->list()->setCurrentRow(1);
    // QPointer goes null once the first window is destroyed, which shows that reopening replaced
    // it.
    QPointer<CustomizeWindow> first = window();

    grid.columnsCustomizing(); // closes and opens again
    // Processes pending events so the first window's deferred deletion has run before the check.
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window()->pos(), QPoint(40, 50));
    EXPECT_EQ(selected(), 1);

    // The cleared selection and the moved position both survive a close from the window itself and
    // a column being shown while it is closed.
    window()->list()->setCurrentRow(-1);
    window()->close();
    QApplication::processEvents();
    EXPECT_EQ(window(), nullptr);
    access.dropColumnOnHeader(columnNamed("Res"), 0);
    grid.columnsCustomizing();
    EXPECT_EQ(window()->pos(), QPoint(40, 50));
    EXPECT_EQ(selected(), -1);
}

TEST_F(CustomizeTest, OpensWithNoColumnsAtAll)
{
    // With no columns at all the window still opens, with an empty list.
    grid.clearColumns();
    grid.columnsCustomizing();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(listed().empty());
}

} // namespace
} // namespace tavrin::grid::test
