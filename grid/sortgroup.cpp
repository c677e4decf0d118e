// Sorting by header clicks, grouping through the group panel, moving and hiding columns: what a click or a drop on
// the grid's parts does to its columns, and where the columns stand after.
#include "grid/datagrid_p.h"

#include <algorithm>

namespace tavrin::grid
{

// A grouped column ignores header clicks; its order is flipped through its group button instead.
// The order flips from Up to Down, and from None or Down to Up.
void DataGrid::clickHeader(GridColumn* column, bool shift)
{
    if (!column || column->m_groupIndex >= 0)
        return;
    const SortOrder next = column->m_sorted == SortOrder::Up ? SortOrder::Down : SortOrder::Up;
    // Without Shift, every other column outside grouping loses its marker, and the sort keys
    // become this column alone. With Shift, the column is appended as a further key unless it is
    // one already.
    if (!shift) {
        for (const auto& other : d->columns)
            if (other.get() != column && other->m_groupIndex < 0)
                other->m_sorted = SortOrder::None;
        d->sortKeys.assign(1, column);
    } else if (std::find(d->sortKeys.begin(), d->sortKeys.end(), column) == d->sortKeys.end()) {
        d->sortKeys.push_back(column);
    }
    column->m_sorted = next;
    d->header->viewport()->update();
    d->rebuild(true);
}

void DataGrid::clickGroupButton(GridColumn* column)
{
    if (!column || column->m_groupIndex < 0)
        return;
    column->m_sorted = column->m_sorted == SortOrder::Up ? SortOrder::Down : SortOrder::Up;
    d->panel->update();
    d->rebuild(true);
}

// A grouped column dropped here leaves grouping with its order cleared, and the remaining groups
// are renumbered. The position counts header columns without the moved one and is clamped to their
// count. For example, with A, B, C shown, dropping A at 2 leaves B, C; 2 is past the end, so
// nullptr is passed.
void DataGrid::dropColumnOnHeader(GridColumn* column, int position)
{
    if (!column)
        return;
    const bool wasGrouping = column->m_groupIndex >= 0;
    if (wasGrouping) {
        std::erase(d->groupColumns, column);
        column->m_groupIndex = -1;
        column->m_sorted = SortOrder::None;
        d->renumberGroups();
    }
    column->m_visible = true;
    std::vector<GridColumn*> shown = headerColumns();
    std::erase(shown, column);
    position = std::clamp(position, 0, static_cast<int>(shown.size()));
    d->placeSection(column,
                    position < static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(position)] : nullptr);
    d->applyHeaderState();
    // Rows are regrouped only when the grouping changed; a plain move needs only the layout.
    if (wasGrouping)
        d->rebuild(false);
    d->layoutChanged();
}

// When the column is moved within the panel, erasing it shifts later places down by one. For
// example, with A, B, C, dropping A at 2 lowers the position to 1, giving B, A, C. A newly grouped
// column stops being a sort key but keeps any order it already had.
void DataGrid::dropColumnOnGroupPanel(GridColumn* column, int position)
{
    if (!column)
        return;
    position = std::clamp(position, 0, static_cast<int>(d->groupColumns.size()));
    const auto it = std::find(d->groupColumns.begin(), d->groupColumns.end(), column);
    if (it != d->groupColumns.end()) {
        if (it - d->groupColumns.begin() < position)
            --position;
        d->groupColumns.erase(it);
    } else {
        std::erase(d->sortKeys, column);
        if (column->m_sorted == SortOrder::None)
            column->m_sorted = SortOrder::Up;
        column->m_visible = true;
    }
    d->groupColumns.insert(d->groupColumns.begin() + position, column);
    d->renumberGroups();
    d->applyHeaderState();
    d->rebuild(false);
    d->layoutChanged();
}

void DataGrid::dropColumnOnCustomizing(GridColumn* column)
{
    // A drop is ignored when there is no customizing window or the column is not in the header. It
    // is also ignored when the column is the last one there, so the header always keeps one
    // column.
    if (!column || !d->customize || !Private::inHeader(column) || headerColumns().size() <= 1)
        return;
    column->m_visible = false;
    d->applyHeaderState();
    d->layoutChanged();
}

std::vector<GridColumn*> DataGrid::groupingColumns() const
{
    return d->groupColumns;
}

std::vector<GridColumn*> DataGrid::headerColumns() const
{
    std::vector<GridColumn*> shown;
    // This walks the sections in visual order. Subtracting the indicator columns gives a column
    // index, and sections outside the columns are skipped.
    for (int visual = 0; visual < d->header->count(); ++visual) {
        const int column = d->header->logicalIndex(visual) - GridModel::kIndicatorColumns;
        if (column >= 0 && column < columnCount() &&
            Private::inHeader(d->columns[static_cast<std::size_t>(column)].get()))
            shown.push_back(d->columns[static_cast<std::size_t>(column)].get());
    }
    return shown;
}

std::vector<GridColumn*> DataGrid::customizingColumns() const
{
    // Lists columns outside the header by caption, ignoring case. The stable sort keeps columns
    // with equal captions in their declared order.
    std::vector<std::pair<QString, GridColumn*>> listed;
    for (const auto& column : d->columns)
        if (!Private::inHeader(column.get()))
            listed.emplace_back(displayString(column->caption()), column.get());
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    std::vector<GridColumn*> columns;
    for (const auto& entry : listed)
        columns.push_back(entry.second);
    return columns;
}

} // namespace tavrin::grid
