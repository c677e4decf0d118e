#pragma once
// The door through which tests and the bench reach what the grid keeps to itself: the clicks and drops its parts
// report, the rows as shown, its parts and its layout and paint counters. Only tests and tools include this.

#include "grid/datagrid_p.h"

#include <span>

namespace tavrin::grid
{

class DataGridTestAccess
{
public:
    explicit DataGridTestAccess(DataGrid& grid) : m_grid(grid) {}

    // What the header, the group panel, the customizing window and the rows do on a click or a drop (a real drag
    // cannot run on the offscreen platform).
    void clickHeader(GridColumn* column, bool shift) { m_grid.clickHeader(column, shift); }
    void clickGroupButton(GridColumn* column) { m_grid.clickGroupButton(column); }
    void dropColumnOnHeader(GridColumn* column, int position) { m_grid.dropColumnOnHeader(column, position); }
    void dropColumnOnGroupPanel(GridColumn* column, int position) { m_grid.dropColumnOnGroupPanel(column, position); }
    void dropColumnOnCustomizing(GridColumn* column) { m_grid.dropColumnOnCustomizing(column); }
    void bestFit(GridColumn* column) { m_grid.bestFit(std::span<GridColumn* const>(&column, 1)); }

    // The rows as shown, top to bottom: group rows and the rows of open groups.
    int rowCount() const { return m_grid.rowCount(); }
    bool isGroupRow(int row) const { return m_grid.isGroupRow(row); }
    QString cellText(int row, int column) const { return m_grid.cellText(row, column); }
    QString groupRowText(int row) const { return m_grid.groupRowText(row); }
    bool isRowExpanded(int row) const { return m_grid.isRowExpanded(row); }
    void setRowExpanded(int row, bool expanded) { m_grid.setRowExpanded(row, expanded); }
    int focusedRow() const { return m_grid.focusedRow(); }
    void setFocusedRow(int row) { m_grid.setFocusedRow(row); }
    int topRow() const { return m_grid.topRow(); }
    void deleteRecordAt(int row) { m_grid.deleteRecordAt(row); }

    // Layout passes and repaints of the rows area, for checking that a command lays out and paints once.
    int layoutCount() const { return view()->m_layoutCount; }
    int paintCount() const { return view()->m_paintCount; }
    void resetCounters()
    {
        view()->m_layoutCount = 0;
        view()->m_paintCount = 0;
    }

    GridView* view() const { return m_grid.d->view; }
    GridHeader* header() const { return m_grid.d->header; }
    GroupPanel* groupPanel() const { return m_grid.d->panel; }

    // What the header and the group panel keep to themselves.
    static QString groupPanelHint() { return GroupPanel::kHint; }
    static QRect groupButtonRect(const GroupPanel* panel, int position) { return panel->buttonRect(position); }
    static QString shownCaption(const GridHeader* header, int logicalIndex)
    {
        return header->shownCaption(logicalIndex);
    }
    static void headerDragEnded(GridHeader* header, GridColumn* column, const DragEnd& end, const QPoint& globalPos)
    {
        header->headerDragEnded(column, end, globalPos);
    }

private:
    DataGrid& m_grid;
};

} // namespace tavrin::grid
