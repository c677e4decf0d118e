// A header drag that ends where no widget takes the column: off the header row it hides the column while the
// customizing window is open; Escape, a drop that a target took, or a closed window leave it shown.
#include "gridtest.h"

namespace tavrin::grid::test
{
namespace
{

using Names = std::vector<std::string>;

// Res, Name and ID in a shown window, so that points on the header row map to screen coordinates.
class DragEndTest : public WindowedGridTest
{
protected:
    void SetUp() override
    {
        WindowedGridTest::SetUp();
        loadAndShow({{"Res"}, {"Name"}}, {{"Saw", "p"}});
    }
};

TEST_F(DragEndTest, LetGoOffTheHeaderRowWhereNothingTakesIt)
{
    enum class Where { BelowRow, AboveRow, InRowPastTheGrid };
    struct Case {
        const char* name;
        bool windowOpen;
        // The drop action and whether Escape ended the drag, as the case names pair them.
        DragEnd end;
        Where where;
        Names header;
    };
    const Names all{"ID", "Res", "Name"};
    const Names hidden{"ID", "Name"};
    const Case cases[] = {
        {"below the row (status bar, scroll bar)", true, {Qt::IgnoreAction, false}, Where::BelowRow, hidden},
        {"above the row (menu)", true, {Qt::IgnoreAction, false}, Where::AboveRow, hidden},
        {"within the row's height, off the grid", true, {Qt::IgnoreAction, false}, Where::InRowPastTheGrid, all},
        {"cancelled with Escape", true, {Qt::IgnoreAction, true}, Where::BelowRow, all},
        {"taken by a target", true, {Qt::MoveAction, false}, Where::BelowRow, all},
        {"window closed", false, {Qt::IgnoreAction, false}, Where::BelowRow, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hiding off the row only happens while the customizing window is open, so the last case
        // leaves it closed.
        if (c.windowOpen)
            grid.columnsCustomizing();
        GridHeader* header = access.header();
        const QPoint rowTop = header->mapToGlobal(QPoint(0, 0));
        QPoint at;
        switch (c.where) {
        case Where::BelowRow:
            // y equal to the header's height is the first pixel below the row.
            at = rowTop + QPoint(40, header->height());
            break;
        case Where::AboveRow:
            at = rowTop + QPoint(40, -1);
            break;
        case Where::InRowPastTheGrid:
            // 50 pixels past the header's right edge but on its last pixel row: leaving the row
            // sideways does not hide the column.
            at = rowTop + QPoint(header->width() + 50, header->height() - 1);
            break;
        }
        DataGridTestAccess::headerDragEnded(header, columnNamed("Res"), c.end, at);
        EXPECT_EQ(captions(grid.headerColumns()), c.header);
        // Closes the window, lets it go away and puts Res back at position 1, so every case starts
        // from the same state.
        if (QWidget* window = grid.customizingWindow())
            window->close();
        QApplication::processEvents();
        access.dropColumnOnHeader(columnNamed("Res"), 1);
    }
}

} // namespace
} // namespace tavrin::grid::test
