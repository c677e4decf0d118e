#pragma once
// The column-customizing window: a stay-on-top tool window listing, by caption, the columns that are not in the
// header row (hidden or grouping). Headers dropped on it are hidden; its items are dragged back out to show or
// group their columns.

#include <QListWidget>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace tavrin::grid
{

class DataGrid;
class GridColumn;

class CustomizeList : public QListWidget
{
    Q_OBJECT
public:
    CustomizeList(DataGrid* grid, QWidget* parent);

    static constexpr int kDragDistance = 3;

signals:
    // A header dropped on the list.
    void columnDropped(GridColumn* column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    DataGrid* m_grid;
    int m_pressedRow = -1;
    QPoint m_pressPos;
};

class CustomizeWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowCount = 11;

    // Its items are `itemHeight` high, as the grid's header sections.
    CustomizeWindow(DataGrid* grid, int itemHeight);

    // Shows the window at `position` (first time: bottom-right on the main window's) with the item at
    // `selected` selected when there is one.
    void open(const std::optional<QPoint>& position, int selected);
    // Lists the columns again, keeping the selection by column, else by place.
    void refresh();
    CustomizeList* list() const { return m_list; }

signals:
    // The window is closing at that position, with that item selected (-1 for none).
    void closing(QPoint position, int selected);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GridColumn* columnAt(int row) const;

    DataGrid* m_grid;
    CustomizeList* m_list;
};

} // namespace tavrin::grid
