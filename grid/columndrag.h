#pragma once
// The one drag of the grid: a column travelling from its header, its group-panel button or the customizing
// list to the header row, the group panel, the customizing window or the rows.

#include <QMimeData>
#include <QString>

namespace tavrin::grid
{

class DataGrid;

enum class DragOrigin { Header, GroupPanel, Customize };

struct ColumnDrag {
    int column = -1;
    DragOrigin origin = DragOrigin::Header;
};

QMimeData* makeColumnMime(const DataGrid* grid, const ColumnDrag& drag);
// True when the data is a column drag of this grid.
bool readColumnMime(const QMimeData* mime, const DataGrid* grid, ColumnDrag& drag);

} // namespace tavrin::grid
