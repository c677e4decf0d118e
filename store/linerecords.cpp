#include "store/linerecords.h"

#include <exception>

#include "runtime/commatext.h"
#include "runtime/failure.h"

namespace tavrin::store
{

void throwListIndexOutOfBounds(std::size_t index)
{
    throw Failure("List index out of bounds (" + std::to_string(index) + ")");
}

LineRecords::LineRecords(Table& table) : m_table(table), m_fieldCount(table.fieldCount()) {}

bool LineRecords::add(std::string_view line)
{
    // One value more than there are fields is enough to fail the line.
    lineToValues(line, m_values, m_scratch, m_fieldCount);
    if (m_values.empty())
        return false;
    // The common line goes into the table in one step; a line with too many values takes the long road, which
    // sets the fields it can before it fails.
    if (m_values.size() < m_fieldCount) {
        m_table.appendRecord(m_values);
        return true;
    }
    m_table.insert();
    try {
        m_table.setNull(0);
        for (std::size_t j = 0; j < m_values.size(); ++j) {
            if (j + 1 >= m_fieldCount)
                throwListIndexOutOfBounds(j + 1);
            m_table.setText(j + 1, m_values[j]);
        }
        m_table.post();
    } catch (...) {
        // Never leave a partial record behind: the records before this line stay.
        if (m_table.state() == TableState::Insert)
            m_table.cancel();
        throw;
    }
    return true;
}

std::uint64_t mostRecordLineBytes(const Table& table, std::size_t count)
{
    // Text values are bounded by the bytes the table holds; every other value by its field's longest text.
    std::uint64_t otherBytes = 0;
    for (std::size_t k = 1; k <= count; ++k)
        if (table.field(k).dataType != FieldType::String)
            otherBytes += table.longestDisplayText(k);
    const std::uint64_t records = table.recordCount();
    return mostCommaTextBytes(table.textBytes() + records * otherBytes, records * count, records);
}

} // namespace tavrin::store
