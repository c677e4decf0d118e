#include "grid/gridmodel.h"

#include "grid/celltext.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <functional>
#include <numeric>
#include <string_view>

namespace tavrin::grid
{

namespace
{

using store::FieldType;

// Replaces each row's value by its dense rank (0 for the smallest distinct value), so that values of every kind
// sort and group as small numbers; returns the number of distinct values.
template <class Value, class ValueOf, class Hash>
std::uint64_t rankValues(std::vector<std::uint64_t>& keys, const std::vector<std::uint32_t>& rows, ValueOf&& valueOf,
                         Hash&& hash)
{
    std::size_t capacity = 16;
    while (capacity < rows.size() * 2)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    constexpr std::uint32_t kFree = UINT32_MAX;
    std::vector<std::uint32_t> buckets(capacity, kFree);
    std::vector<Value> distinct;
    for (const std::uint32_t slot : rows) {
        const Value value = valueOf(slot);
        std::size_t at = hash(value) & mask;
        while (buckets[at] != kFree && distinct[buckets[at]] != value)
            at = (at + 1) & mask;
        if (buckets[at] == kFree) {
            buckets[at] = static_cast<std::uint32_t>(distinct.size());
            distinct.push_back(value);
        }
        keys[slot] = buckets[at];
    }
    std::vector<std::uint32_t> byValue(distinct.size());
    std::iota(byValue.begin(), byValue.end(), 0u);
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t i = 0; i < byValue.size(); ++i)
        rank[byValue[i]] = i;
    for (const std::uint32_t slot : rows)
        keys[slot] = rank[keys[slot]];
    return distinct.size();
}

// Spreads the bits of a number for open addressing.
std::size_t mixBits(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    return static_cast<std::size_t>(value);
}

} // namespace

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}

void GridModel::setColumns(std::vector<ModelColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    // The previous rows keyed columns that may be gone; the grid rebuilds them next.
    m_order.clear();
    m_groups.clear();
    m_levelStart.clear();
    m_groupKeys.clear();
    m_plan = RowPlan{};
    endResetModel();
}

GridModel::Ranks GridModel::ranks(int column) const
{
    Ranks ranks;
    ranks.rank.assign(m_table ? m_table->slotCount() : 0, 0);
    const int field = column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column].field : -1;
    if (field < 0 || !m_table || static_cast<std::size_t>(field) >= m_table->fieldCount())
        return ranks;
    const auto f = static_cast<std::size_t>(field);
    const std::hash<std::string_view> textHash;
    // Empty values rank below every value.
    switch (m_table->field(f).dataType) {
    case FieldType::AutoInc:
        for (const std::uint32_t slot : m_order)
            ranks.rank[slot] = slot;
        ranks.count = std::max<std::uint64_t>(ranks.rank.size(), 1);
        break;
    case FieldType::Date:
        ranks.count = rankValues<std::int64_t>(
            ranks.rank, m_order,
            [&](std::uint32_t slot) {
                return m_table->isNull(f, slot) ? INT64_MIN : static_cast<std::int64_t>(m_table->date(f, slot));
            },
            [](std::int64_t v) { return mixBits(static_cast<std::uint64_t>(v)); });
        break;
    case FieldType::DateTime:
        ranks.count = rankValues<std::int64_t>(
            ranks.rank, m_order,
            [&](std::uint32_t slot) { return m_table->isNull(f, slot) ? INT64_MIN : m_table->dateTime(f, slot); },
            [](std::int64_t v) { return mixBits(static_cast<std::uint64_t>(v)); });
        break;
    case FieldType::String:
        ranks.count = rankValues<std::string_view>(
            ranks.rank, m_order,
            [&](std::uint32_t slot) { return m_table->isNull(f, slot) ? std::string_view{} : m_table->text(f, slot); },
            textHash);
        break;
    default: {
        std::vector<std::string> texts(ranks.rank.size());
        for (const std::uint32_t slot : m_order)
            texts[slot] = m_table->displayText(f, slot);
        ranks.count = rankValues<std::string_view>(
            ranks.rank, m_order, [&](std::uint32_t slot) { return std::string_view(texts[slot]); }, textHash);
        break;
    }
    }
    ranks.count = std::max<std::uint64_t>(ranks.count, 1);
    return ranks;
}

void GridModel::rebuild(const RowPlan& plan)
{
    beginResetModel();
    m_plan = plan;
    m_order.clear();
    m_groups.clear();
    m_levelStart.clear();
    m_groupKeys.clear();
    if (plan.load && m_table && m_table->active()) {
        const std::vector<std::size_t> live = m_table->liveSlots();
        m_order.assign(live.begin(), live.end());

        struct Key {
            Ranks ranks;
            bool descending;
            std::uint64_t at(std::uint32_t slot) const
            {
                return descending ? ranks.count - 1 - ranks.rank[slot] : ranks.rank[slot];
            }
        };
        std::vector<Key> keys;
        for (const OrderKey& key : plan.groups)
            keys.push_back({ranks(key.column), key.descending});
        for (const OrderKey& key : plan.sorts)
            keys.push_back({ranks(key.column), key.descending});
        const bool keyIsPosition =
            plan.keyField < 0 || static_cast<std::size_t>(plan.keyField) >= m_table->fieldCount() ||
            m_table->field(static_cast<std::size_t>(plan.keyField)).dataType == FieldType::AutoInc;
        if (!keys.empty() && !keyIsPosition) {
            const auto keyColumn = std::find_if(m_columns.begin(), m_columns.end(),
                                                [&](const ModelColumn& c) { return c.field == plan.keyField; });
            if (keyColumn != m_columns.end())
                keys.push_back({ranks(static_cast<int>(keyColumn - m_columns.begin())), false});
        }

        if (!keys.empty()) {
            // Every key is a rank below its count: as many keys as fit are packed into one number, most
            // significant first, so most comparisons are one integer compare. Keys that do not fit are looked
            // up on a tie.
            std::size_t packed = 0;
            int bits = 0;
            while (packed < keys.size()) {
                const int width = std::bit_width(keys[packed].ranks.count - 1);
                if (bits + width > 64)
                    break;
                bits += width;
                ++packed;
            }
            struct Item {
                std::uint64_t packed;
                std::uint32_t slot;
            };
            std::vector<Item> items(m_order.size());
            for (std::size_t i = 0; i < m_order.size(); ++i) {
                const std::uint32_t slot = m_order[i];
                std::uint64_t value = 0;
                for (std::size_t k = 0; k < packed; ++k) {
                    const int width = std::bit_width(keys[k].ranks.count - 1);
                    value = width == 64 ? keys[k].at(slot) : (value << width) | keys[k].at(slot);
                }
                items[i] = {value, slot};
            }
            std::sort(items.begin(), items.end(), [&keys, packed](const Item& a, const Item& b) {
                if (a.packed != b.packed)
                    return a.packed < b.packed;
                for (std::size_t k = packed; k < keys.size(); ++k) {
                    const std::uint64_t va = keys[k].at(a.slot);
                    const std::uint64_t vb = keys[k].at(b.slot);
                    if (va != vb)
                        return va < vb;
                }
                return a.slot < b.slot;
            });
            for (std::size_t i = 0; i < items.size(); ++i)
                m_order[i] = items[i].slot;
        }
        for (std::size_t level = 0; level < plan.groups.size(); ++level)
            m_groupKeys.push_back(std::move(keys[level].ranks.rank));
        buildGroups();
    } else {
        m_plan.groups.clear();
    }
    endResetModel();
}

void GridModel::buildGroups()
{
    const std::size_t levels = m_groupKeys.size();
    m_levelStart.assign(levels + 1, 0);
    if (levels == 0)
        return;
    std::vector<std::vector<Group>> byLevel(levels);
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        std::size_t first = levels;
        if (i == 0) {
            first = 0;
        } else {
            for (std::size_t level = 0; level < levels; ++level)
                if (m_groupKeys[level][m_order[i]] != m_groupKeys[level][m_order[i - 1]]) {
                    first = level;
                    break;
                }
        }
        for (std::size_t level = first; level < levels; ++level) {
            auto& groups = byLevel[level];
            if (!groups.empty())
                groups.back().end = static_cast<std::uint32_t>(i);
            Group group;
            group.level = static_cast<int>(level);
            group.begin = static_cast<std::uint32_t>(i);
            if (level == 0) {
                group.row = static_cast<int>(groups.size());
            } else {
                Group& parent = byLevel[level - 1].back();
                group.parent = static_cast<int>(byLevel[level - 1].size()) - 1;
                group.row = parent.childCount++;
                if (parent.firstChild < 0)
                    parent.firstChild = static_cast<int>(groups.size());
            }
            groups.push_back(group);
        }
    }
    for (auto& groups : byLevel)
        if (!groups.empty())
            groups.back().end = static_cast<std::uint32_t>(m_order.size());

    // Local indices become global ones.
    for (std::size_t level = 0; level < levels; ++level)
        m_levelStart[level + 1] = m_levelStart[level] + static_cast<int>(byLevel[level].size());
    m_groups.reserve(static_cast<std::size_t>(m_levelStart[levels]));
    for (std::size_t level = 0; level < levels; ++level)
        for (Group group : byLevel[level]) {
            if (group.parent >= 0)
                group.parent += m_levelStart[level - 1];
            if (group.firstChild >= 0)
                group.firstChild += m_levelStart[level + 1];
            m_groups.push_back(group);
        }
}

bool GridModel::removeSlot(std::size_t slot)
{
    const auto it = std::find(m_order.begin(), m_order.end(), static_cast<std::uint32_t>(slot));
    if (it == m_order.end())
        return true;
    const auto position = static_cast<std::uint32_t>(it - m_order.begin());
    QModelIndex parent;
    int row = static_cast<int>(position);
    if (!m_groups.empty()) {
        const QModelIndex index = indexOfSlot(slot);
        const Group& group = m_groups[index.internalId() - 1];
        if (group.end - group.begin == 1)
            return false;
        parent = index.parent();
        row = index.row();
    }
    beginRemoveRows(parent, row, row);
    m_order.erase(it);
    for (Group& group : m_groups) {
        if (group.end > position)
            --group.end;
        if (group.begin > position)
            --group.begin;
    }
    endRemoveRows();
    return true;
}

GridModel::Node GridModel::nodeOf(const QModelIndex& index) const
{
    Node node;
    const auto id = index.internalId();
    const int parentLevel = id == 0 ? -1 : m_groups[id - 1].level;
    if (parentLevel + 1 < groupLevels()) {
        node.group = true;
        node.groupIndex = id == 0 ? index.row() : m_groups[id - 1].firstChild + index.row();
    } else {
        node.position = id == 0 ? static_cast<std::size_t>(index.row()) : m_groups[id - 1].begin + index.row();
    }
    return node;
}

bool GridModel::isGroup(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index).group;
}

std::size_t GridModel::slotOf(const QModelIndex& index) const
{
    return m_order[nodeOf(index).position];
}

QModelIndex GridModel::indexOfGroup(int group) const
{
    const Group& g = m_groups[static_cast<std::size_t>(group)];
    return createIndex(g.row, 0, static_cast<quintptr>(g.parent + 1));
}

QModelIndex GridModel::indexOfSlot(std::size_t slot) const
{
    const auto it = std::find(m_order.begin(), m_order.end(), static_cast<std::uint32_t>(slot));
    if (it == m_order.end())
        return {};
    const auto position = static_cast<std::uint32_t>(it - m_order.begin());
    if (m_groups.empty())
        return createIndex(static_cast<int>(position), 0, quintptr(0));
    const auto first = m_groups.begin() + m_levelStart[groupLevels() - 1];
    const auto last = m_groups.begin() + m_levelStart[groupLevels()];
    const auto inner =
        std::upper_bound(first, last, position, [](std::uint32_t p, const Group& g) { return p < g.begin; }) - 1;
    return createIndex(static_cast<int>(position - inner->begin), 0,
                       static_cast<quintptr>(inner - m_groups.begin() + 1));
}

std::vector<std::string> GridModel::groupIdentity(const QModelIndex& index) const
{
    std::vector<std::string> identity;
    const Node node = nodeOf(index);
    if (!node.group)
        return identity;
    const Group& g = m_groups[static_cast<std::size_t>(node.groupIndex)];
    // Read from a record that is still there: the rows are rebuilt after a delete, and the deleted record may
    // be the first of a group that keeps others.
    std::uint32_t slot = m_order[g.begin];
    for (std::uint32_t position = g.begin; position < g.end && m_table; ++position) {
        if (m_table->isLive(m_order[position])) {
            slot = m_order[position];
            break;
        }
    }
    for (int level = 0; level <= g.level; ++level) {
        identity.emplace_back();
        appendCellBytes(identity.back(), slot, m_plan.groups[static_cast<std::size_t>(level)].column);
    }
    return identity;
}

std::vector<QModelIndex> GridModel::allGroups() const
{
    std::vector<QModelIndex> groups;
    groups.reserve(m_groups.size());
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        groups.push_back(indexOfGroup(static_cast<int>(g)));
    return groups;
}

void GridModel::appendCellBytes(std::string& out, std::size_t slot, int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()) || !m_table)
        return;
    const int field = m_columns[static_cast<std::size_t>(column)].field;
    // While the table is being replaced under a suspended link the rows may outlive their records.
    if (field < 0 || !m_table->active() || static_cast<std::size_t>(field) >= m_table->fieldCount() ||
        !m_table->isLive(slot))
        return;
    m_table->appendDisplayText(out, static_cast<std::size_t>(field), slot);
}

QString GridModel::cellText(std::size_t slot, int column) const
{
    thread_local std::string bytes;
    bytes.clear();
    appendCellBytes(bytes, slot, column);
    return displayString(bytes);
}

QString GridModel::groupText(const QModelIndex& index) const
{
    const Node node = nodeOf(index);
    if (!node.group)
        return {};
    const Group& g = m_groups[static_cast<std::size_t>(node.groupIndex)];
    const int column = m_plan.groups[static_cast<std::size_t>(g.level)].column;
    return m_columns[static_cast<std::size_t>(column)].caption + QStringLiteral(" : ") +
           cellText(m_order[g.begin], column);
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    return createIndex(row, column, static_cast<quintptr>(nodeOf(parent).groupIndex + 1));
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    const auto id = child.internalId();
    if (!child.isValid() || id == 0)
        return {};
    return indexOfGroup(static_cast<int>(id - 1));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_groups.empty() ? static_cast<int>(m_order.size()) : m_levelStart[1];
    if (parent.column() != 0)
        return 0;
    const Node node = nodeOf(parent);
    if (!node.group)
        return 0;
    const Group& g = m_groups[static_cast<std::size_t>(node.groupIndex)];
    return g.level + 1 < groupLevels() ? g.childCount : static_cast<int>(g.end - g.begin);
}

int GridModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_columns.size()) + kIndicatorColumns;
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return parent.column() == 0 && nodeOf(parent).group;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node node = nodeOf(index);
    const int column = index.column() - kIndicatorColumns;
    if (role == Qt::DisplayRole) {
        if (node.group)
            return index.column() == 0 ? QVariant(groupText(index)) : QVariant();
        return column < 0 ? QVariant() : QVariant(cellText(m_order[node.position], column));
    }
    if (role == Qt::TextAlignmentRole && !node.group && column >= 0) {
        const int field = m_columns[static_cast<std::size_t>(column)].field;
        const bool number = field >= 0 && m_table && static_cast<std::size_t>(field) < m_table->fieldCount() &&
                            m_table->field(static_cast<std::size_t>(field)).dataType == FieldType::AutoInc;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < kIndicatorColumns || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<std::size_t>(section - kIndicatorColumns)].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!nodeOf(index).group)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace tavrin::grid
