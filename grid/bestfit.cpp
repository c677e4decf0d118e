// Best fit: a column made as wide as its widest cell text and its caption with the sort marker's room.
#include "grid/datagrid_p.h"

#include "grid/celltext.h"
#include "grid/widestcells.h"
#include "runtime/formatsettings.h"

#include <QFontMetrics>

#include <algorithm>
#include <iterator>

namespace tavrin::grid
{

const TextWidthMeter& DataGrid::Private::textMeter()
{
    if (!meter || meterFont != q->font()) {
        meterFont = q->font();
        meter = std::make_unique<TextWidthMeter>(meterFont);
    }
    return *meter;
}

std::vector<int> DataGrid::Private::widestCells(std::span<GridColumn* const> measured)
{
    const TextWidthMeter& meter = textMeter();
    std::vector<int> fields(measured.size(), -1);
    if (!tableOpen())
        return std::vector<int>(measured.size(), 0);
    const store::Table& t = *table();
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const int field = model->columns()[static_cast<std::size_t>(measured[i]->index())].field;
        // While the table is replaced under a suspended link, the rows and the binding are the old table's: a
        // field that is gone shows nothing, and so does a row whose record is gone.
        if (field >= 0 && static_cast<std::size_t>(field) < t.fieldCount())
            fields[i] = field;
    }
    const std::vector<std::uint32_t>& order = model->order();
    // With no record deleted, every slot below the slot count is live.
    const std::size_t slotCount = t.slotCount();
    const bool allLive =
        t.recordCount() == slotCount
            ? std::all_of(order.begin(), order.end(), [&](std::uint32_t slot) { return slot < slotCount; })
            : std::all_of(order.begin(), order.end(), [&](std::uint32_t slot) { return t.isLive(slot); });
    if (allLive)
        return grid::widestCells(t, order, fields, meter, formatSettings());
    std::vector<std::uint32_t> liveRows;
    std::copy_if(order.begin(), order.end(), std::back_inserter(liveRows),
                 [&](std::uint32_t slot) { return t.isLive(slot); });
    return grid::widestCells(t, liveRows, fields, meter, formatSettings());
}

void DataGrid::bestFit(std::span<GridColumn* const> columns)
{
    std::vector<GridColumn*> sized;
    std::copy_if(columns.begin(), columns.end(), std::back_inserter(sized),
                 [](const GridColumn* column) { return column && column->m_sizing; });
    if (sized.empty())
        return;
    std::vector<int> cells(sized.size(), 0);
    if (d->model->dataRowCount() > 0)
        cells = d->widestCells(sized);
    const QFontMetrics metrics(font());
    const int zero = metrics.horizontalAdvance(QStringLiteral("0"));
    const auto shown = headerColumns();
    for (std::size_t i = 0; i < sized.size(); ++i) {
        GridColumn* column = sized[i];
        const int extra = !shown.empty() && shown.front() == column ? 16 : 0;
        int widest = d->model->dataRowCount() > 0 ? cells[i] + extra : 0;
        const QString caption = displayString(column->caption());
        widest = std::max(widest, metrics.horizontalAdvance(caption));
        // Any column in the header row can be sorted: its caption keeps room for the marker.
        const int width = std::max(widest + 2 * zero, d->header->fitWidth(caption));
        column->setWidth(std::max(width, column->m_minWidth));
    }
}

} // namespace tavrin::grid
