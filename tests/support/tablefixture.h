#pragma once
// A table built the way the loader builds one, for the tests of the store, the grid and the window: "ID" first,
// then one field per column (text 100, dates 0), the one index on "ID", and each record inserted, given a new
// "ID" and its texts for fields 1 onward, and posted.

#include "store/table.h"

#include <string>
#include <vector>

namespace tavrin::test
{

struct Column {
    std::string name;
    store::FieldType type = store::FieldType::String;
};

// Names `table` and defines its fields and index, as the loader does, without creating it.
inline void defineTable(store::Table& table, const std::string& tableName, const std::vector<Column>& columns)
{
    using store::FieldType;
    table.setTableName(tableName);
    table.setExclusive(true);
    table.fieldDefs().clear();
    table.fieldDefs().add("ID", FieldType::AutoInc, 0, true);
    for (const Column& column : columns)
        table.fieldDefs().add(column.name, column.type, column.type == FieldType::String ? 100 : 0, false);
    table.indexDefs().clear();
    table.indexDefs().add("", "ID", true);
}

// Inserts and posts one record of `texts` for fields 1 onward.
inline void addRecord(store::Table& table, const std::vector<std::string>& texts)
{
    table.insert();
    table.setNull(0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        table.setText(i + 1, texts[i]);
    table.post();
}

// Every record of the table as its display texts from `firstField` on, in table order.
inline std::vector<std::vector<std::string>> recordTexts(const store::Table& table, std::size_t firstField)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::size_t slot : table.liveSlots()) {
        std::vector<std::string> row;
        for (std::size_t field = firstField; field < table.fieldCount(); ++field)
            row.push_back(table.displayText(field, slot));
        rows.push_back(row);
    }
    return rows;
}

} // namespace tavrin::test
