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
    int rowCount() const { return model()->rowCount(); }
    bool isGroupRow(int row) const { return model()->isGroup(shown(row)); }
    QString cellText(int row, int column) const // column: index in the column list
    {
        const QModelIndex index = shown(row);
        if (!index.isValid() || model()->isGroup(index) || column < 0 || column >= m_grid.columnCount())
            return {};
        return model()->cellText(model()->slotOf(index), column);
    }
    QString groupRowText(int row) const
    {
        const QModelIndex index = shown(row);
        return model()->isGroup(index) ? model()->groupText(index) : QString();
    }
    bool isRowExpanded(int row) const { return model()->isExpanded(shown(row)); }
    void setRowExpanded(int row, bool expanded) { model()->setExpanded(shown(row), expanded); }
    int focusedRow() const // -1 when none
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    void setFocusedRow(int row)
    {
        const QModelIndex index = shown(row);
        if (index.isValid())
            view()->selectionModel()->setCurrentIndex(index,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int topRow() const // the first row in view, -1 when none
    {
        view()->layoutNow();
        const QModelIndex top = view()->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : -1;
    }
    // Deletes that row's record without asking; nothing on a group row.
    void deleteRecordAt(int row)
    {
        const QModelIndex index = shown(row);
        store::Table* table = m_grid.d->table();
        if (!index.isValid() || model()->isGroup(index) || !table || table->state() != store::TableState::Browse)
            return;
        table->deleteRecord(model()->slotOf(index));
    }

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
    GridModel* model() const { return m_grid.d->model; }
    QModelIndex shown(int row) const { return model()->index(row, 0); }

    DataGrid& m_grid;
};

} // namespace tavrin::grid
