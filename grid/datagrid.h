#pragma once
// The read-only data grid bound to a table through a data source: its columns, key field, sorting by header
// clicks, grouping through the group panel, best fit, deletion with Ctrl+Del, expand / collapse all and the
// column-customizing window. This header is the surface the main window uses; the rest is the grid's own, and
// tests reach it through grid/datagridtestaccess.h.

#include <QString>
#include <QWidget>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/table.h"

namespace tavrin::grid
{

// Binds a grid to a table (the window's dsData).
class DataSource
{
public:
    explicit DataSource(store::Table* dataSet = nullptr) : m_dataSet(dataSet) {}
    store::Table* dataSet() const { return m_dataSet; }
    void setDataSet(store::Table* dataSet) { m_dataSet = dataSet; }

private:
    store::Table* m_dataSet;
};

// The five column classes of the grid.
enum class ColumnClass { Mask, Date, Check, Button, Lookup };

enum class SortOrder { None, Up, Down }; // csNone, csUp (ascending), csDown (descending)

class DataGrid;
class GridView;
class GridHeader;
class GroupPanel;
class CustomizeWindow;

// A column of the grid, owned by it, bound by field name (ignoring case) to a field of the table.
class GridColumn
{
public:
    ColumnClass columnClass() const { return m_class; }
    const std::string& fieldName() const { return m_fieldName; }
    void setFieldName(const std::string& name);
    std::string caption() const; // the bound field's name; the FieldName when unbound
    bool visible() const { return m_visible; }
    SortOrder sorted() const { return m_sorted; }
    int groupIndex() const { return m_groupIndex; }
    bool sizing() const { return m_sizing; }
    int minWidth() const { return m_minWidth; }
    int width() const;
    void setWidth(int width);
    int index() const; // in the grid's column list

private:
    friend class DataGrid;
    GridColumn(DataGrid* grid, ColumnClass columnClass) : m_grid(grid), m_class(columnClass) {}

    DataGrid* m_grid;
    ColumnClass m_class;
    std::string m_fieldName;
    bool m_visible = true;
    SortOrder m_sorted = SortOrder::None;
    int m_groupIndex = -1;
    bool m_sizing = true;
    int m_minWidth = 20;
    int m_width = 64;
};

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;

    // Columns.
    void clearColumns();                               // frees every column, the last first
    GridColumn* createColumn(ColumnClass columnClass); // appended as the rightmost column
    int columnCount() const;
    GridColumn* column(int index) const;
    // The best-fit widths of several columns, given in their order; their cells are measured in one pass.
    void bestFit(std::span<GridColumn* const> columns);

    // The field that identifies a row's record; a different text reloads all rows.
    const std::string& keyField() const;
    void setKeyField(const std::string& name);

    // View commands.
    void fullExpand();
    void fullCollapse();
    void columnsCustomizing(); // opens (or reopens) the column-customizing window

    // Where the columns are, as the header, the group panel and the customizing window show them.
    std::vector<GridColumn*> groupingColumns() const;    // in grouping order
    std::vector<GridColumn*> headerColumns() const;      // shown in the header row, left to right
    std::vector<GridColumn*> customizingColumns() const; // not in the header row, by caption
    QWidget* customizingWindow() const;                  // null while closed

private:
    friend class GridColumn;
    friend class DataGridTestAccess;
    class Private;
    std::unique_ptr<Private> d;

    // What a click or a drop on the header, the group panel, the customizing window or the rows asks for.
    void clickHeader(GridColumn* column, bool shift);
    void clickGroupButton(GridColumn* column);
    // Shows the column in the header row before the `position`-th shown column (at the end when past the last);
    // a grouping column leaves the grouping, unsorted.
    void dropColumnOnHeader(GridColumn* column, int position);
    // Groups by the column at that place among the group buttons (or moves its button there).
    void dropColumnOnGroupPanel(GridColumn* column, int position);
    // A header dropped on the customizing window or over the rows: hidden while the window is open, unless it
    // is the last column of the header row.
    void dropColumnOnCustomizing(GridColumn* column);
    void deleteFocusedRecord(); // Ctrl+Del: asks, then deletes the focused row's record
    // Connects what the header, the rows, the group panel and a customizing window tell to what the grid does.
    void connectParts();
    void connectCustomizing(CustomizeWindow* window);
};

} // namespace tavrin::grid
