#pragma once
// Shared helpers of the store tests: a table under a name of its own, defined the way the loader defines one.

#include "store/table.h"
#include "tests/support/tablefixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::store::test
{

using tavrin::test::Column;
using tavrin::test::defineTable;

inline std::vector<Column> textColumns(std::size_t count)
{
    std::vector<Column> columns;
    for (std::size_t i = 0; i < count; ++i)
        columns.push_back({"c" + std::to_string(i + 1), FieldType::String});
    return columns;
}

// Closes and deletes the table when the test ends, whatever happened, so names never leak between tests.
class StoreTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        table.close();
        try {
            table.deleteTable();
        } catch (const EngineError&) {
        }
    }

    void createOpen(const std::vector<Column>& columns, const std::string& tableName = "memory.dat")
    {
        defineTable(table, tableName, columns);
        table.createTable();
        table.open();
    }

    // Inserts and posts one record from texts for fields 1 onward, as the loader does.
    void add(const std::vector<std::string>& values) { tavrin::test::addRecord(table, values); }

    Table table;
};

// The message of the failure `work` throws, or "(nothing thrown)".
template <class Error, class Work> std::string messageOf(Work&& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace tavrin::store::test
