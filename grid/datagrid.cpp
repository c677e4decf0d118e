/*
 * Keeps the grid's columns, header, model and customizing window in step, and builds the grid
 * widget from its parts. Column edits go through Private. columnsChanged rebinds every column and
 * columnChanged rebinds one. applyHeaderState then pushes widths and shown state to the header
 * sections, rebuild rebuilds the rows from plan() while keeping a focused row, and layoutChanged
 * repaints the group panel and header and refreshes the customizing list. applyingHeader is raised
 * around every header change the grid makes itself, so the sectionResized handler does not take it
 * for a user's drag. Signals from the header, rows, group panel and customizing window reach the
 * grid's click and drop handlers through guarded.
 */
#include "grid/datagrid_p.h"

#include "runtime/failure.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::grid
{

// ---- the grid's state kept in line with the table, the model, the header and the customizing window

void DataGrid::Private::observe(store::Table* table)
{
    // Observing the same table again returns early, so the observer is never added twice.
    if (observed == table)
        return;
    // The old table is left before the new one is joined; null means observe nothing, which the
    // destructor relies on.
    if (observed)
        observed->removeObserver(this);
    observed = table;
    if (observed)
        observed->addObserver(this);
}

RowPlan DataGrid::Private::plan() const
{
    RowPlan plan;
    // -1 while the table is closed; GridModel::rebuild then builds no rows.
    plan.keyField = tableOpen() ? table()->findField(keyField) : -1;
    // Grouping keys come before sort keys, so rows order by the grouping first. Only
    // SortOrder::Down is descending; Up and None both sort ascending.
    for (const GridColumn* column : groupColumns)
        plan.groups.push_back({column->index(), column->m_sorted == SortOrder::Down});
    for (const GridColumn* column : sortKeys)
        plan.sorts.push_back({column->index(), column->m_sorted == SortOrder::Down});
    return plan;
}

void DataGrid::Private::columnsChanged()
{
    // The model gets the table first, so the field indices in the bound columns refer to it.
    model->setTable(table());
    std::vector<ModelColumn> bound;
    for (const auto& column : columns)
        bound.push_back(modelColumn(column.get()));
    // setColumns resets the model's rows, so rebuild must follow; false because the old groups are
    // gone.
    model->setColumns(std::move(bound));
    applyHeaderState();
    rebuild(false);
    layoutChanged();
}

void DataGrid::Private::columnChanged(GridColumn* column, bool added)
{
    if (added) {
        // Appending inserts one column without resetting the rows.
        model->appendColumn(modelColumn(column));
        // The selected row takes in the new cell too.
        const QModelIndex current = view->currentIndex();
        if (current.isValid())
            view->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else
        model->setColumn(column->index(), modelColumn(column));
    applyHeaderState(column);
    // A new column is neither a sort key nor a grouping column yet, so only a changed binding
    // under sorting or grouping reorders rows; open groups are kept.
    if (!added && (!sortKeys.empty() || !groupColumns.empty()))
        rebuild(true);
    layoutChanged();
}

void DataGrid::Private::applyHeaderState()
{
    // Section 0 is the indicator column, fixed at kIndicatorWidth.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    applyingHeader = true;
    header->resizeSection(0, GridView::kIndicatorWidth);
    applyingHeader = false;
    for (const auto& column : columns)
        applyHeaderState(column.get());
}

void DataGrid::Private::applyHeaderState(const GridColumn* column)
{
    const int section = logical(column);
    // The header may have no section for the column yet; then there is nothing to apply.
    if (section >= header->count())
        return;
    applyingHeader = true;
    // A hidden section keeps the size it will show with.
    header->setSectionHidden(section, false);
    if (header->sectionSize(section) != column->m_width)
        header->resizeSection(section, column->m_width);
    // Shown only when visible and not grouping; a grouping column's section stays hidden at its
    // width.
    header->setSectionHidden(section, !inHeader(column));
    applyingHeader = false;
}

void DataGrid::Private::rebuild(bool keepState)
{
    // Taken before the model resets; indexOfPlace finds the row again by record and depth, else by
    // the clamped row number.
    const GridModel::Place focused = model->placeOf(view->currentIndex());
    model->rebuild(plan(), keepState);
    focus(model->indexOfPlace(focused), true);
}

void DataGrid::Private::focus(const QModelIndex& index, bool scroll)
{
    // With no rows the current index stays as it is.
    if (!index.isValid())
        return;
    // Auto-scroll is switched only for this one call and then restored, so a focus without
    // scrolling leaves the view where it is.
    const bool autoScroll = view->hasAutoScroll();
    view->setAutoScroll(scroll);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->setAutoScroll(autoScroll);
}

void DataGrid::Private::layoutChanged()
{
    panel->updateGeometry();
    panel->update();
    header->viewport()->update();
    if (customize)
        customize->refresh();
}

void DataGrid::Private::renumberGroups()
{
    // A column is in the header only while m_groupIndex is negative, so every grouping column must
    // keep its place here.
    for (std::size_t i = 0; i < groupColumns.size(); ++i)
        groupColumns[i]->m_groupIndex = static_cast<int>(i);
}

void DataGrid::Private::placeSection(GridColumn* column, GridColumn* before)
{
    const int from = header->visualIndex(logical(column));
    int to = header->count() - 1;
    if (before) {
        const int target = header->visualIndex(logical(before));
        // moveSection takes the section out first, so moving right lands one place earlier: from
        // visual 1 before visual 4 gives to = 3; moving left uses the target as is.
        to = from < target ? target - 1 : target;
    }
    if (from != to)
        header->moveSection(from, to);
}

// ---- columns

void GridColumn::setFieldName(const std::string& name)
{
    // An unchanged name returns early, skipping a rebind.
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    m_grid->d->columnChanged(this, false);
}

std::string GridColumn::caption() const
{
    const int field = m_grid->d->boundField(this);
    // Bound: the name as the table has it; unbound: m_fieldName as set.
    return field >= 0 ? m_grid->d->table()->field(static_cast<std::size_t>(field)).fieldName : m_fieldName;
}

int GridColumn::width() const
{
    return m_width;
}

void GridColumn::setWidth(int width)
{
    // Negative widths become 0.
    m_width = std::max(width, 0);
    m_grid->d->applyHeaderState(this);
}

int GridColumn::index() const
{
    // Linear search over the grid's list; -1 when the column is not in it.
    const auto& columns = m_grid->d->columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

// ---- grid

DataGrid::DataGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    d->panel = new GroupPanel(this);
    d->view = new GridView(this);
    d->header = new GridHeader(this);
    // The header is set on the view before the model, so it takes the model's sections.
    d->view->setHeader(d->header);
    d->model = new GridModel(this);
    d->view->setModel(d->model);
    d->header->setMinimumSectionSize(GridView::kIndicatorWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->panel);
    layout->addWidget(d->view, 1);
    setFocusProxy(d->view);

    // A section's logical index minus kIndicatorColumns is the column's index; the indicator
    // section and the grid's own resizes are ignored.
    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        const int column = logical - GridModel::kIndicatorColumns;
        if (d->applyingHeader || column < 0 || column >= columnCount())
            return;
        // Dragging an edge stops at the column's minimum width.
        GridColumn* c = d->columns[static_cast<std::size_t>(column)].get();
        // With a minimum of 20, a drag to 12 snaps the section back to 20 and stores 20.
        if (size > 0 && size < c->m_minWidth) {
            d->applyingHeader = true;
            d->header->resizeSection(logical, c->m_minWidth);
            d->applyingHeader = false;
            size = c->m_minWidth;
        }
        // Size 0 comes with hiding a section, so a hidden column keeps the width it will show
        // with.
        if (size > 0)
            c->m_width = size;
    });
    // A double-click on a section edge best-fits that one column.
    connect(d->header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
        const int column = logical - GridModel::kIndicatorColumns;
        if (column >= 0 && column < columnCount())
            guarded([&] {
                GridColumn* fitted = this->column(column);
                bestFit(std::span<GridColumn* const>(&fitted, 1));
            });
    });
    connectParts();
    // Sizes the indicator section and any columns already present.
    d->applyHeaderState();
}

void DataGrid::connectParts()
{
    connect(d->header, &GridHeader::columnClicked, this,
            [this](GridColumn* column, bool shift) { guarded([&] { clickHeader(column, shift); }); });
    connect(d->header, &GridHeader::columnDropped, this,
            [this](GridColumn* column, int position) { guarded([&] { dropColumnOnHeader(column, position); }); });
    connect(d->header, &GridHeader::columnDraggedOff, this,
            [this](GridColumn* column) { guarded([&] { dropColumnOnCustomizing(column); }); });
    connect(d->view, &GridView::columnDraggedOff, this,
            [this](GridColumn* column) { guarded([&] { dropColumnOnCustomizing(column); }); });
    connect(d->view, &GridView::deleteRequested, this, [this] { guarded([&] { deleteFocusedRecord(); }); });
    connect(d->panel, &GroupPanel::buttonClicked, this,
            [this](GridColumn* column) { guarded([&] { clickGroupButton(column); }); });
    connect(d->panel, &GroupPanel::columnDropped, this,
            [this](GridColumn* column, int position) { guarded([&] { dropColumnOnGroupPanel(column, position); }); });
}

void DataGrid::connectCustomizing(CustomizeWindow* window)
{
    // Position and selection are kept for the next window columnsCustomizing opens.
    connect(window, &CustomizeWindow::closing, this, [this](QPoint pos, int selected) {
        d->customizePos = pos;
        d->customizeSelected = selected;
    });
    connect(window->list(), &CustomizeList::columnDropped, this,
            [this](GridColumn* column) { guarded([&] { dropColumnOnCustomizing(column); }); });
}

DataGrid::~DataGrid()
{
    // The window is deleted here; the QPointer is null if it is already gone.
    if (d->customize)
        delete d->customize.data();
    // The table stops calling back into the grid being destroyed.
    d->observe(nullptr);
}

void DataGrid::setDataSource(DataSource* source)
{
    d->source = source;
    // The new table is observed before the columns rebind to it.
    d->observe(d->table());
    d->columnsChanged();
}

DataSource* DataGrid::dataSource() const
{
    return d->source;
}

void DataGrid::clearColumns()
{
    // Columns are freed last first.
    while (!d->columns.empty())
        d->columns.pop_back();
    // These lists hold raw pointers to the freed columns, so they are emptied too.
    d->sortKeys.clear();
    d->groupColumns.clear();
    d->columnsChanged();
}

GridColumn* DataGrid::createColumn(ColumnClass columnClass)
{
    // GridColumn's constructor is private to DataGrid, so it is built with new rather than
    // make_unique.
    d->columns.push_back(std::unique_ptr<GridColumn>(new GridColumn(this, columnClass)));
    GridColumn* column = d->columns.back().get();
    d->columnChanged(column, true);
    // A new column is the rightmost, whatever order the others were moved into.
    d->placeSection(column, nullptr);
    return column;
}

int DataGrid::columnCount() const
{
    return static_cast<int>(d->columns.size());
}

GridColumn* DataGrid::column(int index) const
{
    // at throws std::out_of_range for a bad index.
    return d->columns.at(static_cast<std::size_t>(index)).get();
}

const std::string& DataGrid::keyField() const
{
    return d->keyField;
}

void DataGrid::setKeyField(const std::string& name)
{
    if (name == d->keyField)
        return;
    d->keyField = name;
    // Another key field reloads every row; open groups are not kept.
    d->rebuild(false);
}

// ---- the column-customizing window

QWidget* DataGrid::customizingWindow() const
{
    return d->customize.data();
}

void DataGrid::columnsCustomizing()
{
    // An open window is closed and deleted before a new one replaces it.
    if (d->customize) {
        d->customize->close();
        delete d->customize.data();
    }
    // Items are as high as the header's size hint.
    auto* window = new CustomizeWindow(this, d->header->sizeHint().height());
    d->customize = window;
    connectCustomizing(window);
    // The remembered position is empty the first time.
    window->open(d->customizePos, d->customizeSelected);
}

} // namespace tavrin::grid
