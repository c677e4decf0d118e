#include "grid/datagrid.h"

#include "grid/celltext.h"
#include "grid/customizewindow.h"
#include "grid/gridmodel.h"
#include "grid/gridview.h"
#include "grid/textwidth.h"
#include "grid/widestcells.h"
#include "runtime/formatsettings.h"

#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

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

    const TextWidthMeter& textMeter()
    {
        if (!meter || meterFont != q->font()) {
            meterFont = q->font();
            meter = std::make_unique<TextWidthMeter>(meterFont);
        }
        return *meter;
    }

    // The widest cell text of each column, measured in one pass over the rows.
    std::vector<int> widestCells(std::span<GridColumn* const> measured);

    QModelIndex shownIndex(int row) const { return model->index(row, 0); }
};

// ---- best fit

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
            guarded([&] { bestFit(this->column(column)); });
    });
    d->applyHeaderState();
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

void DataGrid::bestFit(GridColumn* column)
{
    if (column)
        bestFit(std::span<GridColumn* const>(&column, 1));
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

// ---- rows

int DataGrid::rowCount() const
{
    return d->model->rowCount();
}

bool DataGrid::isGroupRow(int row) const
{
    return d->model->isGroup(d->shownIndex(row));
}

QString DataGrid::cellText(int row, int column) const
{
    const QModelIndex index = d->shownIndex(row);
    if (!index.isValid() || d->model->isGroup(index) || column < 0 || column >= columnCount())
        return {};
    return d->model->cellText(d->model->slotOf(index), column);
}

QString DataGrid::groupRowText(int row) const
{
    const QModelIndex index = d->shownIndex(row);
    return d->model->isGroup(index) ? d->model->groupText(index) : QString();
}

bool DataGrid::isRowExpanded(int row) const
{
    const QModelIndex index = d->shownIndex(row);
    return d->model->isExpanded(index);
}

void DataGrid::setRowExpanded(int row, bool expanded)
{
    const QModelIndex index = d->shownIndex(row);
    d->model->setExpanded(index, expanded);
}

int DataGrid::focusedRow() const
{
    const QModelIndex current = d->view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setFocusedRow(int row)
{
    const QModelIndex index = d->shownIndex(row);
    if (index.isValid())
        d->view->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int DataGrid::topRow() const
{
    d->view->layoutNow();
    const QModelIndex top = d->view->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void DataGrid::deleteFocusedRecord()
{
    const QModelIndex index = d->view->currentIndex();
    store::Table* table = d->table();
    if (!index.isValid() || d->model->isGroup(index) || !table || table->state() != store::TableState::Browse ||
        table->recordCount() == 0)
        return;
    const std::size_t slot = d->model->slotOf(index);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() != QMessageBox::Ok || !table->isLive(slot))
        return;
    table->deleteRecord(slot);
}

void DataGrid::deleteRecordAt(int row)
{
    const QModelIndex index = d->shownIndex(row);
    store::Table* table = d->table();
    if (!index.isValid() || d->model->isGroup(index) || !table || table->state() != store::TableState::Browse)
        return;
    table->deleteRecord(d->model->slotOf(index));
}

// ---- expand / collapse all

void DataGrid::fullExpand()
{
    if (d->model->rowCount() == 0)
        return;
    GridView* view = d->view;
    GridModel* model = d->model;
    view->layoutNow();
    const GridModel::Place top = model->placeOf(view->indexAt(QPoint(1, 1)));
    const GridModel::Place focused = model->placeOf(view->currentIndex());
    view->setUpdatesEnabled(false);
    // One reset: the view lays the rows out once, on the next pass.
    if (model->groupLevels() > 0)
        model->setAllExpanded(true);
    view->layoutNow();
    d->focus(model->indexOfPlace(focused), false);
    const QModelIndex topIndex = model->indexOfPlace(top);
    if (topIndex.isValid())
        view->scrollTo(topIndex, QAbstractItemView::PositionAtTop);
    view->setUpdatesEnabled(true);
}

void DataGrid::fullCollapse()
{
    if (d->model->rowCount() == 0)
        return;
    GridView* view = d->view;
    GridModel* model = d->model;
    // A focused row inside a group ends on the top-level group that holds it.
    const GridModel::Place focused = model->placeOf(view->currentIndex());
    view->setUpdatesEnabled(false);
    if (model->groupLevels() > 0)
        model->setAllExpanded(false);
    view->layoutNow();
    d->focus(model->indexOfPlace(focused), false);
    view->verticalScrollBar()->setValue(0);
    view->setUpdatesEnabled(true);
}

// ---- counters and parts

int DataGrid::layoutCount() const
{
    return d->view->layoutCount;
}
int DataGrid::paintCount() const
{
    return d->view->paintCount;
}
void DataGrid::resetCounters()
{
    d->view->layoutCount = 0;
    d->view->paintCount = 0;
}

GridView* DataGrid::view() const
{
    return d->view;
}
GridHeader* DataGrid::header() const
{
    return d->header;
}
GroupPanel* DataGrid::groupPanel() const
{
    return d->panel;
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
    auto* window = new CustomizeWindow(this);
    d->customize = window;
    QObject::connect(window, &CustomizeWindow::closing, this, [this](QPoint pos, int selected) {
        d->customizePos = pos;
        d->customizeSelected = selected;
    });
    window->open(d->customizePos, d->customizeSelected);
}

} // namespace tavrin::grid
