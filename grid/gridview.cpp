/*
 * Draws and handles input for the grid's three parts: the header row, the rows of a GridModel and
 * the group panel above them. GridView gives every row one height, measured from the first row,
 * and its vertical bar counts rows rather than pixels. It places its header in the viewport's top
 * margin, and the header's offset follows the horizontal bar. Model column 0 is the indicator,
 * drawn pinned at the left edge; group rows' glyph and text stay pinned too. Column drags from the
 * header or the group panel carry their column in mime data and run in startColumnDrag; a drop on
 * the header or the panel emits columnDropped with an insertion index, while a header drag dropped
 * on the rows or let go off the header row emits columnDraggedOff.
 */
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
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStyleOptionHeader>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace tavrin::grid
{

namespace
{

// Maps a column's sort order to the header marker to draw; None, and any value outside the three
// cases, falls to the end of the switch and draws no marker.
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
    // Takes the larger of the delegate's own height and the height the style gives the same cell
    // holding the text "0", so an empty cell is measured as tall as one with a line of text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        // HasDisplay is forced on because a cell with no text would otherwise be measured without
        // a text line.
        text.features |= QStyleOptionViewItem::HasDisplay;
        text.text = QStringLiteral("0");
        const QWidget* widget = option.widget;
        // An option without a widget is measured with the application's style.
        QStyle* style = widget ? widget->style() : QApplication::style();
        size.setHeight(
            std::max(size.height(), style->sizeFromContents(QStyle::CT_ItemViewItem, &text, {}, widget).height()));
        return size;
    }
};

// One acceptance rule for drags onto the header, the rows and the group panel: the mime data must
// read as a column drag for this grid and name a column in 0..columnCount()-1. On success `drag`
// holds what was read and the event is accepted as a move; on failure the caller ignores the
// event.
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
    // Set by the filter during the drag and read once the drag has ended.
    bool pressed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            pressed = true;
        // The filter only watches, so the key still reaches the drag.
        return false;
    }
};

} // namespace

// Runs a column drag to its end inside exec and reports how it ended. The drag is parented to
// `source`, and the image, when there is one, is held by its centre.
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
    // The watch is the timer's context, so a drag that ends before the timer fires never installs
    // it; Qt drops a destroyed filter object from the application's filters, so nothing is left
    // installed after this call.
    QTimer::singleShot(0, &watch, [&watch] { QCoreApplication::instance()->installEventFilter(&watch); });
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    // IgnoreAction with pressed false means let go where no target took the column; with pressed
    // true, Escape ended it.
    return {action, watch.pressed};
}

// ---- header row

GridHeader::GridHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal), m_grid(grid)
{
    // Moving is ours: one drag for moving, grouping and hiding.
    setSectionsMovable(false);
    // Clicks are reported by mouseReleaseEvent as columnClicked, not by QHeaderView's own click
    // handling.
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Column drags may land here to move a column; see dropEvent.
    setAcceptDrops(true);
}

// Logical section 0 is the indicator: it and any section beyond the grid's columns get no sort
// marker. The text is replaced by shownCaption, so a sorted caption is cut short before the marker
// rather than drawn under it.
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

// How many pixels the sort marker takes at a section's right: the style lays out a 1000-pixel
// section with a marker, and the marker's distance from the right end plus a 2-pixel gap is the
// room. An arrow whose left edge the style puts at 980 gives 1000 - 980 + 2 = 22.
int GridHeader::markerRoom() const
{
    constexpr int kGap = 2;
    constexpr int kWide = 1000;
    QStyleOptionHeader option;
    initStyleOption(&option);
    // Before the header has been laid out its height is 0, so the size hint's height is used
    // instead.
    option.rect = QRect(0, 0, kWide, height() > 0 ? height() : sizeHint().height());
    option.sortIndicator = QStyleOptionHeader::SortDown;
    return kWide - style()->subElementRect(QStyle::SE_HeaderArrow, &option, this).left() + kGap;
}

// The width a section needs to show this caption whole with room for a marker; shownCaption
// subtracts the same two amounts, so a section sized to this never elides its caption.
int GridHeader::fitWidth(const QString& caption) const
{
    return labelMargin() + fontMetrics().horizontalAdvance(caption) + markerRoom();
}

// Only a sorted column's caption is shortened here, since only it reserves room for the marker;
// other captions are returned as the model gives them.
QString GridHeader::shownCaption(int logicalIndex) const
{
    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int column = logicalIndex - GridModel::kIndicatorColumns;
    if (column < 0 || column >= m_grid->columnCount() || m_grid->column(column)->sorted() == SortOrder::None)
        return caption;
    // A 100-pixel section with a 4-pixel margin and 22 pixels of marker room leaves the caption 74
    // pixels; a negative room elides to width 0.
    const int room = sectionSize(logicalIndex) - labelMargin() - markerRoom();
    // Measured as best fit measures it, so that a best-fit caption shows whole.
    if (fontMetrics().horizontalAdvance(caption) <= room)
        return caption;
    return fontMetrics().elidedText(caption, Qt::ElideRight, std::max(room, 0));
}

// When the sections are scrolled sideways the base class draws the indicator section shifted left,
// so it is painted again at x 0 over whatever scrolled beneath it.
void GridHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // The indicator's section stays at the left edge, as its column does.
    if (offset() == 0 || isSectionHidden(0))
        return;
    QPainter painter(viewport());
    paintSection(&painter, QRect(0, 0, sectionSize(0), viewport()->height()), 0);
}

// Whether x lies on a resize grip of a grid column. A grip at a section's right edge belongs to
// that section, one at its left edge to the nearest visible section before it. The indicator's
// edge, and a left edge with no visible section before it, do not count, so a press there never
// reaches QHeaderView and the indicator cannot be resized by dragging.
bool GridHeader::onHandle(int x) const
{
    const int visual = visualIndexAt(x);
    if (visual < 0)
        return false;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int logical = logicalIndex(visual);
    const int left = sectionViewportPosition(logical);
    // With a 4-pixel grip, a section starting at 100 and 80 wide takes every x above 176 as its
    // right grip.
    if (x > left + sectionSize(logical) - grip)
        return logical >= GridModel::kIndicatorColumns;
    if (x < left + grip) {
        for (int v = visual - 1; v >= 0; --v)
            if (!isSectionHidden(logicalIndex(v)))
                return logicalIndex(v) >= GridModel::kIndicatorColumns;
    }
    return false;
}

// A left press away from a grip only records which grid column it hit and where; the base class
// never sees it, so QHeaderView neither selects nor moves sections. The move and release handlers
// decide whether it becomes a drag or a click. Presses on a grip, and other buttons, go to the
// base class for resizing.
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
    // Without a recorded press the move belongs to the base class, such as a resize in progress.
    if (m_pressed < 0) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int logical = m_pressed;
        // The press is cleared before the drag runs, so the release that ends it is not also taken
        // as a click.
        m_pressed = -1;
        // The section's picture is grabbed before the drag starts and follows the cursor.
        const QPixmap image =
            viewport()->grab(QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()));
        guarded([&] {
            const int column = logical - GridModel::kIndicatorColumns;
            const DragEnd end = startColumnDrag(m_grid, this, {column, DragOrigin::Header}, image);
            // QCursor::pos is read after exec returns, giving where the drag was let go.
            headerDragEnded(m_grid->column(column), end, QCursor::pos());
        });
    }
}

// A recorded press becomes columnClicked only when released inside the header over the same
// section, with the Shift state passed along; the press is cleared in every case.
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
        emit columnClicked(m_grid->column(logical - GridModel::kIndicatorColumns), shift);
    }
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on an edge best-fits (sectionHandleDoubleClicked); on a caption it is one more click.
    if (event->button() == Qt::LeftButton && !onHandle(event->position().toPoint().x())) {
        // A double click arrives between the second press and its release, so recording it as a
        // press makes that release a second columnClicked.
        mousePressEvent(event);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// The insertion index among the header's columns without the moved one: each other column whose
// middle lies left of x moves the drop one place right. With the others' middles at 50, 150 and
// 250, x 160 gives 2.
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

// Emits columnDraggedOff only when no target took the drop, Escape was not pressed and the release
// point lies outside the header's vertical span.
void GridHeader::headerDragEnded(GridColumn* column, const DragEnd& end, const QPoint& globalPos)
{
    // A drop that a target took is done; Escape changes nothing.
    if (end.action != Qt::IgnoreAction || end.cancelled)
        return;
    // Scroll bars, the menu, the status bar and other programs take no column, yet a header let go there has
    // left the header row all the same.
    const int top = mapToGlobal(QPoint(0, 0)).y();
    // Only height is checked: a release level with the header, even beyond its ends, keeps the
    // column.
    if (globalPos.y() >= top && globalPos.y() < top + height())
        return;
    emit columnDraggedOff(column);
}

void GridHeader::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter uses the move rule; an enter left unaccepted gets no further moves or drop.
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
    // The index is computed as if the dragged column were already out of the row.
    const int position = dropPosition(event->position().toPoint().x(), column);
    emit columnDropped(column, position);
}

// ---- rows

GridView::GridView(DataGrid* grid) : QAbstractItemView(grid), m_grid(grid)
{
    // Whole rows, without editing; selectionCommand keeps the selection to the focused row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row at a time up and down, as the user's keys and wheel move; pixels sideways.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are not dragged themselves, but a header drag may end on them, and drag events arrive
    // at the viewport, so it accepts drops too.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The delegate makes every cell at least one text line tall, which measureRowHeight relies on.
    setItemDelegate(new RowDelegate(this));
}

// The header is a child of the view itself, not of the viewport, and updateGeometries places it in
// the viewport's top margin. It shares the model so its sections follow the columns.
void GridView::setHeader(QHeaderView* header)
{
    m_header = header;
    header->setParent(this);
    if (model())
        header->setModel(model());
    // Resizes and moves come in bursts; columnsChanged folds each burst into one update.
    connect(header, &QHeaderView::sectionResized, this, &GridView::columnsChanged);
    connect(header, &QHeaderView::sectionMoved, this, &GridView::columnsChanged);
    connect(header, &QHeaderView::sectionCountChanged, this, [this](int oldCount, int newCount) {
        // When the first sections appear the row height can be measured over them, so a layout is
        // scheduled.
        if (oldCount == 0 && newCount > 0)
            scheduleDelayedItemsLayout();
        columnsChanged();
    });
    // A change in the header's size moves the viewport margin and the header's rectangle.
    connect(header, &QHeaderView::geometriesChanged, this, &GridView::updateGeometries);
    updateGeometries();
}

void GridView::setModel(QAbstractItemModel* model)
{
    if (m_header)
        m_header->setModel(model);
    // One connection to the model in use: none left on a model given up, none doubled by setting the same again.
    if (QAbstractItemModel* previous = this->model())
        disconnect(previous, &QAbstractItemModel::rowsRemoved, this, &GridView::scheduleDelayedItemsLayout);
    QAbstractItemView::setModel(model);
    // A removal schedules a layout, as rowsInserted does for insertions, so the scroll range and
    // row height follow the new row count.
    if (model)
        connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::scheduleDelayedItemsLayout);
}

void GridView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    if (m_header)
        m_header->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
}

GridModel* GridView::gridModel() const
{
    // Every model this view is given is taken to be a GridModel; nothing checks the cast.
    return static_cast<GridModel*>(model());
}

int GridView::depth(const QModelIndex& index) const
{
    return gridModel()->depth(index);
}

int GridView::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

// The vertical bar counts rows: with the bar at 10 and 20-pixel rows, row 12 starts at y 40, and
// rows above the top get negative y.
int GridView::rowTop(int row) const
{
    return (row - verticalScrollBar()->value()) * m_rowHeight;
}

int GridView::rowAt(int y) const
{
    if (m_rowHeight <= 0)
        return -1;
    // Rounded down above the top row too: a point just above the view lies on the row above it.
    const int rows = y < 0 ? (y - m_rowHeight + 1) / m_rowHeight : y / m_rowHeight;
    const int row = verticalScrollBar()->value() + rows;
    // Outside 0..rowCount()-1 there is no row.
    return row >= 0 && row < rowCount() ? row : -1;
}

// A pending layout runs first so the row height is current. The height is rows times the row
// height plus the header, summed in 64 bits and capped at QWIDGETSIZE_MAX, since many rows could
// overflow an int; the width is the header's full length.
QSize GridView::viewportSizeHint() const
{
    const_cast<GridView*>(this)->executeDelayedItemsLayout();
    if (!m_header || rowCount() == 0 || m_rowHeight <= 0)
        return QAbstractItemView::viewportSizeHint();
    // The header stands in the viewport's top margin, which the scroll area's size hint does not count.
    const qint64 height = qint64{rowCount()} * m_rowHeight + (m_header->isHidden() ? 0 : m_header->height());
    return {m_header->length(), static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX))};
}

// Rows that fit whole in the viewport, at least 1 when there are rows, so paging and the scroll
// range always move; before a row height is known, every row. A 95-pixel viewport with 20-pixel
// rows holds 4.
int GridView::rowsPerPage() const
{
    const int rows = m_rowHeight > 0 ? viewport()->height() / m_rowHeight : rowCount();
    return rowCount() > 0 ? std::max(rows, 1) : rows;
}

// The option's width of -1 leaves the delegate unconstrained, and hidden sections are skipped.
// With no header sections the model's columns are walked in order. Returns -1 when no cell of row
// 0 is measured; callers measure only while rows exist.
int GridView::measureRowHeight() const
{
    // The tallest cell of the first row, from the first column in view onwards.
    const int count = m_header->count();
    // visualIndexAt gives -1 when no section lies at x 0, and measuring then starts at the first
    // column; while the view is hidden it always does.
    const int first = count > 0 && isVisible() ? std::max(m_header->visualIndexAt(0), 0) : 0;
    const int end = count > 0 ? count : model()->columnCount();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    int height = -1;
    for (int visual = first; visual < end; ++visual) {
        const int logical = count > 0 ? m_header->logicalIndex(visual) : visual;
        if (m_header->isSectionHidden(logical))
            continue;
        const QModelIndex index = model()->index(0, logical);
        if (index.isValid())
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    return height;
}

void GridView::doItemsLayout()
{
    ++m_layoutCount;
    // With no rows the last measured height stays; the base layout runs before the header's.
    if (rowCount() > 0)
        m_rowHeight = measureRowHeight();
    QAbstractItemView::doItemsLayout();
    m_header->doItemsLayout();
}

// Folds any number of column changes in one pass of the event loop into one geometry update and
// repaint on the next pass; m_columnsPending marks that one is queued.
void GridView::columnsChanged()
{
    if (m_columnsPending)
        return;
    m_columnsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_columnsPending = false;
        updateGeometries();
        viewport()->update();
    });
}

// Places the header above the viewport and sets both scroll bars: the vertical one in rows, the
// horizontal one in pixels.
void GridView::updateGeometries()
{
    if (m_header) {
        // The header sits in the viewport's top margin.
        const int height = m_header->isHidden()
                               ? 0
                               : std::min(std::max(m_header->minimumHeight(), m_header->sizeHint().height()),
                                          m_header->maximumHeight());
        setViewportMargins(0, height, 0, 0);
        const QRect vg = viewport()->geometry();
        m_header->setGeometry(vg.left(), vg.top() - height, vg.width(), height);
        // Called through the meta-object because QHeaderView's updateGeometries is not public; in
        // the same thread it runs at once.
        QMetaObject::invokeMethod(m_header, "updateGeometries");

        const int page = rowsPerPage();
        // With 100 rows and 20 per page the bar runs 0 to 80, the last value showing the last
        // page; with fewer rows than a page the maximum falls below the minimum and QScrollBar
        // keeps only 0.
        verticalScrollBar()->setRange(0, rowCount() - page);
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setSingleStep(1);

        QSize size = viewport()->size();
        int columnsInView = 0;
        // Counts how many columns, taken from the rightmost leftwards, fit in the viewport
        // together; at least 1 once there are sections.
        for (int width = 0, visual = m_header->count() - 1; visual >= 0; --visual) {
            width += m_header->sectionSize(m_header->logicalIndex(visual));
            if (width > size.width())
                break;
            ++columnsInView;
        }
        if (m_header->count() > 0)
            columnsInView = std::max(columnsInView, 1);
        const int length = m_header->length();
        const QSize maxSize = maximumViewportSize();
        // When all columns fit in the viewport without scroll bars and no vertical scrolling is
        // needed, that full width is used, so the horizontal range is 0.
        if (maxSize.width() >= length && verticalScrollBar()->maximum() <= 0)
            size = maxSize;
        horizontalScrollBar()->setPageStep(size.width());
        horizontalScrollBar()->setRange(0, std::max(length - size.width(), 0));
        // One Left or Right step scrolls a share of the width: a 600-pixel view with 3 columns in
        // view steps 150 pixels, never fewer than 2.
        horizontalScrollBar()->setSingleStep(std::max(size.width() / (columnsInView + 1), 2));
    }
    QAbstractItemView::updateGeometries();
}

int GridView::horizontalOffset() const
{
    return m_header->offset();
}

int GridView::verticalOffset() const
{
    // Rows scrolled times the row height, in pixels.
    return verticalScrollBar()->value() * m_rowHeight;
}

bool GridView::isIndexHidden(const QModelIndex& index) const
{
    return m_header->isSectionHidden(index.column());
}

QRect GridView::visualRect(const QModelIndex& index) const
{
    // No rectangle for invalid indexes, hidden columns or rows past the end; the others are in
    // viewport coordinates from the header's section and rowTop.
    if (!index.isValid() || isIndexHidden(index) || index.row() >= rowCount())
        return {};
    const_cast<GridView*>(this)->executeDelayedItemsLayout();
    return QRect(m_header->sectionViewportPosition(index.column()), rowTop(index.row()),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

QModelIndex GridView::indexAt(const QPoint& point) const
{
    const_cast<GridView*>(this)->executeDelayedItemsLayout();
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    return row < 0 || column < 0 ? QModelIndex() : model()->index(row, column);
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // The layout and scroll ranges are brought up to date first, so the bar clamps to the current
    // row count.
    executeDelayedItemsLayout();
    updateGeometries();
    QScrollBar* bar = verticalScrollBar();
    const int row = index.row();
    // EnsureVisible leaves a row already within the page alone and brings one above the page to
    // the top.
    if (hint == EnsureVisible && row >= bar->value() && row < bar->value() + bar->pageStep()) {
        // in view already
    } else if (hint == PositionAtTop || (hint == EnsureVisible && row < bar->value())) {
        bar->setValue(row);
    } else {
        // The rows that fit above it, with a leaning to the top at the centre.
        const int room = hint == PositionAtCenter ? viewport()->height() / 2 + m_rowHeight - 1 : viewport()->height();
        bar->setValue(room > m_rowHeight && m_rowHeight > 0 ? row - room / m_rowHeight + 1 : row);
    }

    const int width = viewport()->width();
    // Sideways, the centre hint centres the cell; a cell left of the view or wider than it goes to
    // the left edge, and one cut off at the right is brought in just far enough to end at the
    // right edge.
    const int position = m_header->sectionPosition(index.column());
    const int cell = m_header->sectionSize(index.column());
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(position - (width - cell) / 2);
    else if (position - m_header->offset() < 0 || cell > width)
        horizontalScrollBar()->setValue(position);
    else if (position - m_header->offset() + cell > width)
        horizontalScrollBar()->setValue(position - width + cell);
}

// Keyboard movement in rows, clamped to the first and last row, always keeping the current column.
QModelIndex GridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    executeDelayedItemsLayout();
    const int count = rowCount();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // With no current index the first row's first visible column becomes current; with no rows
        // or no visible column, none does.
        int visual = 0;
        while (visual < m_header->count() && m_header->isSectionHidden(m_header->logicalIndex(visual)))
            ++visual;
        return count > 0 && visual < m_header->count() ? model()->index(0, m_header->logicalIndex(visual))
                                                       : QModelIndex();
    }
    const int row = current.row();
    int target = row;
    switch (cursorAction) {
    case MoveNext:
    case MoveDown:
        target = std::min(row + 1, count - 1);
        break;
    case MovePrevious:
    case MoveUp:
        target = std::max(row - 1, 0);
        break;
    case MovePageUp:
        // A page is the rows that fit whole, the same both ways, so Page Down and Page Up come back to the row.
        target = std::max(row - rowsPerPage(), 0);
        break;
    case MovePageDown:
        target = std::min(row + rowsPerPage(), count - 1);
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = count - 1;
        break;
    case MoveLeft:
    case MoveRight: {
        // Sideways the rows scroll; the focus stays.
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        updateGeometries();
        viewport()->update();
        return current;
    }
    }
    // With no rows left, count - 1 is -1, which gives an invalid index.
    return model()->index(target, current.column());
}

// Selects between the indexes at the rectangle's corners. When only one corner lies on a cell, the
// other is taken as the first cell or as the last row's last visual column; when neither does,
// only a Clear in the command acts.
void GridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || rect.isNull())
        return;
    executeDelayedItemsLayout();
    const QRect area = rect.normalized();
    QModelIndex topLeft = indexAt(area.topLeft());
    QModelIndex bottomRight = indexAt(area.bottomRight());
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    if (!topLeft.isValid())
        topLeft = model()->index(0, 0);
    if (!bottomRight.isValid())
        bottomRight = model()->index(rowCount() - 1, m_header->logicalIndex(m_header->count() - 1));
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    // Each selected range is painted as full-width rows, clipped to the viewport.
    for (const QItemSelectionRange& range : selection) {
        const QRect rows(0, rowTop(range.top()), viewport()->width(), (range.bottom() - range.top() + 1) * m_rowHeight);
        region += rows.intersected(viewport()->rect());
    }
    return region;
}

void GridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The first rows to arrive need the row height measured, which the layout does.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The focus frame and the indicator span the row.
    for (const QModelIndex& index : {previous, current})
        if (index.isValid())
            viewport()->update(QRect(0, rowTop(index.row()), viewport()->width(), m_rowHeight));
    QAbstractItemView::currentChanged(current, previous);
}

QRect GridView::glyphRect(const QModelIndex& index) const
{
    // The glyph's row comes from column 0's cell, and its x ignores the sideways offset, stepping
    // in by kLevelIndent per level after the indicator.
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
    // Only the current row gets the arrow: a right-pointing triangle 4 pixels wide and 8 tall,
    // centred on the row.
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

// Paints only the rows the dirty region's bounding box crosses: with 20-pixel rows, the bar at 10
// and an area from y 30 to 69, rows 11 to 13. Nothing is painted without rows, a row height or
// header sections.
void GridView::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    executeDelayedItemsLayout();
    const int count = rowCount();
    if (count == 0 || m_rowHeight <= 0 || m_header->count() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->region().boundingRect();
    const int top = verticalScrollBar()->value();
    const int last = std::min(top + area.bottom() / m_rowHeight, count - 1);
    for (int row = std::max(top + area.top() / m_rowHeight, 0); row <= last; ++row) {
        option.rect = QRect(0, rowTop(row), viewport()->width(), m_rowHeight);
        drawRow(&painter, option, model()->index(row, 0), area);
    }
}

// A group row is drawn whole here, without the delegate: a band, the glyph as a box with a minus
// that becomes a plus while closed, then groupText. A data row goes through drawCells, then grid
// lines at each visible section's right edge and along the bottom. The indicator comes last in
// both, covering cells scrolled under the left edge.
void GridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       const QRect& area) const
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
    drawCells(painter, option, index, area);
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical))
            continue;
        const int right = m_header->sectionViewportPosition(logical) + m_header->sectionSize(logical) - 1;
        painter->drawLine(right, row.top(), right, row.bottom());
    }
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
    drawIndicator(painter, row, index);
}

void GridView::drawCells(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const QRect& area) const
{
    // The cells in the painted area through the delegate, then the focus frame across the whole row.
    const bool selected = selectionModel()->isSelected(index);
    // visualIndexAt gives -1 beyond the sections; a left side beyond them counts as the first
    // column and a right side as the last, and min and max keep the range in order.
    const int leftmost = m_header->visualIndexAt(area.left());
    const int rightmost = m_header->visualIndexAt(area.right());
    const int first = std::min(leftmost < 0 ? 0 : leftmost, rightmost < 0 ? m_header->count() - 1 : rightmost);
    const int last = std::max(leftmost < 0 ? 0 : leftmost, rightmost < 0 ? m_header->count() - 1 : rightmost);
    QStyleOptionViewItem cell = option;
    cell.showDecorationSelected = true;
    if (option.state & QStyle::State_Enabled)
        cell.palette.setCurrentColorGroup(option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive);
    for (int visual = first; visual <= last; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical))
            continue;
        const QModelIndex cellIndex = index.siblingAtColumn(logical);
        cell.rect = QRect(m_header->sectionViewportPosition(logical), option.rect.y(), m_header->sectionSize(logical),
                          option.rect.height());
        cell.state = option.state;
        // Each cell gets its row background from the style before the delegate paints it; the
        // selected state is added only to selected cells and reset from the row's state for the
        // next cell.
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, painter, this);
        if (selectionModel()->isSelected(cellIndex))
            cell.state |= QStyle::State_Selected;
        itemDelegateForIndex(cellIndex)->paint(painter, cell, cellIndex);
    }
    if (!hasFocus() || currentIndex().row() != index.row())
        return;
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    // The frame runs from the first column's left edge to the last's right edge, scrolled-out
    // parts included, and appears only while the view has focus.
    focus.rect = QRect(-m_header->offset(), option.rect.y(), m_header->length(), option.rect.height());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
}

void GridView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0) {
        const int before = m_header->offset();
        // The header's offset follows the horizontal bar, and dx becomes the pixels it actually
        // moved.
        m_header->setOffset(horizontalScrollBar()->value());
        dx = before - m_header->offset();
    }
    if (m_rowHeight <= 0 || rowCount() == 0)
        return;
    // The bar counts rows; a scroll by more than a page repaints.
    if (std::abs(dy) > std::min(rowCount(), viewport()->height() / m_rowHeight)) {
        viewport()->update();
        return;
    }
    // Otherwise the painted pixels move by whole rows.
    QAbstractItemView::scrollContentsBy(dx, dy * m_rowHeight);
    // Scrolling moves the painted pixels, but group rows and the indicator do not scroll sideways.
    if (dx != 0) {
        viewport()->update();
        m_header->viewport()->update();
    }
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Delete becomes deleteRequested even with other modifiers held.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        emit deleteRequested();
        return;
    }
    // Right or + opens the focused group row, Left or - closes it. The keypad's keys come with the keypad
    // modifier, and + is typed with Shift on many keyboards.
    const QModelIndex current = currentIndex();
    if (gridModel()->isGroup(current)) {
        const int key = event->key();
        const bool sign = key == Qt::Key_Plus || key == Qt::Key_Minus;
        const Qt::KeyboardModifiers plain = Qt::KeypadModifier | (sign ? Qt::ShiftModifier : Qt::NoModifier);
        // Only the allowed modifiers may be held: Shift+Right goes on to the base class, while
        // Shift with + on the main keyboard opens the group.
        if ((sign || key == Qt::Key_Right || key == Qt::Key_Left) && !(event->modifiers() & ~plain)) {
            gridModel()->setExpanded(current, key == Qt::Key_Right || key == Qt::Key_Plus);
            return;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // A left press on a group row's glyph makes that row current and selected and toggles it,
    // bypassing the base class.
    if (event->button() == Qt::LeftButton && gridModel()->isGroup(index) && glyphRect(index).contains(pos)) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        gridModel()->setExpanded(index, !gridModel()->isExpanded(index));
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click anywhere on a group row toggles it.
    if (event->button() == Qt::LeftButton && gridModel()->isGroup(index)) {
        gridModel()->setExpanded(index, !gridModel()->isExpanded(index));
        return;
    }
    // A double click below the last row does nothing.
    const QPoint pos = event->position().toPoint();
    // Data rows reach the base class only when no drag or other state is running and the point is
    // on a row inside the viewport.
    if (state() != NoState || !viewport()->rect().contains(pos) || rowAt(pos.y()) < 0)
        return;
    QAbstractItemView::mouseDoubleClickEvent(event);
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
    // Only drags that started on the header are taken here, and only while customizingWindow()
    // returns true; any other drag is refused.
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
    // A header column dropped on the rows leaves the header, as one let go off the header row
    // does.
    emit columnDraggedOff(m_grid->column(drag.column));
}

// ---- group panel

namespace
{
// Panel layout in pixels: the margin around the buttons, the gap between them, and the room at a
// button's right for its sort marker.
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
    // The height fits one row of buttons with their margins.
    return QSize(200, buttonHeight() + 2 * kPanelMargin);
}

// Buttons run left to right, one per grouping column, each as wide as its caption plus 12 pixels
// and the marker room. A 50-pixel caption makes an 80-pixel button, so the second starts at 6 + 80
// + 4 = 90. Positions out of range give an empty rectangle.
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

// -1 when no button holds the point.
int GroupPanel::buttonAt(const QPoint& pos) const
{
    const int count = static_cast<int>(m_grid->groupingColumns().size());
    for (int i = 0; i < count; ++i)
        if (buttonRect(i).contains(pos))
            return i;
    return -1;
}

// The insertion index among the buttons: one past the last button whose centre lies left of x.
// With centres at 46 and 130, x 100 gives 1; left of every centre, 0.
int GroupPanel::dropPosition(int x) const
{
    const int count = static_cast<int>(m_grid->groupingColumns().size());
    int position = 0;
    for (int i = 0; i < count; ++i)
        if (buttonRect(i).center().x() < x)
            position = i + 1;
    return position;
}

// With no grouping columns the panel shows kHint; otherwise each button is drawn like a header
// section in the header's palette, sunken while pressed.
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
            // The marker is a 12-pixel-wide box inside the marker room at the button's right.
            arrow.rect = QRect(option.rect.right() - kMarkerSpace + 2, option.rect.top(), kMarkerSpace - 6,
                               option.rect.height());
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, &painter, this);
        }
    }
}

void GroupPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Every left press is recorded, -1 when it misses the buttons, and repainted so the
        // pressed button shows sunken.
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
    // The press is cleared before the drag, so its release is not taken as a click.
    m_pressed = -1;
    update();
    const auto columns = m_grid->groupingColumns();
    // The grouping columns are read again, and a position past their end starts no drag.
    if (position >= static_cast<int>(columns.size()))
        return;
    const QPixmap image = grab(buttonRect(position));
    // The drag's outcome is not used here; a target that takes the column acts on its own drop.
    guarded([&] { startColumnDrag(m_grid, this, {columns[position]->index(), DragOrigin::GroupPanel}, image); });
}

void GroupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = m_pressed;
    m_pressed = -1;
    update();
    // A button click counts only when released on the button that was pressed.
    if (position < 0 || event->button() != Qt::LeftButton || buttonAt(event->position().toPoint()) != position)
        return;
    const auto columns = m_grid->groupingColumns();
    emit buttonClicked(columns[position]);
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

// Any column drag is taken, from the header or from the panel itself.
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
    // columnDropped carries the insertion index among the buttons.
    const int position = dropPosition(event->position().toPoint().x());
    emit columnDropped(m_grid->column(drag.column), position);
}

} // namespace tavrin::grid
