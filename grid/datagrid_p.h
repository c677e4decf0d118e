#pragma once
// The data grid's own state and the work its parts share: the columns, the binding to the table, the sort keys
// and the grouping, and the header kept in line with them. Only the grid's own files include this header.

#include "grid/celltext.h"
#include "grid/customizewindow.h"
#include "grid/datagrid.h"
#include "grid/gridmodel.h"
#include "grid/gridview.h"
#include "grid/textwidth.h"

#include <QFont>
#include <QPointer>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::grid
{

class DataGrid::Private : public store::TableObserver
{
public:
    explicit Private(DataGrid* grid) : q(grid) {}

    DataGrid* q;
    DataSource* source = nullptr;
    store::Table* observed = nullptr;
    std::vector<std::unique_ptr<GridColumn>> columns;
    std::string keyField = "RecordID";
    GridModel* model = nullptr;
    GridView* view = nullptr;
    GridHeader* header = nullptr;
    GroupPanel* panel = nullptr;
    std::vector<GridColumn*> sortKeys;     // sorted columns outside the grouping, in the order they were added
    std::vector<GridColumn*> groupColumns; // in grouping order
    bool applyingHeader = false;
    std::unique_ptr<TextWidthMeter> meter;
    QFont meterFont;

    // The customizing window and what it leaves behind for the next one.
    QPointer<CustomizeWindow> customize;
    std::optional<QPoint> customizePos;
    int customizeSelected = -1;

    store::Table* table() const { return source ? source->dataSet() : nullptr; }
    bool tableOpen() const { return table() && table()->active(); }
    int boundField(const GridColumn* column) const
    {
        // A new column has no field name yet: nothing to look up.
        return tableOpen() && !column->m_fieldName.empty() ? table()->findField(column->m_fieldName) : -1;
    }
    ModelColumn modelColumn(const GridColumn* column) const
    {
        const int field = boundField(column);
        const std::string caption =
            field >= 0 ? table()->field(static_cast<std::size_t>(field)).fieldName : column->m_fieldName;
        return {field, displayString(caption)};
    }
    static int logical(const GridColumn* column) { return column->index() + GridModel::kIndicatorColumns; }
    static bool inHeader(const GridColumn* column) { return column->m_visible && column->m_groupIndex < 0; }

    // TableObserver.
    void tableChanged(store::Table&) override { columnsChanged(); }
    void recordDeleted(store::Table&, std::size_t slot) override
    {
        if (!model->removeSlot(slot))
            rebuild(true);
    }

    // Follows the table's changes (one table at a time; none for null).
    void observe(store::Table* table);
    // How the rows are to be built: loaded or not, grouped and sorted by which columns.
    RowPlan plan() const;

    // The columns' bindings changed (new columns, a new field name, another table): rebind, reload.
    void columnsChanged();

    // One column's binding changed (a new column, a new field name): only its cells change, unless the rows
    // are sorted or grouped. Building n columns one by one costs n times one column.
    void columnChanged(GridColumn* column, bool added);

    // Puts the header's sections in line with the columns' widths and shown state.
    void applyHeaderState();
    void applyHeaderState(const GridColumn* column);

    // Rebuilds every row; keeps open groups when asked (the grouping is the same). Some row is focused after:
    // the one that was, else the innermost shown row holding its record, else the row where it stood.
    void rebuild(bool keepState);

    // Makes a row the focused and only selected one; scrolls it into view when asked.
    void focus(const QModelIndex& index, bool scroll);

    // The grid's layout changed: the group panel and the customizing list follow.
    void layoutChanged();
    // The grouping columns' places, after one joined or left.
    void renumberGroups();

    // Moves a column's section before another column's (at the end for null).
    void placeSection(GridColumn* column, GridColumn* before);

    // The width measurer for the grid's font, made again when the font changes.
    const TextWidthMeter& textMeter();

    // The widest cell text of each column, measured in one pass over the rows.
    std::vector<int> widestCells(std::span<GridColumn* const> measured);
};

} // namespace tavrin::grid
