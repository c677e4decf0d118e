#include "grid/gridview.h"

#include "grid/celltext.h"
#include "grid/datagrid.h"
#include "grid/gridmodel.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>

namespace tavrin::grid
{

namespace
{

QStyleOptionHeader::SortIndicator indicatorFor(SortOrder order)
{
    // Qt's SortDown is the marker of an ascending sort.
    switch (order) {
    case SortOrder::Up:
        return QStyleOptionHeader::SortDown;
    case SortOrder::Down:
        return QStyleOptionHeader::SortUp;
    case SortOrder::None:
        break;
    }
    return QStyleOptionHeader::None;
}

// Every cell is as tall as a cell with text, so that the rows keep one height whichever columns are in view
// (a group row has text in its first cell only).
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        text.features |= QStyleOptionViewItem::HasDisplay;
        text.text = QStringLiteral("0");
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        size.setHeight(
            std::max(size.height(), style->sizeFromContents(QStyle::CT_ItemViewItem, &text, {}, widget).height()));
        return size;
    }
};

bool acceptColumnDrag(const DataGrid* grid, QDropEvent* event, ColumnDrag& drag)
{
    if (!readColumnMime(event->mimeData(), grid, drag) || drag.column < 0 || drag.column >= grid->columnCount())
        return false;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

// Notes an Escape pressed while a drag runs.
class EscapeWatch : public QObject
{
public:
    bool pressed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            pressed = true;
        return false;
    }
};

} // namespace

DragEnd startColumnDrag(DataGrid* grid, QWidget* source, const ColumnDrag& columnDrag, const QPixmap& image)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(makeColumnMime(grid, columnDrag));
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    // A cancelled drag and one let go where nothing takes it end alike; the watch tells them apart. It goes
    // in once the drag runs, so that it sees Escape before the drag swallows it.
    EscapeWatch watch;
    QTimer::singleShot(0, &watch, [&watch] { QCoreApplication::instance()->installEventFilter(&watch); });
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    return {action, watch.pressed};
}

// ---- header row

GridHeader::GridHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal), m_grid(grid)
{
    // Moving is ours: one drag for moving, grouping and hiding.
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAcceptDrops(true);
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const int column = logicalIndex - GridModel::kIndicatorColumns;
    option->sortIndicator = column >= 0 && column < m_grid->columnCount()
                                ? indicatorFor(m_grid->column(column)->sorted())
                                : QStyleOptionHeader::None;
    option->text = shownCaption(logicalIndex);
}

int GridHeader::labelMargin() const
{
    return style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
}

int GridHeader::markerRoom() const
{
    constexpr int kGap = 2;
    constexpr int kWide = 1000;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, kWide, height() > 0 ? height() : sizeHint().height());
    option.sortIndicator = QStyleOptionHeader::SortDown;
    return kWide - style()->subElementRect(QStyle::SE_HeaderArrow, &option, this).left() + kGap;
}

int GridHeader::fitWidth(const QString& caption) const
{
    return labelMargin() + fontMetrics().horizontalAdvance(caption) + markerRoom();
}

QString GridHeader::shownCaption(int logicalIndex) const
{
    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int column = logicalIndex - GridModel::kIndicatorColumns;
    if (column < 0 || column >= m_grid->columnCount() || m_grid->column(column)->sorted() == SortOrder::None)
        return caption;
    const int room = sectionSize(logicalIndex) - labelMargin() - markerRoom();
    // Measured as best fit measures it, so that a best-fit caption shows whole.
    if (fontMetrics().horizontalAdvance(caption) <= room)
        return caption;
    return fontMetrics().elidedText(caption, Qt::ElideRight, std::max(room, 0));
}

void GridHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // The indicator's section stays at the left edge, as its column does.
    if (offset() == 0 || isSectionHidden(0))
        return;
    QPainter painter(viewport());
    paintSection(&painter, QRect(0, 0, sectionSize(0), viewport()->height()), 0);
}

bool GridHeader::onHandle(int x) const
{
    const int visual = visualIndexAt(x);
    if (visual < 0)
        return false;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int logical = logicalIndex(visual);
    const int left = sectionViewportPosition(logical);
    if (x > left + sectionSize(logical) - grip)
        return logical >= GridModel::kIndicatorColumns;
    if (x < left + grip) {
        for (int v = visual - 1; v >= 0; --v)
            if (!isSectionHidden(logicalIndex(v)))
                return logicalIndex(v) >= GridModel::kIndicatorColumns;
    }
    return false;
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !onHandle(pos.x())) {
        const int logical = logicalIndexAt(pos);
        if (logical >= GridModel::kIndicatorColumns) {
            m_pressed = logical;
            m_pressPos = pos;
        }
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed < 0) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int logical = m_pressed;
        m_pressed = -1;
        const QPixmap image =
            viewport()->grab(QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()));
        guarded([&] {
            const int column = logical - GridModel::kIndicatorColumns;
            const DragEnd end = startColumnDrag(m_grid, this, {column, DragOrigin::Header}, image);
            headerDragEnded(m_grid->column(column), end, QCursor::pos());
        });
    }
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed < 0) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    const int logical = m_pressed;
    m_pressed = -1;
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(pos) && logicalIndexAt(pos) == logical) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        guarded([&] { m_grid->clickHeader(m_grid->column(logical - GridModel::kIndicatorColumns), shift); });
    }
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on an edge best-fits (sectionHandleDoubleClicked); on a caption it is one more click.
    if (event->button() == Qt::LeftButton && !onHandle(event->position().toPoint().x())) {
        mousePressEvent(event);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

int GridHeader::dropPosition(int x, const GridColumn* moving) const
{
    int position = 0;
    for (const GridColumn* column : m_grid->headerColumns()) {
        if (column == moving)
            continue;
        const int logical = column->index() + GridModel::kIndicatorColumns;
        if (sectionViewportPosition(logical) + sectionSize(logical) / 2 < x)
            ++position;
    }
    return position;
}

void GridHeader::headerDragEnded(GridColumn* column, const DragEnd& end, const QPoint& globalPos)
{
    // A drop that a target took is done; Escape changes nothing.
    if (end.action != Qt::IgnoreAction || end.cancelled)
        return;
    // Scroll bars, the menu, the status bar and other programs take no column, yet a header let go there has
    // left the header row all the same.
    const int top = mapToGlobal(QPoint(0, 0)).y();
    if (globalPos.y() >= top && globalPos.y() < top + height())
        return;
    m_grid->dropColumnOnCustomizing(column);
}

void GridHeader::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void GridHeader::dragMoveEvent(QDragMoveEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag))
        event->ignore();
}

void GridHeader::dropEvent(QDropEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag)) {
        event->ignore();
        return;
    }
    GridColumn* column = m_grid->column(drag.column);
    const int position = dropPosition(event->position().toPoint().x(), column);
    guarded([&] { m_grid->dropColumnOnHeader(column, position); });
}

// ---- rows

GridView::GridView(DataGrid* grid) : QTreeView(grid), m_grid(grid)
{
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // The model owns which groups are open; the view sees a flat list.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setItemDelegate(new RowDelegate(this));
}

GridModel* GridView::gridModel() const
{
    return static_cast<GridModel*>(model());
}

int GridView::depth(const QModelIndex& index) const
{
    return gridModel()->depth(index);
}

QRect GridView::glyphRect(const QModelIndex& index) const
{
    const QRect cell = visualRect(index.siblingAtColumn(0));
    // Group rows do not scroll sideways: their glyph and text stay in view.
    const int x = kIndicatorWidth + depth(index) * kLevelIndent + 3;
    constexpr int kGlyph = 9;
    return QRect(x, cell.top() + (cell.height() - kGlyph) / 2, kGlyph, kGlyph);
}

void GridView::drawIndicator(QPainter* painter, const QRect& rowRect, const QModelIndex& index) const
{
    // The indicator column stays at the left edge however far the rows are scrolled sideways.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QRect cell(0, rowRect.top(), kIndicatorWidth, rowRect.height());
    painter->fillRect(cell, selected ? palette().highlight() : palette().base());
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    painter->restore();
    if (currentIndex().row() != index.row())
        return;
    const int x = 0;
    const int cy = rowRect.center().y();
    const QPoint arrow[3] = {QPoint(x + 3, cy - 4), QPoint(x + 7, cy), QPoint(x + 3, cy + 4)};
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::Text));
    painter->drawPolygon(arrow, 3);
    painter->restore();
}

void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (gridModel()->isGroup(index)) {
        // A group row spans the whole row: glyph, then "Caption : value".
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->fillRect(row, selected ? palette().highlight() : palette().button());
        const QRect glyph = glyphRect(index);
        painter->save();
        painter->setPen(palette().color(QPalette::Dark));
        painter->setBrush(palette().base());
        painter->drawRect(glyph.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::Text));
        const int cy = glyph.center().y();
        painter->drawLine(glyph.left() + 2, cy, glyph.right() - 2, cy);
        if (!gridModel()->isExpanded(index))
            painter->drawLine(glyph.center().x(), glyph.top() + 2, glyph.center().x(), glyph.bottom() - 2);
        painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        const QRect text(glyph.right() + 5, row.top(), row.right() - glyph.right() - 5, row.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, gridModel()->groupText(index));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        painter->restore();
        drawIndicator(painter, row, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (header()->isSectionHidden(logical))
            continue;
        const int right = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
        painter->drawLine(right, row.top(), right, row.bottom());
    }
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
    drawIndicator(painter, row, index);
}

void GridView::doItemsLayout()
{
    ++layoutCount;
    QTreeView::doItemsLayout();
}

void GridView::paintEvent(QPaintEvent* event)
{
    ++paintCount;
    QTreeView::paintEvent(event);
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Scrolling moves the painted pixels, but group rows and the indicator do not scroll sideways.
    if (dx != 0) {
        viewport()->update();
        header()->viewport()->update();
    }
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        guarded([&] { m_grid->deleteFocusedRecord(); });
        return;
    }
    // Right or + opens the focused group row, Left or - closes it.
    const QModelIndex current = currentIndex();
    if (gridModel()->isGroup(current) && event->modifiers() == Qt::NoModifier) {
        const int key = event->key();
        if (key == Qt::Key_Right || key == Qt::Key_Plus || key == Qt::Key_Left || key == Qt::Key_Minus) {
            gridModel()->setExpanded(current, key == Qt::Key_Right || key == Qt::Key_Plus);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && gridModel()->isGroup(index) && glyphRect(index).contains(pos)) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        gridModel()->setExpanded(index, !gridModel()->isExpanded(index));
        return;
    }
    QTreeView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && gridModel()->isGroup(index)) {
        gridModel()->setExpanded(index, !gridModel()->isExpanded(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex& index, const QEvent*) const
{
    // Exactly one row is selected, the focused one: a click off the rows or a Ctrl+click changes nothing else.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void GridView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void GridView::dragMoveEvent(QDragMoveEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag) || drag.origin != DragOrigin::Header || !m_grid->customizingWindow())
        event->ignore();
}

void GridView::dropEvent(QDropEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag) || drag.origin != DragOrigin::Header) {
        event->ignore();
        return;
    }
    guarded([&] { m_grid->dropColumnOnCustomizing(m_grid->column(drag.column)); });
}

// ---- group panel

namespace
{
constexpr int kPanelMargin = 6;
constexpr int kButtonGap = 4;
constexpr int kMarkerSpace = 18;
} // namespace

GroupPanel::GroupPanel(DataGrid* grid) : QWidget(grid), m_grid(grid)
{
    setAcceptDrops(true);
    setAutoFillBackground(false);
}

int GroupPanel::buttonHeight() const
{
    return fontMetrics().height() + 8;
}

QSize GroupPanel::sizeHint() const
{
    return QSize(200, buttonHeight() + 2 * kPanelMargin);
}

QRect GroupPanel::buttonRect(int position) const
{
    const auto columns = m_grid->groupingColumns();
    int x = kPanelMargin;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const int width = fontMetrics().horizontalAdvance(displayString(columns[i]->caption())) + 12 + kMarkerSpace;
        if (i == position)
            return QRect(x, kPanelMargin, width, buttonHeight());
        x += width + kButtonGap;
    }
    return {};
}

int GroupPanel::buttonAt(const QPoint& pos) const
{
    const int count = static_cast<int>(m_grid->groupingColumns().size());
    for (int i = 0; i < count; ++i)
        if (buttonRect(i).contains(pos))
            return i;
    return -1;
}

int GroupPanel::dropPosition(int x) const
{
    const int count = static_cast<int>(m_grid->groupingColumns().size());
    int position = 0;
    for (int i = 0; i < count; ++i)
        if (buttonRect(i).center().x() < x)
            position = i + 1;
    return position;
}

void GroupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const auto columns = m_grid->groupingColumns();
    if (columns.empty()) {
        painter.setPen(palette().color(QPalette::Button));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, kHint);
        return;
    }
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = buttonRect(i);
        option.text = displayString(columns[i]->caption());
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.sortIndicator = indicatorFor(columns[i]->sorted());
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.state |= QStyle::State_Raised | QStyle::State_Enabled;
        option.palette = QApplication::palette("QHeaderView");
        if (i == m_pressed)
            option.state |= QStyle::State_Sunken;
        // The section, then its caption and marker: drawn in parts so the caption keeps the header's colours.
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        painter.setPen(option.palette.color(QPalette::ButtonText));
        painter.drawText(option.rect.adjusted(6, 0, -kMarkerSpace, 0), Qt::AlignLeft | Qt::AlignVCenter, option.text);
        if (option.sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader arrow = option;
            arrow.rect = QRect(option.rect.right() - kMarkerSpace + 2, option.rect.top(), kMarkerSpace - 6,
                               option.rect.height());
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, &painter, this);
        }
    }
}

void GroupPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = buttonAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
        update();
    }
}

void GroupPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton) ||
        (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int position = m_pressed;
    m_pressed = -1;
    update();
    const auto columns = m_grid->groupingColumns();
    if (position >= static_cast<int>(columns.size()))
        return;
    const QPixmap image = grab(buttonRect(position));
    guarded([&] { startColumnDrag(m_grid, this, {columns[position]->index(), DragOrigin::GroupPanel}, image); });
}

void GroupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = m_pressed;
    m_pressed = -1;
    update();
    if (position < 0 || event->button() != Qt::LeftButton || buttonAt(event->position().toPoint()) != position)
        return;
    const auto columns = m_grid->groupingColumns();
    guarded([&] { m_grid->clickGroupButton(columns[position]); });
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void GroupPanel::dragMoveEvent(QDragMoveEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag))
        event->ignore();
}

void GroupPanel::dropEvent(QDropEvent* event)
{
    ColumnDrag drag;
    if (!acceptColumnDrag(m_grid, event, drag)) {
        event->ignore();
        return;
    }
    const int position = dropPosition(event->position().toPoint().x());
    guarded([&] { m_grid->dropColumnOnGroupPanel(m_grid->column(drag.column), position); });
}

} // namespace tavrin::grid
