/*
 * A flat Qt item model over a table's live records that orders them by ranks and groups them in
 * nested levels. rebuild takes a RowPlan, sorts record slots into m_order, and buildGroups cuts
 * m_order into groups level by level, m_levelStart marking where each level's groups start in
 * m_groups. buildRows then lists the shown rows in m_rows, where an entry tagged kGroupRow is a
 * group index and an untagged one a position in m_order. Without grouping m_rows stays empty and
 * row n is m_order[n]. setExpanded and removeSlot splice m_rows in place, and each change to
 * m_rows is followed by indexRows to keep m_rowOfGroup right.
 */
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
    // Capacity is a power of two, at least 16 and at least twice the rows, so the table is at most
    // half full and probing always finds a free bucket; 20 rows give 64.
    std::size_t capacity = 16;
    while (capacity < rows.size() * 2)
        capacity *= 2;
    // Masking works as modulo only because capacity is a power of two.
    const std::size_t mask = capacity - 1;
    constexpr std::uint32_t kFree = UINT32_MAX;
    std::vector<std::uint32_t> buckets(capacity, kFree);
    std::vector<Value> distinct;
    for (const std::uint32_t slot : rows) {
        const Value value = valueOf(slot);
        std::size_t at = hash(value) & mask;
        // Linear probing: step on until a free bucket or one holding an equal value.
        while (buckets[at] != kFree && distinct[buckets[at]] != value)
            at = (at + 1) & mask;
        if (buckets[at] == kFree) {
            buckets[at] = static_cast<std::uint32_t>(distinct.size());
            distinct.push_back(value);
        }
        // Holds the value's first-seen id for now; the loop below turns it into its rank.
        keys[slot] = buckets[at];
    }
    // Ids sorted by their values give ranks: values b, a, b give ids 0, 1, 0, byValue 1, 0 and
    // ranks 1, 0, 1, and the function returns 2.
    std::vector<std::uint32_t> byValue(distinct.size());
    std::iota(byValue.begin(), byValue.end(), 0u);
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t i = 0; i < byValue.size(); ++i)
        rank[byValue[i]] = i;
    // Only the listed slots are written; other slots keep what keys held.
    for (const std::uint32_t slot : rows)
        keys[slot] = rank[keys[slot]];
    return distinct.size();
}

// Spreads the bits of a number for open addressing.
std::size_t mixBits(std::uint64_t value)
{
    // The multiply and shifts carry high bits into the low bits that the mask keeps, so dates
    // differing only in high bits still spread across buckets.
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
    // The group ranks are dropped with the rows, so the next rebuild computes them again.
    m_groups.clear();
    m_levelStart.clear();
    m_groupKeys.clear();
    m_groupCounts.clear();
    m_groupRanksValid = false;
    m_expanded.clear();
    m_rows.clear();
    m_rowOfGroup.clear();
    m_plan = RowPlan{};
    endResetModel();
}

void GridModel::appendColumn(ModelColumn column)
{
    const int section = columnCount();
    beginInsertColumns({}, section, section);
    m_columns.push_back(std::move(column));
    endInsertColumns();
}

void GridModel::setColumn(int index, ModelColumn column)
{
    m_columns[static_cast<std::size_t>(index)] = std::move(column);
    // The column's field may have changed, so its group ranks may not be reused.
    m_groupRanksValid = false;
    const int section = index + kIndicatorColumns;
    emit headerDataChanged(Qt::Horizontal, section, section);
    // Every shown row's cell in the section changes; nothing to signal with no rows.
    if (rowCount() > 0)
        emit dataChanged(this->index(0, section), this->index(rowCount() - 1, section));
}

GridModel::Ranks GridModel::ranks(int column) const
{
    Ranks ranks;
    // One rank per table slot, all 0 at first; slots outside m_order stay 0.
    ranks.rank.assign(m_table ? m_table->slotCount() : 0, 0);
    const int field = column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column].field : -1;
    // An unbound or out-of-range column returns at once with every rank 0.
    if (field < 0 || !m_table || static_cast<std::size_t>(field) >= m_table->fieldCount())
        return ranks;
    const auto f = static_cast<std::size_t>(field);
    const std::hash<std::string_view> textHash;
    // Empty values rank below every value.
    switch (m_table->field(f).dataType) {
    // An AutoInc value ranks by its slot; count is the slot count, so every rank is below it.
    case FieldType::AutoInc:
        for (const std::uint32_t slot : m_order)
            ranks.rank[slot] = slot;
        ranks.count = std::max<std::uint64_t>(ranks.rank.size(), 1);
        break;
    case FieldType::Date:
        ranks.count = rankValues<std::int64_t>(
            ranks.rank, m_order,
            [&](std::uint32_t slot) {
                // Dates become 64-bit numbers so they share one hash and compare as integers.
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
        // Other types rank by their display text, kept in texts so the views stay valid; the order
        // is that of the text, so 10 ranks below 9.
        std::vector<std::string> texts(ranks.rank.size());
        for (const std::uint32_t slot : m_order)
            texts[slot] = m_table->displayText(f, slot);
        ranks.count = rankValues<std::string_view>(
            ranks.rank, m_order, [&](std::uint32_t slot) { return std::string_view(texts[slot]); }, textHash);
        break;
    }
    }
    // At least 1, so count - 1 in the bit widths and the descending flip never wraps, as with no
    // rows.
    ranks.count = std::max<std::uint64_t>(ranks.count, 1);
    return ranks;
}

void GridModel::rebuild(const RowPlan& plan, bool keepOpen)
{
    // The groups as they were, to open the same ones again.
    const bool sameColumns =
        std::equal(m_plan.groups.begin(), m_plan.groups.end(), plan.groups.begin(), plan.groups.end(),
                   [](const OrderKey& a, const OrderKey& b) { return a.column == b.column; });
    const bool sameDirections =
        std::equal(m_plan.groups.begin(), m_plan.groups.end(), plan.groups.begin(), plan.groups.end(),
                   [](const OrderKey& a, const OrderKey& b) { return a.descending == b.descending; });
    std::vector<Group> oldGroups;
    std::vector<std::uint32_t> oldOrder;
    std::vector<char> oldExpanded;
    std::vector<int> oldLevelStart;
    // Old groups are kept only when asked and the grouping columns are the same; otherwise nothing
    // reopens.
    if (keepOpen && sameColumns) {
        oldGroups = std::move(m_groups);
        oldOrder = std::move(m_order);
        oldExpanded = std::move(m_expanded);
        oldLevelStart = m_levelStart;
    }
    // The grouping columns' ranks serve the next rebuild while the columns keep their fields: records only ever
    // go, which leaves gaps in the ranks but not a change of their order.
    const bool sameFields = m_groupRanksValid;
    std::vector<std::pair<int, Ranks>> reusable;
    // Ranks are moved out of the members before they are cleared below.
    if (sameFields)
        for (std::size_t level = 0; level < m_groupKeys.size(); ++level)
            reusable.emplace_back(m_plan.groups[level].column,
                                  Ranks{std::move(m_groupKeys[level]), m_groupCounts[level]});
    beginResetModel();
    m_plan = plan;
    m_order.clear();
    m_groups.clear();
    m_levelStart.clear();
    m_groupKeys.clear();
    m_groupCounts.clear();
    m_groupRanksValid = false;
    // No key field or a closed table gives no rows; the plan's groups are dropped too, so the next
    // rebuild sees no previous grouping.
    if (plan.keyField >= 0 && m_table && m_table->active()) {
        const std::vector<std::size_t> live = m_table->liveSlots();
        m_order.assign(live.begin(), live.end());

        struct Key {
            Ranks ranks;
            bool descending;
            std::uint64_t at(std::uint32_t slot) const
            {
                // Descending flips the rank: with count 5, rank 0 becomes 4 and 4 becomes 0.
                return descending ? ranks.count - 1 - ranks.rank[slot] : ranks.rank[slot];
            }
        };
        std::vector<Key> keys;
        const auto groupRanks = [&](int column) -> Ranks {
            for (auto& [reusedColumn, reused] : reusable)
                if (reusedColumn == column && reused.rank.size() == m_table->slotCount())
                    return std::move(reused);
            return ranks(column);
        };
        for (const OrderKey& key : plan.groups)
            keys.push_back({groupRanks(key.column), key.descending});
        for (const OrderKey& key : plan.sorts)
            keys.push_back({ranks(key.column), key.descending});
        // When the key field is AutoInc or not a field, the final slot compare breaks ties;
        // otherwise the key field's column, if any column shows it, is the last key, ascending.
        const bool keyIsPosition =
            static_cast<std::size_t>(plan.keyField) >= m_table->fieldCount() ||
            m_table->field(static_cast<std::size_t>(plan.keyField)).dataType == FieldType::AutoInc;
        if (!keys.empty() && !keyIsPosition) {
            const auto keyColumn = std::find_if(m_columns.begin(), m_columns.end(),
                                                [&](const ModelColumn& c) { return c.field == plan.keyField; });
            if (keyColumn != m_columns.end())
                keys.push_back({ranks(static_cast<int>(keyColumn - m_columns.begin())), false});
        }

        // With no keys m_order stays in the order of the live slots.
        if (!keys.empty()) {
            // Every key is a rank below its count: as many keys as fit are packed into one number, most
            // significant first, so most comparisons are one integer compare. Keys that do not fit are looked
            // up on a tie.
            std::size_t packed = 0;
            int bits = 0;
            while (packed < keys.size()) {
                // A key of count 1 takes 0 bits; counts 3, 1000 and 2 take 2, 10 and 1 bits, 13 in
                // all.
                const int width = std::bit_width(keys[packed].ranks.count - 1);
                // Packing stops at the first key that does not fit; every later key is compared
                // only on a tie.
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
                    // A 64-bit key can only be packed alone, and shifting by 64 is undefined, so
                    // it is stored as is.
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
                // The slot settles any remaining tie, so equal keys keep slot order.
                return a.slot < b.slot;
            });
            for (std::size_t i = 0; i < items.size(); ++i)
                m_order[i] = items[i].slot;
        }
        // Grouping keys were pushed first, so keys[level] is that level's key; its ranks move into
        // the members for buildGroups and a later rebuild.
        for (std::size_t level = 0; level < plan.groups.size(); ++level) {
            m_groupCounts.push_back(keys[level].ranks.count);
            m_groupKeys.push_back(std::move(keys[level].ranks.rank));
        }
        m_groupRanksValid = true;
        buildGroups();
        // Every group starts closed.
        m_expanded.assign(m_groups.size(), 0);
        if (!oldGroups.empty()) {
            // Records only ever go: over the same fields, as many groups at every level, in the same directions,
            // are the same groups in the same order. Otherwise an open group is found again by one of its live
            // records.
            if (sameFields && sameDirections && oldLevelStart == m_levelStart) {
                m_expanded = std::move(oldExpanded);
            } else {
                std::vector<std::pair<int, std::size_t>> open;
                for (std::size_t g = 0; g < oldGroups.size(); ++g) {
                    // A group is found again through one of its records still live in the old
                    // order.
                    const std::size_t slot = oldExpanded[g] ? liveSlotOf(oldGroups[g], oldOrder) : SIZE_MAX;
                    if (slot != SIZE_MAX)
                        open.emplace_back(oldGroups[g].level, slot);
                }
                reopen(open);
            }
        }
        buildRows();
    } else {
        m_plan.groups.clear();
    }
    endResetModel();
}

void GridModel::reopen(const std::vector<std::pair<int, std::size_t>>& open)
{
    // Slot -> group of each level, in one pass over the groups: as many groups may be open as there are rows.
    const std::size_t levels = m_groupKeys.size();
    std::vector<std::vector<std::uint32_t>> groupOfSlot(levels);
    for (const auto& [level, slot] : open) {
        // Levels beyond the current grouping are skipped.
        if (static_cast<std::size_t>(level) >= levels)
            continue;
        auto& groups = groupOfSlot[static_cast<std::size_t>(level)];
        // A level's slot-to-group map is built the first time an open group at that level asks for
        // it.
        if (groups.empty()) {
            groups.assign(m_table->slotCount(), UINT32_MAX);
            for (int g = m_levelStart[static_cast<std::size_t>(level)];
                 g < m_levelStart[static_cast<std::size_t>(level) + 1]; ++g)
                for (std::uint32_t p = m_groups[static_cast<std::size_t>(g)].begin;
                     p < m_groups[static_cast<std::size_t>(g)].end; ++p)
                    groups[m_order[p]] = static_cast<std::uint32_t>(g);
        }
        // Only that group opens; if its parent stays closed, it shows once the parent opens.
        if (slot < groups.size() && groups[slot] != UINT32_MAX)
            m_expanded[groups[slot]] = 1;
    }
}

std::size_t GridModel::liveSlotOf(const Group& group, const std::vector<std::uint32_t>& order) const
{
    // The rows are rebuilt after a delete, and the deleted record may be the first of a group that keeps others.
    for (std::uint32_t position = group.begin; position < group.end && m_table; ++position)
        if (m_table->isLive(order[position]))
            return order[position];
    // SIZE_MAX when the group has no live record left.
    return SIZE_MAX;
}

void GridModel::appendShownChildren(std::vector<std::uint32_t>& rows, int group) const
{
    const Group& g = m_groups[static_cast<std::size_t>(group)];
    // Outer groups list their child groups, recursing into open ones; innermost groups list their
    // record positions.
    if (g.level + 1 < groupLevels()) {
        for (int child = g.firstChild; child < g.firstChild + g.childCount; ++child) {
            rows.push_back(static_cast<std::uint32_t>(child) | kGroupRow);
            if (m_expanded[static_cast<std::size_t>(child)])
                appendShownChildren(rows, child);
        }
    } else {
        for (std::uint32_t position = g.begin; position < g.end; ++position)
            rows.push_back(position);
    }
}

void GridModel::buildRows()
{
    m_rows.clear();
    // Without grouping, rows are read from m_order and m_rows stays empty.
    if (m_groups.empty()) {
        m_rowOfGroup.clear();
        return;
    }
    // Groups 0 to m_levelStart[1] - 1 are the top level, always shown.
    for (int group = 0; group < m_levelStart[1]; ++group) {
        m_rows.push_back(static_cast<std::uint32_t>(group) | kGroupRow);
        if (m_expanded[static_cast<std::size_t>(group)])
            appendShownChildren(m_rows, group);
    }
    indexRows();
}

void GridModel::indexRows()
{
    // -1 marks a group with no shown row.
    m_rowOfGroup.assign(m_groups.size(), -1);
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row] & kGroupRow)
            m_rowOfGroup[m_rows[row] & ~kGroupRow] = static_cast<int>(row);
}

int GridModel::rowDepth(std::uint32_t entry) const
{
    // A record row is one level deeper than any group row.
    return entry & kGroupRow ? m_groups[entry & ~kGroupRow].level : groupLevels();
}

int GridModel::groupAt(int level, std::uint32_t position) const
{
    const auto first = m_groups.begin() + m_levelStart[static_cast<std::size_t>(level)];
    const auto last = m_groups.begin() + m_levelStart[static_cast<std::size_t>(level) + 1];
    // The first group beginning after position is found; the one before it holds the position.
    // With begins 0, 3, 7, position 5 gives the group at 3.
    const auto group =
        std::upper_bound(first, last, position, [](std::uint32_t p, const Group& g) { return p < g.begin; }) - 1;
    return static_cast<int>(group - m_groups.begin());
}

int GridModel::shownRowOf(std::uint32_t position, int depth) const
{
    // Without grouping the position is the row.
    if (m_groups.empty())
        return static_cast<int>(position);
    int row = -1;
    for (int level = 0; level < groupLevels(); ++level) {
        const auto group = static_cast<std::size_t>(groupAt(level, position));
        // A group with no shown row leaves the last shown ancestor's row, -1 at the top.
        if (m_rowOfGroup[group] < 0)
            return row;
        row = m_rowOfGroup[group];
        // Stops at a closed group, or at the asked depth: INT_MAX asks for the record's own row.
        if (level >= depth || !m_expanded[group])
            return row;
    }
    // Past the innermost open group row: row 10 with begin 40 puts position 42 at row 13.
    return row + 1 +
           static_cast<int>(position - m_groups[static_cast<std::size_t>(groupAt(groupLevels() - 1, position))].begin);
}

bool GridModel::isExpanded(const QModelIndex& index) const
{
    const Node node = index.isValid() ? nodeOf(index) : Node{};
    return node.group && m_expanded[static_cast<std::size_t>(node.groupIndex)];
}

void GridModel::setExpanded(const QModelIndex& index, bool expanded)
{
    // An unchanged state returns early, so no empty insert or remove is signalled.
    if (!isGroup(index) || isExpanded(index) == expanded)
        return;
    const auto group = static_cast<std::size_t>(nodeOf(index).groupIndex);
    const int row = index.row();
    if (expanded) {
        std::vector<std::uint32_t> shown;
        // The rows to show are listed before the insert is announced, so its range is known.
        appendShownChildren(shown, static_cast<int>(group));
        beginInsertRows({}, row + 1, row + static_cast<int>(shown.size()));
        m_expanded[group] = 1;
        m_rows.insert(m_rows.begin() + row + 1, shown.begin(), shown.end());
        indexRows();
        endInsertRows();
    } else {
        const int level = m_groups[group].level;
        std::size_t end = static_cast<std::size_t>(row) + 1;
        // Rows after the group deeper than its level belong to it; the first at its level or above
        // ends them.
        while (end < m_rows.size() && rowDepth(m_rows[end]) > level)
            ++end;
        beginRemoveRows({}, row + 1, static_cast<int>(end) - 1);
        m_expanded[group] = 0;
        m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + static_cast<std::ptrdiff_t>(end));
        indexRows();
        endRemoveRows();
    }
    // The group row itself changes too.
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
}

void GridModel::setAllExpanded(bool expanded)
{
    // All rows change, so one reset replaces many inserts or removes.
    beginResetModel();
    std::fill(m_expanded.begin(), m_expanded.end(), expanded ? 1 : 0);
    buildRows();
    endResetModel();
}

int GridModel::depth(const QModelIndex& index) const
{
    return index.isValid() && !m_groups.empty() ? rowDepth(m_rows[static_cast<std::size_t>(index.row())]) : 0;
}

GridModel::Place GridModel::placeOf(const QModelIndex& index) const
{
    Place place;
    if (!index.isValid())
        return place;
    place.row = index.row();
    const Node node = nodeOf(index);
    if (node.group) {
        const Group& g = m_groups[static_cast<std::size_t>(node.groupIndex)];
        place.depth = g.level;
        // A group row is found again by a live record at the group's level.
        place.slot = liveSlotOf(g, m_order);
    } else {
        // INT_MAX depth asks for the record's own row; a deleted record leaves slot SIZE_MAX, so
        // indexOfPlace falls back to the row number.
        place.depth = INT_MAX;
        const std::uint32_t slot = m_order[node.position];
        if (m_table && m_table->isLive(slot))
            place.slot = slot;
    }
    return place;
}

QModelIndex GridModel::indexOfPlace(const Place& place) const
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    if (place.slot != SIZE_MAX) {
        // Linear search for the record; shownRowOf gives its row, or that of its innermost shown
        // group no deeper than place.depth.
        const auto it = std::find(m_order.begin(), m_order.end(), static_cast<std::uint32_t>(place.slot));
        if (it != m_order.end())
            return index(shownRowOf(static_cast<std::uint32_t>(it - m_order.begin()), place.depth), 0);
    }
    // Else the old row number, clamped: row 12 among 10 rows gives row 9.
    return index(std::clamp(place.row, 0, rows - 1), 0);
}

void GridModel::buildGroups()
{
    const std::size_t levels = m_groupKeys.size();
    m_levelStart.assign(levels + 1, 0);
    // No grouping: m_levelStart is just {0} and no groups are made.
    if (levels == 0)
        return;
    std::vector<std::vector<Group>> byLevel(levels);
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        // first is the shallowest level whose key changed from the previous record, and new groups
        // start at it and every deeper level. With keys (A, x), (A, y), (B, y), the second record
        // starts an inner group and the third starts both.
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
            // The parent is the last group of the level above, started at this record or earlier.
            // firstChild is an index within its level until it is made global below.
            if (level > 0) {
                Group& parent = byLevel[level - 1].back();
                ++parent.childCount;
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
            if (group.firstChild >= 0)
                group.firstChild += m_levelStart[level + 1];
            m_groups.push_back(group);
        }
}

bool GridModel::removeSlot(std::size_t slot)
{
    const auto it = std::find(m_order.begin(), m_order.end(), static_cast<std::uint32_t>(slot));
    // A record not in the rows needs nothing removed.
    if (it == m_order.end())
        return true;
    const auto position = static_cast<std::uint32_t>(it - m_order.begin());
    const bool grouped = !m_groups.empty();
    if (grouped) {
        const Group& inner = m_groups[static_cast<std::size_t>(groupAt(groupLevels() - 1, position))];
        // The last record of its innermost group takes the group with it; false lets the caller
        // rebuild the rows.
        if (inner.end - inner.begin == 1)
            return false;
    }
    // The record's row when all its groups are open, else the row of its closed group.
    const int row = shownRowOf(position, INT_MAX);
    // A record in a closed group has no row of its own to remove.
    const bool shown = !grouped || m_rows[static_cast<std::size_t>(row)] == position;
    if (shown)
        beginRemoveRows({}, row, row);
    m_order.erase(it);
    // Group ranges after the removed position shift down by one; the group holding it shrinks.
    for (Group& group : m_groups) {
        if (group.end > position)
            --group.end;
        if (group.begin > position)
            --group.begin;
    }
    if (grouped) {
        if (shown)
            m_rows.erase(m_rows.begin() + row);
        // Record positions after the removed one shift down too.
        for (std::uint32_t& entry : m_rows)
            if (!(entry & kGroupRow) && entry > position)
                --entry;
        indexRows();
    }
    if (shown)
        endRemoveRows();
    return true;
}

GridModel::Node GridModel::nodeOf(const QModelIndex& index) const
{
    Node node;
    if (m_groups.empty()) {
        node.position = static_cast<std::size_t>(index.row());
        return node;
    }
    const std::uint32_t entry = m_rows[static_cast<std::size_t>(index.row())];
    node.group = (entry & kGroupRow) != 0;
    if (node.group)
        node.groupIndex = static_cast<int>(entry & ~kGroupRow);
    else
        node.position = entry;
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
    // One buffer per thread, reused from call to call.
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
    // The caption, " : ", then the group's first record's cell text.
    return m_columns[static_cast<std::size_t>(column)].caption + QStringLiteral(" : ") +
           cellText(m_order[g.begin], column);
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    // The view asks for every row when it lays them out: the counts are read here, not through calls.
    const std::size_t rows = m_groups.empty() ? m_order.size() : m_rows.size();
    if (parent.isValid() || row < 0 || column < 0 ||
        static_cast<std::size_t>(column) >= m_columns.size() + kIndicatorColumns ||
        static_cast<std::size_t>(row) >= rows)
        return {};
    return createIndex(row, column);
}

QModelIndex GridModel::parent(const QModelIndex&) const
{
    return {};
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_groups.empty() ? m_order.size() : m_rows.size());
}

int GridModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_columns.size()) + kIndicatorColumns;
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    // Only the root has children.
    return !parent.isValid() && rowCount() > 0;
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
        // AutoInc cells align right, other cells left.
        const bool number = field >= 0 && m_table && static_cast<std::size_t>(field) < m_table->fieldCount() &&
                            m_table->field(static_cast<std::size_t>(field)).dataType == FieldType::AutoInc;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The indicator sections have no header data.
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tavrin::grid
