#pragma once
// The grid's rows as a Qt model over the table's record slots: data rows are slots in display order, group
// rows are ranges of that order, one level per grouping column. The model is a flat list of the rows as shown:
// it owns which groups are open, so opening or closing every group is one pass over the rows and one reset.
// Nothing is copied out of the table; a cell's text is made only when it is asked for.

#include <QAbstractItemModel>

#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "store/table.h"

namespace tavrin::grid
{

// One column as the model sees it: the field it shows (-1 when unbound) and its caption.
struct ModelColumn {
    int field = -1;
    QString caption;
};

// One ordering key: a column (index into the model's columns) and its direction.
struct OrderKey {
    int column = -1;
    bool descending = false;
};

// How to build the rows: grouping keys first (outermost first), then the sort keys; ties go to the key field
// ascending and finally to the record's position in the table. No rows are loaded without a key field.
struct RowPlan {
    std::vector<OrderKey> groups;
    std::vector<OrderKey> sorts;
    int keyField = -1;
};

class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Model column 0 is the indicator; grid column c is model column c + 1.
    static constexpr int kIndicatorColumns = 1;

    explicit GridModel(QObject* parent = nullptr);

    void setTable(store::Table* table) { m_table = table; }
    // Replaces the columns; resets the model.
    void setColumns(std::vector<ModelColumn> columns);
    // Adds a column at the right, or rebinds one; the rows stay.
    void appendColumn(ModelColumn column);
    void setColumn(int index, ModelColumn column);
    const std::vector<ModelColumn>& columns() const { return m_columns; }
    // Rebuilds every row from the table's live records; resets the model. With `keepOpen` the groups that hold
    // records of an open group of the same level stay open; every other group starts closed.
    void rebuild(const RowPlan& plan, bool keepOpen = false);
    // Drops the row of a deleted record; returns false when that needs a full rebuild (its group emptied).
    bool removeSlot(std::size_t slot);

    // Rows.
    std::size_t dataRowCount() const { return m_order.size(); }
    const std::vector<std::uint32_t>& order() const { return m_order; }
    int groupLevels() const { return static_cast<int>(m_groupKeys.size()); }
    bool isGroup(const QModelIndex& index) const;
    // How deep a row stands: a group row its level, a data row the number of grouping levels.
    int depth(const QModelIndex& index) const;
    // The record slot behind a data row.
    std::size_t slotOf(const QModelIndex& index) const;

    // Open and closed groups.
    bool isExpanded(const QModelIndex& index) const;
    // Opens or closes one group row: its rows are inserted or removed below it.
    void setExpanded(const QModelIndex& index, bool expanded);
    // Opens or closes every group; resets the model.
    void setAllExpanded(bool expanded);

    // Where a row stands, in a form that survives a rebuild: a live record of it and its depth.
    struct Place {
        std::size_t slot = SIZE_MAX; // none when the row holds no live record
        int depth = 0;
        int row = -1;
    };
    Place placeOf(const QModelIndex& index) const;
    // The row for a place after a rebuild: the same row when it is shown, else the innermost shown row holding
    // its record, else the row at its old position (the last when fewer are left); invalid when there are none.
    QModelIndex indexOfPlace(const Place& place) const;

    // Texts as the cells show them.
    QString cellText(std::size_t slot, int column) const;
    void appendCellBytes(std::string& out, std::size_t slot, int column) const;
    QString groupText(const QModelIndex& index) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Group {
        int level = 0;
        std::uint32_t begin = 0; // range in m_order
        std::uint32_t end = 0;
        int firstChild = -1; // global index of the first child group (inner levels only)
        int childCount = 0;
    };
    struct Node {
        bool group = false;
        int groupIndex = -1;
        std::size_t position = 0; // in m_order, for data rows
    };
    // A shown row is a position in m_order, or a group index with this bit set.
    static constexpr std::uint32_t kGroupRow = 0x80000000u;

    Node nodeOf(const QModelIndex& index) const;
    int rowDepth(std::uint32_t entry) const;
    // The group of a level that holds a position of m_order.
    int groupAt(int level, std::uint32_t position) const;
    // The shown row of a position, or of the innermost shown group holding it, down to `depth`.
    int shownRowOf(std::uint32_t position, int depth) const;
    // Appends a group's shown rows below it (its children, and theirs when open).
    void appendShownChildren(std::vector<std::uint32_t>& rows, int group) const;
    void buildRows();
    void indexRows();
    // Opens the groups that hold these records at these levels.
    void reopen(const std::vector<std::pair<int, std::size_t>>& open);
    // The first live record of a group of that order; SIZE_MAX when it has none.
    std::size_t liveSlotOf(const Group& group, const std::vector<std::uint32_t>& order) const;
    // Dense ranks of a column's values by slot (equal values, equal ranks; empty lowest) and how many there are.
    struct Ranks {
        std::vector<std::uint64_t> rank;
        std::uint64_t count = 1;
    };
    Ranks ranks(int column) const;
    void buildGroups();

    store::Table* m_table = nullptr;
    std::vector<ModelColumn> m_columns;
    RowPlan m_plan;
    std::vector<std::uint32_t> m_order;
    std::vector<Group> m_groups;                         // level by level, each level in display order
    std::vector<int> m_levelStart;                       // first global index of each level, plus the total
    std::vector<std::vector<std::uint64_t>> m_groupKeys; // ranks of each grouping column's values, by slot
    std::vector<std::uint64_t> m_groupCounts;            // how many ranks each has
    bool m_groupRanksValid = false;                      // whether they still rank their columns' values
    std::vector<char> m_expanded;                        // by group
    std::vector<std::uint32_t> m_rows;                   // the rows shown, when grouped
    std::vector<int> m_rowOfGroup;                       // shown row of each group, -1 when hidden
};

} // namespace tavrin::grid
