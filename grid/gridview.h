#pragma once
// The widgets inside the data grid: the header row (sort markers, clicks, column drags and drops), the rows
// view (group rows drawn across the row, the indicator, Ctrl+Del) and the group panel above them.

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPoint>
#include <QWidget>

#include "grid/columndrag.h"

namespace tavrin::grid
{

class DataGrid;
class GridColumn;
class GridModel;

// How a column drag ended: the action its drop took (none when nothing took it), and whether Escape cancelled it.
struct DragEnd {
    Qt::DropAction action = Qt::IgnoreAction;
    bool cancelled = false;
};

// Starts the drag of a column from `source`; returns when it has ended.
DragEnd startColumnDrag(DataGrid* grid, QWidget* source, const ColumnDrag& drag, const QPixmap& image);

class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(DataGrid* grid);

    // The width of a section that shows the caption whole with a sort marker beside it.
    int fitWidth(const QString& caption) const;

signals:
    // A caption clicked (with Shift held or not).
    void columnClicked(GridColumn* column, bool shift);
    // A column dropped on the header row at that place among the shown header columns.
    void columnDropped(GridColumn* column, int position);
    // A header let go where it leaves the header row.
    void columnDraggedOff(GridColumn* column);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class DataGridTestAccess;

    // The place among the shown header columns (leaving `moving` out) that a drop at x lands on.
    int dropPosition(int x, const GridColumn* moving) const;
    // The caption a section shows: cut short with an ellipsis where it would reach under the sort marker.
    QString shownCaption(int logicalIndex) const;
    // A drag of `column`'s header has ended with the pointer at `globalPos`. Let go where no target took it,
    // off the height of the header row, the column is hidden as if dropped on the customizing window.
    void headerDragEnded(GridColumn* column, const DragEnd& end, const QPoint& globalPos);
    bool onHandle(int x) const;
    // Room the sort marker takes at a section's right end, with a gap before it.
    int markerRoom() const;
    int labelMargin() const;

    DataGrid* m_grid;
    int m_pressed = -1; // logical section pressed for a click or a drag
    QPoint m_pressPos;
};

// The rows of a flat model, all of one height, scrolled a row at a time: a row's place is computed from its
// number, so the view keeps nothing per row however many there are.
class GridView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit GridView(DataGrid* grid);

    static constexpr int kIndicatorWidth = 12;
    static constexpr int kLevelIndent = 16;

    void setHeader(QHeaderView* header);
    QHeaderView* header() const { return m_header; }
    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    // Item layout is put off until layoutNow (or the next event loop pass) runs it once.
    void layoutNow() { executeDelayedItemsLayout(); }
    void doItemsLayout() override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // Ctrl+Del on the rows.
    void deleteRequested();
    // A header dropped over the rows.
    void columnDraggedOff(GridColumn* column);

protected:
    // Every row at full width, for a scroll area that adjusts to its contents.
    QSize viewportSizeHint() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class DataGridTestAccess;

    GridModel* gridModel() const;
    // Where a group row's open / closed glyph sits.
    QRect glyphRect(const QModelIndex& index) const;
    int depth(const QModelIndex& index) const;
    int rowCount() const;
    // The row at a height of the viewport, -1 off the rows.
    int rowAt(int y) const;
    int rowTop(int row) const;
    // Rows that fit whole in the viewport: one scroll bar page.
    int rowsPerPage() const;
    int measureRowHeight() const;
    // Columns resized, moved, hidden or shown: new scroll ranges and a repaint, once per event loop pass.
    void columnsChanged();
    // A row, painted where it meets `area`.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                 const QRect& area) const;
    void drawCells(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& area) const;
    void drawIndicator(QPainter* painter, const QRect& rowRect, const QModelIndex& index) const;

    DataGrid* m_grid;
    QHeaderView* m_header = nullptr;
    int m_rowHeight = 0;
    bool m_columnsPending = false;
    // Layout passes and repaints, counted for tests.
    int m_layoutCount = 0;
    int m_paintCount = 0;
};

class GroupPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GroupPanel(DataGrid* grid);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A group button clicked.
    void buttonClicked(GridColumn* column);
    // A column dropped at that place among the group buttons.
    void columnDropped(GridColumn* column, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class DataGridTestAccess;

    static inline const QString kHint = QStringLiteral(" Drag a column header here to group by that column");

    QRect buttonRect(int position) const;
    // The place among the buttons that a drop at x lands on.
    int dropPosition(int x) const;
    int buttonHeight() const;
    int buttonAt(const QPoint& pos) const;

    DataGrid* m_grid;
    int m_pressed = -1;
    QPoint m_pressPos;
};

} // namespace tavrin::grid
