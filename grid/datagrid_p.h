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

    void observe(store::Table* table)
    {
        if (observed == table)
            return;
        if (observed)
            observed->removeObserver(this);
        observed = table;
        if (observed)
            observed->addObserver(this);
    }

    RowPlan plan() const
    {
        RowPlan plan;
        plan.load = tableOpen() && table()->findField(keyField) >= 0;
        for (const GridColumn* column : groupColumns)
            plan.groups.push_back({column->index(), column->m_sorted == SortOrder::Down});
        for (const GridColumn* column : sortKeys)
            plan.sorts.push_back({column->index(), column->m_sorted == SortOrder::Down});
        plan.keyField = tableOpen() ? table()->findField(keyField) : -1;
        return plan;
    }

    // The columns' bindings changed (new columns, a new field name, another table): rebind, reload.
    void columnsChanged()
    {
        model->setTable(table());
        std::vector<ModelColumn> bound;
        for (const auto& column : columns)
            bound.push_back(modelColumn(column.get()));
        model->setColumns(std::move(bound));
        applyHeaderState();
        rebuild(false);
        layoutChanged();
    }

    // One column's binding changed (a new column, a new field name): only its cells change, unless the rows
    // are sorted or grouped. Building n columns one by one costs n times one column.
    void columnChanged(GridColumn* column, bool added)
    {
        if (added) {
            model->appendColumn(modelColumn(column));
            // The selected row takes in the new cell too.
            const QModelIndex current = view->currentIndex();
            if (current.isValid())
                view->selectionModel()->select(current,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else
            model->setColumn(column->index(), modelColumn(column));
        applyHeaderState(column);
        if (!added && (!sortKeys.empty() || !groupColumns.empty()))
            rebuild(true);
        layoutChanged();
    }

    // Puts the header's sections in line with the columns' widths and shown state.
    void applyHeaderState()
    {
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        applyingHeader = true;
        header->resizeSection(0, GridView::kIndicatorWidth);
        applyingHeader = false;
        for (const auto& column : columns)
            applyHeaderState(column.get());
    }
    void applyHeaderState(const GridColumn* column)
    {
        const int section = logical(column);
        if (section >= header->count())
            return;
        applyingHeader = true;
        header->setSectionHidden(section, false);
        if (header->sectionSize(section) != column->m_width)
            header->resizeSection(section, column->m_width);
        header->setSectionHidden(section, !inHeader(column));
        applyingHeader = false;
    }

    // Rebuilds every row; keeps open groups when asked (the grouping is the same). Some row is focused after:
    // the one that was, else the innermost shown row holding its record, else the row where it stood.
    void rebuild(bool keepState)
    {
        const GridModel::Place focused = model->placeOf(view->currentIndex());
        model->rebuild(plan(), keepState);
        focus(model->indexOfPlace(focused), true);
    }

    // Makes a row the focused and only selected one; scrolls it into view when asked.
    void focus(const QModelIndex& index, bool scroll)
    {
        if (!index.isValid())
            return;
        const bool autoScroll = view->hasAutoScroll();
        view->setAutoScroll(scroll);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->setAutoScroll(autoScroll);
    }

    // The grid's layout changed: the group panel and the customizing list follow.
    void layoutChanged()
    {
        panel->updateGeometry();
        panel->update();
        header->viewport()->update();
        if (customize)
            customize->refresh();
    }

    void renumberGroups()
    {
        for (std::size_t i = 0; i < groupColumns.size(); ++i)
            groupColumns[i]->m_groupIndex = static_cast<int>(i);
    }

    // Moves a column's section before another column's (at the end for null).
    void placeSection(GridColumn* column, GridColumn* before)
    {
        const int from = header->visualIndex(logical(column));
        int to = header->count() - 1;
        if (before) {
            const int target = header->visualIndex(logical(before));
            to = from < target ? target - 1 : target;
        }
        if (from != to)
            header->moveSection(from, to);
    }

    // The width measurer for the grid's font, made again when the font changes.
    const TextWidthMeter& textMeter();

    // The widest cell text of each column, measured in one pass over the rows.
    std::vector<int> widestCells(std::span<GridColumn* const> measured);

    QModelIndex shownIndex(int row) const { return model->index(row, 0); }
};

} // namespace tavrin::grid
