#include "store/names.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>

namespace tavrin::store
{

namespace
{
constexpr std::size_t kMaxNameBytes = 30;

bool isTrimmed(unsigned char c)
{
    return c >= 1 && c <= 32;
}

constexpr std::string_view kBlank = "BLANK";
// Numbers of up to this many digits are held in runs; a longer one is held as any other name.
constexpr std::size_t kMaxRunDigits = 18;

std::size_t hashOf(std::string_view upper)
{
    return std::hash<std::string_view>{}(upper);
}

// A byte of a hash that its low bits, which choose the slot, leave free.
std::uint8_t tagOf(std::size_t hash)
{
    return static_cast<std::uint8_t>(hash >> 56);
}

// The number of a name of "Blank" (any case) and a decimal number without leading zeros; 0 for any other name.
std::uint64_t blankNumber(std::string_view name)
{
    if (name.size() <= kBlank.size() || name.size() > kBlank.size() + kMaxRunDigits || name[kBlank.size()] == '0')
        return 0;
    for (std::size_t i = 0; i < kBlank.size(); ++i)
        if (upperByte(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(kBlank[i]))
            return 0;
    std::uint64_t number = 0;
    for (const char digit : name.substr(kBlank.size())) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return number;
}

} // namespace

std::string storedFieldName(std::string_view name)
{
    std::string_view stored = name.substr(0, kMaxNameBytes);
    while (!stored.empty() && isTrimmed(static_cast<unsigned char>(stored.front())))
        stored.remove_prefix(1);
    while (!stored.empty() && isTrimmed(static_cast<unsigned char>(stored.back())))
        stored.remove_suffix(1);
    return std::string(stored);
}

bool isValidStoredName(std::string_view storedName)
{
    if (storedName.empty())
        return false;
    const unsigned char first = upperByte(static_cast<unsigned char>(storedName.front()));
    return (first >= 'A' && first <= 'Z') || first == '_' || (first >= 129 && first <= 254);
}

bool FieldNameSet::insert(std::string_view name)
{
    const std::uint64_t number = blankNumber(name);
    return number != 0 ? insertBlanks(number, 1) : insertOther(name);
}

void FieldNameSet::clear()
{
    // The memory goes too: a header of millions of names leaves much of it.
    *this = FieldNameSet();
}

bool FieldNameSet::insertBlanks(std::uint64_t first, std::uint64_t count)
{
    // The common case: the numbers after the last run's last, which extend that run.
    if (first == m_lastEnd) {
        m_lastEnd = m_lastRun->second += count;
        return true;
    }
    const bool inserted = insertRun(first, first + count);
    m_lastRun = std::prev(m_runs.end());
    m_lastEnd = m_lastRun->second;
    return inserted;
}

bool FieldNameSet::insertRun(std::uint64_t first, std::uint64_t end)
{
    auto next = m_runs.upper_bound(first);
    const bool joinsBefore = next != m_runs.begin() && std::prev(next)->second >= first;
    if ((joinsBefore && std::prev(next)->second > first) || (next != m_runs.end() && next->first < end))
        return false;
    const bool joinsNext = next != m_runs.end() && next->first == end;
    if (joinsNext)
        end = next->second;
    if (joinsBefore)
        std::prev(next)->second = end;
    else
        m_runs.emplace_hint(next, first, end);
    if (joinsNext)
        m_runs.erase(next);
    return true;
}

void FieldNameSet::reserve(std::size_t names, std::size_t bytes)
{
    m_bytes.reserve(bytes);
    m_ends.reserve(names);
}

std::string_view FieldNameSet::other(std::uint32_t index) const
{
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[index] - begin);
}

std::size_t FieldNameSet::upperHash(std::string_view name, std::string& upper)
{
    upper.resize(name.size());
    std::transform(name.begin(), name.end(), upper.begin(),
                   [](char c) { return static_cast<char>(upperByte(static_cast<unsigned char>(c))); });
    return hashOf(upper);
}

void FieldNameSet::expect(std::string_view name)
{
    // An empty name becomes a "Blank" name, held among the runs, as such names are.
    if (m_slots.empty() || name.empty() || blankNumber(name) != 0)
        return;
    const std::size_t slot = upperHash(name, m_expected) & (m_slots.size() - 1);
    __builtin_prefetch(&m_slots[slot]);
    __builtin_prefetch(&m_tags[slot]);
}

bool FieldNameSet::insertOther(std::string_view name)
{
    const std::size_t hash = upperHash(name, m_upper);
    // Names and their bytes are counted in 32 bits, which no header that fits in memory passes.
    if (m_ends.size() >= std::numeric_limits<std::uint32_t>::max() / 2 ||
        m_bytes.size() + m_upper.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    // Room first, so that nothing changes when it cannot be had; at most three slots in four are taken.
    if (4 * (m_ends.size() + 1) > 3 * m_slots.size()) {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(16, 2 * m_slots.size()), 0);
        std::vector<std::uint8_t> tags(slots.size(), 0);
        const std::size_t mask = slots.size() - 1;
        // The hashes are worked out some names ahead, and their places fetched meanwhile.
        constexpr std::uint32_t kAhead = 16;
        std::size_t ahead[kAhead];
        const auto count = static_cast<std::uint32_t>(m_ends.size());
        for (std::uint32_t index = 0; index < std::min(kAhead, count); ++index)
            ahead[index] = hashOf(other(index));
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::size_t placed = ahead[index % kAhead];
            if (index + kAhead < count) {
                const std::size_t next = hashOf(other(index + kAhead));
                ahead[index % kAhead] = next;
                __builtin_prefetch(&slots[next & mask], 1);
                __builtin_prefetch(&tags[next & mask], 1);
            }
            std::size_t slot = placed & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = index + 1;
            tags[slot] = tagOf(placed);
        }
        m_slots.swap(slots);
        m_tags.swap(tags);
    }
    // A slot's tag, a byte of its name's hash, spares looking at the names of most slots passed on the way.
    const std::size_t mask = m_slots.size() - 1;
    const std::uint8_t tag = tagOf(hash);
    std::size_t slot = hash & mask;
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask)
        if (m_tags[slot] == tag && other(m_slots[slot] - 1) == m_upper)
            return false;
    if (m_ends.size() == m_ends.capacity())
        m_ends.reserve(2 * m_ends.size() + 1);
    m_bytes.append(m_upper);
    m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    m_slots[slot] = static_cast<std::uint32_t>(m_ends.size());
    m_tags[slot] = tag;
    return true;
}

} // namespace tavrin::store
