/*
 * Writes a column drag into MIME data as space-separated decimal text (the grid's address, the
 * column number and the origin) and reads it back only for the same grid and a known origin. Drags
 * from other grids or other programs are therefore refused.
 */
#include "grid/columndrag.h"

#include <QByteArray>
#include <QList>

namespace tavrin::grid
{

namespace
{
const QString kMimeType = QStringLiteral("application/x-tavrin-grid-column");
}

QMimeData* makeColumnMime(const DataGrid* grid, const ColumnDrag& drag)
{
    auto* mime = new QMimeData;
    const QByteArray payload = QByteArray::number(reinterpret_cast<quintptr>(grid)) + ' ' +
                               QByteArray::number(drag.column) + ' ' +
                               QByteArray::number(static_cast<int>(drag.origin));
    mime->setData(kMimeType, payload);
    return mime;
}

bool readColumnMime(const QMimeData* mime, const DataGrid* grid, ColumnDrag& drag)
{
    if (!mime || !mime->hasFormat(kMimeType))
        return false;
    const QList<QByteArray> parts = mime->data(kMimeType).split(' ');
    // A drag from another grid carries a different address and is refused here. The column is
    // stored before the origin check, so a false return can still have changed drag.
    if (parts.size() != 3 || parts[0].toULongLong() != reinterpret_cast<quintptr>(grid))
        return false;
    drag.column = parts[1].toInt();
    const int origin = parts[2].toInt();
    if (origin < 0 || origin > static_cast<int>(DragOrigin::Customize))
        return false;
    drag.origin = static_cast<DragOrigin>(origin);
    return true;
}

} // namespace tavrin::grid
