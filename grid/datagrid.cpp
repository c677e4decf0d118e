#include "grid/datagrid_p.h"

#include "grid/celltext.h"
#include "runtime/failure.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::grid
{

// ---- columns

void GridColumn::setFieldName(const std::string& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    m_grid->d->columnChanged(this, false);
}

std::string GridColumn::caption() const
{
    const int field = m_grid->d->boundField(this);
    return field >= 0 ? m_grid->d->table()->field(static_cast<std::size_t>(field)).fieldName : m_fieldName;
}

int GridColumn::width() const
{
    return m_width;
}

void GridColumn::setWidth(int width)
{
    m_width = std::max(width, 0);
    auto& d = *m_grid->d;
    const int section = DataGrid::Private::logical(this);
    if (section >= d.header->count())
        return;
    // A hidden section keeps the size it will show with.
    d.applyingHeader = true;
    const bool hidden = d.header->isSectionHidden(section);
    d.header->setSectionHidden(section, false);
    d.header->resizeSection(section, m_width);
    d.header->setSectionHidden(section, hidden);
    d.applyingHeader = false;
}

int GridColumn::index() const
{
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

    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        const int column = logical - GridModel::kIndicatorColumns;
        if (d->applyingHeader || column < 0 || column >= columnCount())
            return;
        // Dragging an edge stops at the column's minimum width.
        GridColumn* c = d->columns[static_cast<std::size_t>(column)].get();
        if (size > 0 && size < c->m_minWidth) {
            d->applyingHeader = true;
            d->header->resizeSection(logical, c->m_minWidth);
            d->applyingHeader = false;
            size = c->m_minWidth;
        }
        if (size > 0)
            c->m_width = size;
    });
    connect(d->header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
        const int column = logical - GridModel::kIndicatorColumns;
        if (column >= 0 && column < columnCount())
            guarded([&] {
                GridColumn* fitted = this->column(column);
                bestFit(std::span<GridColumn* const>(&fitted, 1));
            });
    });
    connectParts();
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
    connect(window, &CustomizeWindow::closing, this, [this](QPoint pos, int selected) {
        d->customizePos = pos;
        d->customizeSelected = selected;
    });
    connect(window->list(), &CustomizeList::columnDropped, this,
            [this](GridColumn* column) { guarded([&] { dropColumnOnCustomizing(column); }); });
}

DataGrid::~DataGrid()
{
    if (d->customize)
        delete d->customize.data();
    d->observe(nullptr);
}

void DataGrid::setDataSource(DataSource* source)
{
    d->source = source;
    d->observe(d->table());
    d->columnsChanged();
}

DataSource* DataGrid::dataSource() const
{
    return d->source;
}

void DataGrid::clearColumns()
{
    while (!d->columns.empty())
        d->columns.pop_back();
    d->sortKeys.clear();
    d->groupColumns.clear();
    d->columnsChanged();
}

GridColumn* DataGrid::createColumn(ColumnClass columnClass)
{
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
    d->rebuild(false);
}

// ---- sorting, grouping, hiding

void DataGrid::clickHeader(GridColumn* column, bool shift)
{
    if (!column || column->m_groupIndex >= 0)
        return;
    const SortOrder next = column->m_sorted == SortOrder::Up ? SortOrder::Down : SortOrder::Up;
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
    if (wasGrouping)
        d->rebuild(false);
    d->layoutChanged();
}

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

// ---- the column-customizing window

QWidget* DataGrid::customizingWindow() const
{
    return d->customize.data();
}

void DataGrid::columnsCustomizing()
{
    if (d->customize) {
        d->customize->close();
        delete d->customize.data();
    }
    auto* window = new CustomizeWindow(this, d->header->sizeHint().height());
    d->customize = window;
    connectCustomizing(window);
    window->open(d->customizePos, d->customizeSelected);
}

} // namespace tavrin::grid
