/*
 * A floating tool window lists the grid's customizing columns, each drawn as a header button. A
 * column can be dragged from the list back onto the grid, and a header column dropped on the list
 * is reported through columnDropped. Each item keeps its column's index under kColumnRole, so rows
 * map back to grid columns and out-of-range indexes are dropped. refresh rebuilds the items while
 * keeping the selected column, and open places and shows the window. closing hands back the
 * position and selected row so that a later open can restore them.
 */
#include "grid/customizewindow.h"

#include "grid/celltext.h"
#include "grid/datagrid.h"
#include "grid/gridview.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::grid
{

namespace
{

// Item data role under which each list item keeps its column's index in the grid.
constexpr int kColumnRole = Qt::UserRole;

// Draws each item like a column header, with a focus rectangle on the current one.
class HeaderItemDelegate : public QStyledItemDelegate
{
public:
    HeaderItemDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), m_height(height) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionHeader header;
        header.rect = option.rect;
        header.palette = option.palette;
        header.fontMetrics = option.fontMetrics;
        header.state = QStyle::State_Enabled | QStyle::State_Raised;
        // A selected item is drawn pressed in, like a header held down.
        if (option.state & QStyle::State_Selected)
            header.state |= QStyle::State_Sunken;
        header.text = index.data(Qt::DisplayRole).toString();
        header.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        // Each item is drawn as a lone section, so the style gives it both edges.
        header.position = QStyleOptionHeader::OnlyOneSection;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        // Without a widget there is no style to draw with, and the item is left blank.
        if (!style)
            return;
        style->drawControl(QStyle::CE_Header, &header, painter, widget);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect.adjusted(2, 2, -2, -2);
            focus.palette = option.palette;
            focus.state = QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
    // Every item has the same fixed height, which suits the uniform item sizes set on the list.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, m_height); }

private:
    int m_height;
};

} // namespace

CustomizeList::CustomizeList(DataGrid* grid, QWidget* parent) : QListWidget(parent), m_grid(grid)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Built-in item dragging is off because drags out are started by hand in mouseMoveEvent. Drops
    // stay enabled on the viewport, where they actually land.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CustomizeList::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    // A press off any item, or with another button, leaves no pending drag.
    m_pressedRow = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            m_pressedRow = index.row();
            m_pressPos = event->position().toPoint();
        }
    }
}

void CustomizeList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // With no pending press, or with the left button no longer held, the move gets ordinary list
    // handling.
    if (m_pressedRow < 0 || !(event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    // Moves within kDragDistance on both axes do not start a drag yet.
    if (std::abs(pos.x() - m_pressPos.x()) <= kDragDistance && std::abs(pos.y() - m_pressPos.y()) <= kDragDistance)
        return;
    const int row = m_pressedRow;
    // The pending press is spent once the threshold is passed, so one press starts at most one
    // drag.
    m_pressedRow = -1;
    // Columns are dragged out only while the grid itself can be seen.
    if (!m_grid->isVisible())
        return;
    QListWidgetItem* it = item(row);
    if (!it)
        return;
    const int column = it->data(kColumnRole).toInt();
    // The item's look as shown is grabbed as the image that follows the cursor.
    const QPixmap image = viewport()->grab(visualItemRect(it));
    guarded([&] { startColumnDrag(m_grid, this, {column, DragOrigin::Customize}, image); });
}

void CustomizeList::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressedRow = -1;
    QListWidget::mouseReleaseEvent(event);
}

void CustomizeList::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is judged exactly as moving, so only a header drag of this grid is accepted.
    dragMoveEvent(event);
}

void CustomizeList::dragMoveEvent(QDragMoveEvent* event)
{
    ColumnDrag drag;
    if (readColumnMime(event->mimeData(), m_grid, drag) && drag.origin == DragOrigin::Header) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CustomizeList::dropEvent(QDropEvent* event)
{
    ColumnDrag drag;
    // The column is also checked against the grid's count, since the MIME text can name any
    // number.
    if (!readColumnMime(event->mimeData(), m_grid, drag) || drag.origin != DragOrigin::Header || drag.column < 0 ||
        drag.column >= m_grid->columnCount()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit columnDropped(m_grid->column(drag.column));
}

CustomizeWindow::CustomizeWindow(DataGrid* grid, int itemHeight)
    : QWidget(grid, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint),
      m_grid(grid), m_list(new CustomizeList(grid, this))
{
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Customize"));
    setFont(grid->font());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    const QFontMetrics metrics(grid->font());
    m_list->setItemDelegate(new HeaderItemDelegate(m_list, itemHeight));
    const int rowHeight = metrics.height() + 6; // a line of text ("Wg") as the font engine extends it
    // The list is sized for kRowCount rows and about 28 digit widths of text.
    const QSize inner(28 * metrics.horizontalAdvance(QStringLiteral("0")), kRowCount * rowHeight);
    const int frame = 2 * m_list->frameWidth();
    // The fixed size includes the list's frame on both sides.
    m_list->setFixedSize(inner + QSize(frame, frame));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The window's size follows the list's fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

GridColumn* CustomizeWindow::columnAt(int row) const
{
    const QListWidgetItem* it = m_list->item(row);
    if (!it)
        return nullptr;
    const int column = it->data(kColumnRole).toInt();
    return column >= 0 && column < m_grid->columnCount() ? m_grid->column(column) : nullptr;
}

void CustomizeWindow::refresh()
{
    // The selection is remembered by column, because the rows are rebuilt from scratch.
    const int selectedRow = m_list->selectedItems().isEmpty() ? -1 : m_list->row(m_list->selectedItems().front());
    const GridColumn* selectedColumn = selectedRow >= 0 ? columnAt(selectedRow) : nullptr;
    m_list->clear();
    const auto columns = m_grid->customizingColumns();
    int select = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* it = new QListWidgetItem(displayString(columns[i]->caption()), m_list);
        it->setData(kColumnRole, columns[i]->index());
        if (columns[i] == selectedColumn)
            select = static_cast<int>(i);
    }
    // When the selected column is no longer listed, the same row stays selected, clamped to the
    // last. For example, row 5 of a list now 3 long selects row 2.
    if (selectedRow >= 0 && select < 0 && m_list->count() > 0)
        select = std::min(selectedRow, m_list->count() - 1);
    if (select >= 0)
        m_list->setCurrentRow(select);
    else
        m_list->setCurrentRow(-1);
}

void CustomizeWindow::open(const std::optional<QPoint>& position, int selected)
{
    refresh();
    // The caller's row overrides refresh's choice, and an out-of-range row clears the selection.
    m_list->setCurrentRow(selected >= 0 && selected < m_list->count() ? selected : -1);
    adjustSize();
    if (position)
        move(*position);
    show();
    // Without a given position, the window sits at the bottom-right corner of the main window's
    // frame, kept at 0 or more on the left and top.
    if (!position) {
        // The frame is known once the window is shown.
        const QRect main = m_grid->window()->frameGeometry();
        const QSize own = frameGeometry().size();
        move(std::max(0, main.left() + main.width() - own.width()),
             std::max(0, main.top() + main.height() - own.height()));
    }
}

void CustomizeWindow::closeEvent(QCloseEvent* event)
{
    // The selected row is read before the window closes, so it can be restored on the next open.
    const int selected = m_list->selectedItems().isEmpty() ? -1 : m_list->row(m_list->selectedItems().front());
    emit closing(pos(), selected);
    QWidget::closeEvent(event);
}

} // namespace tavrin::grid
