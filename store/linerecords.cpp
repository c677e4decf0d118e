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

void LineRecords::failFieldByField()
{
    // The line holds a value for every field after "ID" and one more. Its fields are set in order, so that a
    // value a field refuses fails before the value without a field does; the record is never posted.
    m_table.insert();
    try {
        m_table.setNull(0);
        for (std::size_t field = 1; field < m_fieldCount; ++field)
            m_table.setText(field, m_values[field - 1]);
        throwListIndexOutOfBounds(m_fieldCount);
    } catch (...) {
        // Never leave a partial record behind: the records before this line stay.
        if (m_table.state() == TableState::Insert)
            m_table.cancel();
        throw;
    }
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
