#pragma once
// A table's records as the lines of a CSV file: a data line added as a record (the load), and the room the lines
// of every record can take (the save).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/commatext.h"
#include "store/table.h"

namespace tavrin::store
{

// "List index out of bounds (index)": a value list read at an index it does not hold.
[[noreturn]] void throwListIndexOutOfBounds(std::size_t index);

// Adds one record to an open table for each data line it is given: the line re-quoted and split into its values,
// value j going to field j+1 and field 0 ("ID") numbered by the table. The fields after the line's last value stay
// null.
class LineRecords
{
public:
    explicit LineRecords(Table& table);
    LineRecords(const LineRecords&) = delete;
    LineRecords& operator=(const LineRecords&) = delete;

    // Adds the record of `line`; false, with nothing added, for a line that holds no value (a blank line). A line
    // with more values than the table has fields after "ID" fails with "List index out of bounds (n)" at its first
    // value too many, n being the field it would go to; a value its field refuses fails with the field's message.
    // Either way the table is left browsing, the records before the line kept and no record half-added.
    bool add(std::string_view line)
    {
        // One value more than there are fields is enough to fail the line.
        lineToValues(line, m_values, m_scratch, m_fieldCount);
        if (m_values.empty())
            return false;
        // The common line goes into the table in one step; a line with a value too many takes the long road.
        if (m_values.size() < m_fieldCount)
            m_table.appendRecord(m_values);
        else
            failFieldByField();
        return true;
    }

private:
    // The long road of a line with a value too many: the fields set one by one until the failure.
    [[noreturn]] void failFieldByField();

    Table& m_table;
    std::size_t m_fieldCount;
    std::vector<std::string_view> m_values;
    std::string m_scratch; // the unquoted values of the line last split
};

// The most bytes the lines of all records of `table` can take as RecordCommaText writes them, fields 1 to
// `count`, CR LF after each: the size a save can set aside before it writes.
std::uint64_t mostRecordLineBytes(const Table& table, std::size_t count);

} // namespace tavrin::store
