#include "store/names.h"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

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

// The number of a name of "Blank" (any case) and a decimal number without leading zeros; 0 for any other name.
std::uint64_t blankNumber(std::string_view name)
{
    if (name.size() <= kBlank.size() || name.size() > kBlank.size() + kMaxRunDigits || name[kBlank.size()] == '0')
        return 0;
    // The loader's own spelling first: it gives millions of these.
    if (std::memcmp(name.data(), "Blank", kBlank.size()) != 0) {
        for (std::size_t i = 0; i < kBlank.size(); ++i)
            if (upperByte(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(kBlank[i]))
                return 0;
    }
    std::uint64_t number = 0;
    for (const char digit : name.substr(kBlank.size())) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return number;
}

std::size_t hashOf(std::string_view upper)
{
    return std::hash<std::string_view>{}(upper);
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
    m_runs.clear();
    m_lastEnd = 0;
    m_bytes.clear();
    m_ends.clear();
    m_slots.clear();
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

std::string_view FieldNameSet::other(std::uint32_t index) const
{
    const std::uint64_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_bytes).substr(begin, m_ends[index] - begin);
}

bool FieldNameSet::insertOther(std::string_view name)
{
    const std::string upper = upperCased(name);
    if (m_ends.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("too many field names");
    // Room first, so that nothing changes when it cannot be had; at most half the slots are taken.
    if (2 * (m_ends.size() + 1) > m_slots.size()) {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(16, 2 * m_slots.size()), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t index = 0; index < m_ends.size(); ++index) {
            std::size_t slot = hashOf(other(index)) & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = index + 1;
        }
        m_slots.swap(slots);
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hashOf(upper) & mask;
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask)
        if (other(m_slots[slot] - 1) == upper)
            return false;
    if (m_ends.size() == m_ends.capacity())
        m_ends.reserve(2 * m_ends.size() + 1);
    m_bytes.append(upper);
    m_ends.push_back(m_bytes.size());
    m_slots[slot] = static_cast<std::uint32_t>(m_ends.size());
    return true;
}

} // namespace tavrin::store
