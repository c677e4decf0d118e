// Creating, opening and deleting tables: the checks of a creation in their order, the stored field names, the
// refusal of duplicate field definitions, and the life of a table in the in-memory database.

#include "storetest.h"

#include "store/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::store::test
{
namespace
{

// Tests table creation in the in-memory database. One table of cases runs each creation and
// asserts which refusal wins when several apply: field count first, then field names, then an
// existing table, then record size. Further tests check the names and types stored after trimming
// and truncation, FieldDefs refusing names already present ignoring case, and counted definitions
// weighing against the field limit. They also follow a table's records across close, delete and
// recreation. The fixture's `table` and helpers such as defineTable, createOpen and messageOf come
// from StoreTest.
const std::string kLimits = "DBISAM Engine Error # 9492 Maximum or minimum limits on number of fields, auto-increment "
                            "field value, or field size exceeded in table 'memory.dat'";
const std::string kRecordSize = "DBISAM Engine Error # 9477 Maximum record size exceeded in table 'memory.dat'";
const std::string kExists = "DBISAM Engine Error # 13060 The table 'memory.dat' already exists";

// The name quoted is the one the check compared, trimmed and cut to 30 characters, as the
// blank-only cases giving '' show; for a duplicate it is the earlier stored name.
std::string invalidName(const std::string& name)
{
    return "DBISAM Engine Error # 10038 Invalid or duplicate field name '" + name +
           "' specified for table 'memory.dat'";
}

std::vector<Column> named(std::vector<std::string> names)
{
    std::vector<Column> columns;
    for (std::string& name : names)
        columns.push_back({std::move(name), FieldType::String});
    return columns;
}

// Names are the prefix followed by 0, 1, 2 and so on. With prefix "1st" every name starts with a
// digit and is invalid, which lets a case show that the field-count check runs before the name
// check.
std::vector<Column> dateColumns(std::size_t count, const std::string& prefix)
{
    std::vector<Column> columns;
    for (std::size_t i = 0; i < count; ++i)
        columns.push_back({prefix + std::to_string(i), FieldType::Date});
    return columns;
}

// These two names agree in their first 30 characters. Creation cuts names to 30 and so sees a
// duplicate, while FieldDefs compares whole names and keeps both.
const std::string kLong31a = "abcdefghijklmnopqrstuvwxyz01234a";
const std::string kLong31b = "abcdefghijklmnopqrstuvwxyz01234b";

// One creation attempt: the columns given besides the ID field every table gets, whether
// memory.dat is made beforehand by another Table, and the engine message expected.
struct CreateCase {
    const char* label;
    std::vector<Column> columns;
    bool tableExists;     // a table of the same name is there already
    std::string expected; // empty: created
};

class CreateTable : public StoreTest
{
};

TEST_F(CreateTable, ChecksInOrderWithExactMessages)
{
    std::vector<Column> tooManyTexts = textColumns(643);
    tooManyTexts.push_back({"1st", FieldType::String}); // a name check would come before the size check
    // The field count includes the ID field: 1,024 Date columns make 1,025 fields and are refused
    // before their digit-first names are read, while 1,023 make 1,024 and pass. Names are trimmed
    // of blanks and control characters first, so " id" meets the ID field. Names are tested in
    // order and the first failure wins. Each text column takes 102 bytes on top of 9, so 643 need
    // 65,595 bytes and are refused, while 642 need 65,493 and fit.
    const CreateCase cases[] = {
        {"1,025 fields, with bad names", dateColumns(1024, "1st"), false, kLimits},
        {"1,024 fields", dateColumns(1023, "d"), false, ""},
        {"empty name", named({"a", ""}), false, invalidName("")},
        {"blanks only", named({"   "}), false, invalidName("")},
        {"control characters only", named({"\t\x01\x1f"}), false, invalidName("")},
        {"digit first", named({"1st"}), false, invalidName("1st")},
        {"sign first", named({"-x"}), false, invalidName("-x")},
        {"underscore first", named({"_x"}), false, ""},
        {"lower-case letter first", named({"x1"}), false, ""},
        {"byte 0x80 first", named({"\x80x"}), false, invalidName("\x80x")},
        {"byte 0xFF first, upper-cased to 0x9F", named({"\xffx"}), false, ""},
        {"31-char names differing in the last", named({kLong31a, kLong31b}), false,
         invalidName(kLong31a.substr(0, 30))},
        {"a name and the same with a blank", named({"x", "Name", "Name "}), false, invalidName("Name")},
        {"duplicate of ID after trimming", named({" id"}), false, invalidName("ID")},
        {"Windows-1252 case: e-acute", named({"\xe9t\xe9 ", "\xc9T\xc9"}), false, invalidName("\xe9t\xe9")},
        {"earlier bad name beats a later duplicate", named({"1", "a", "A "}), false, invalidName("1")},
        {"existing table", named({"a"}), true, kExists},
        {"bad name before existing table", named({"1st"}), true, invalidName("1st")},
        {"existing table before record size", textColumns(643), true, kExists},
        {"643 text columns", textColumns(643), false, kRecordSize},
        {"642 text columns", textColumns(642), false, ""},
        {"name check before record size", tooManyTexts, false, invalidName("1st")},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.label);
        Table other;
        // Another Table object creates memory.dat first, so the fixture table's creation meets a
        // name already taken in the shared database.
        if (c.tableExists) {
            defineTable(other, "memory.dat", named({"other"}));
            other.createTable();
        }
        defineTable(table, "memory.dat", c.columns);
        // messageOf catches the given exception type and yields its text, or "(nothing thrown)"
        // when the call returns normally.
        const std::string message = messageOf<EngineError>([&] { table.createTable(); });
        if (c.expected.empty()) {
            EXPECT_EQ(message, "(nothing thrown)");
            table.open();
            EXPECT_EQ(table.fieldCount(), c.columns.size() + 1);
        } else {
            EXPECT_EQ(message, c.expected);
        }
        // A refused creation leaves nothing behind but the table that was there before.
        table.close();
        // Deletion succeeds exactly when something is stored under memory.dat: the table just
        // created or the one made beforehand. It also frees the name, so the next case starts with
        // no table.
        EXPECT_EQ(messageOf<EngineError>([&] { table.deleteTable(); }) == "(nothing thrown)",
                  c.expected.empty() || c.tableExists);
    }
}

TEST_F(CreateTable, FieldsAreTheStoredNames)
{
    // Names are stored trimmed of leading and trailing blanks and control characters and cut to 30
    // characters. Field 0 is the ID field, an AutoInc of size 0, and String columns get size 100.
    createOpen({{"\t Part No. \x01", FieldType::String},
                {"A header name of forty characters, long", FieldType::Date},
                {"End Time", FieldType::DateTime}});
    struct Expected {
        const char* name;
        FieldType type;
        int size;
    };
    const Expected expected[] = {{"ID", FieldType::AutoInc, 0},
                                 {"Part No.", FieldType::String, 100},
                                 {"A header name of forty charact", FieldType::Date, 0},
                                 {"End Time", FieldType::DateTime, 0}};
    ASSERT_EQ(table.fieldCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.field(i).fieldName, expected[i].name);
        EXPECT_EQ(table.field(i).dataType, expected[i].type);
        EXPECT_EQ(table.field(i).size, expected[i].size);
        EXPECT_EQ(table.field(i).fieldKind, FieldKind::Data);
        EXPECT_TRUE(table.field(i).visible);
    }
    // findField ignores case and returns the field's index, or -1 when no field has that name.
    EXPECT_EQ(table.findField("part no."), 1);
    EXPECT_EQ(table.findField("END TIME"), 3);
    EXPECT_EQ(table.findField("RecordID"), -1);
    table.close();
    EXPECT_EQ(table.fieldCount(), 0u);
    EXPECT_EQ(table.findField("ID"), -1);
}

TEST(FieldDefs, RefusesANamePresentIgnoringCase)
{
    struct Case {
        std::vector<std::string> present;
        std::string refused;
    };
    const Case cases[] = {
        {{"ID", "Name"}, "NAME"},
        {{"ID"}, "id"},
        {{"ID", "Blank1", "x"}, "blank1"},
        {{"ID", "\xe9t\xe9"}, "\xc9T\xc9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        FieldDefs defs;
        for (const std::string& name : c.present)
            defs.add(name, FieldType::String, 100, false);
        // A refused add throws Failure naming the name exactly as passed. The definitions stay as
        // they were: same count, same last entry.
        EXPECT_EQ(messageOf<Failure>([&] { defs.add(c.refused, FieldType::String, 100, false); }),
                  "A component named " + c.refused + " already exists");
        ASSERT_EQ(defs.size(), c.present.size());
        EXPECT_EQ(defs[defs.size() - 1].name, c.present.back());
    }
    // Whole names count: a blank or a 31st character makes a different definition.
    FieldDefs defs;
    defs.add("Name", FieldType::String, 100, false);
    defs.add("Name ", FieldType::String, 100, false);
    defs.add(kLong31a, FieldType::String, 100, false);
    defs.add(kLong31b, FieldType::String, 100, false);
    EXPECT_EQ(defs.size(), 4u);
}

// "Blank" and a number, the loader's names for empty header names, are held apart from other names (as runs of
// numbers): they compare like any other name.
TEST(FieldDefs, TestsBlankNamesAndCountedNamesLikeAnyOther)
{
    // count adds a definition that counts in size() but is not kept; keptSize() and indexing see
    // only definitions made with add.
    FieldDefs defs;
    const auto accepts = [&defs](const std::string& name) {
        try {
            defs.count(name);
            return true;
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), "A component named " + name + " already exists");
            return false;
        }
    };
    defs.add("ID", FieldType::AutoInc, 0, true);
    for (const char* name : {"Blank1", "Blank2", "Blank3", "Blank10", "Blank12", "Blank11", "BLANK9"})
        EXPECT_TRUE(accepts(name)) << name;
    for (const char* name : {"blank2", "BLANK3", "Blank1", "blank9", "Blank10", "bLaNk11", "Blank12", "id"})
        EXPECT_FALSE(accepts(name)) << name;
    // Not the same names: a leading zero, no number, a sign, a blank, more digits than a run holds.
    for (const char* name : {"Blank4", "Blank13", "Blank8", "Blank02", "Blank0", "Blank", "Blank+5", "Blank5 ",
                             "Blank1234567890123456789", "Blanks1"})
        EXPECT_TRUE(accepts(name)) << name;
    // The 19-digit Blank name and "Blank8" were counted just above, so their other spellings are
    // refused: counted names take part in the comparison.
    EXPECT_FALSE(accepts("blank1234567890123456789"));
    EXPECT_FALSE(accepts("BLANK8"));
    // ID, then 7 accepted, then 10 more: 18. No refusal added anything, and only ID came from add.
    EXPECT_EQ(defs.size(), 18u);
    EXPECT_EQ(defs.keptSize(), 1u);

    // Many other names, each refused a second time in another case; the added ones alone are kept.
    defs.clear();
    // Adds n0, n1000 … n19000 (20 names) and counts the other 19,980. The upper-case N names below
    // are refused whether their lower-case name was added or counted.
    for (int i = 0; i < 20000; ++i)
        i % 1000 == 0 ? defs.add("n" + std::to_string(i), FieldType::String, 100, false)
                      : defs.count("n" + std::to_string(i));
    for (int i = 0; i < 20000; i += 7)
        EXPECT_FALSE(accepts("N" + std::to_string(i)));
    EXPECT_EQ(defs.size(), 20000u);
    EXPECT_EQ(defs.keptSize(), 20u);
    EXPECT_EQ(defs[19].name, "n19000");

    // A counted definition counts towards the number of fields a table may have.
    Table table;
    table.setTableName("memory.dat");
    // Only one field is allowed. The ID field and the counted x make two, so creation fails on the
    // field limit although x is not kept.
    table.setLimits({.maxFields = 1});
    table.fieldDefs().add("ID", FieldType::AutoInc, 0, true);
    table.fieldDefs().count("x");
    EXPECT_EQ(messageOf<EngineError>([&] { table.createTable(); }), kLimits);
}

class TableLifetime : public StoreTest
{
};

TEST_F(TableLifetime, KeepsRecordsWhileClosedUntilDeleted)
{
    createOpen({{"a", FieldType::String}});
    add({"one"});
    add({"two"});
    table.close();
    EXPECT_FALSE(table.active());
    // While closed the table shows no records, yet they stay stored: the creation below fails
    // because memory.dat still exists, and reopening brings both back.
    EXPECT_EQ(table.recordCount(), 0u);

    EXPECT_EQ(messageOf<EngineError>([&] { table.createTable(); }), kExists);
    table.open();
    EXPECT_EQ(table.recordCount(), 2u);
    EXPECT_EQ(table.text(1, 1), "two");
    add({"three"});
    EXPECT_EQ(table.id(table.currentSlot()), 3);

    // An open table cannot be deleted; a closed one can, and a new one of that name starts numbering afresh.
    EXPECT_NE(messageOf<EngineError>([&] { table.deleteTable(); }), "(nothing thrown)");
    table.close();
    table.deleteTable();
    // The records and the ID counter went with the deleted table, so the new memory.dat numbers
    // from 1 again.
    table.createTable();
    table.open();
    EXPECT_EQ(table.recordCount(), 0u);
    add({"again"});
    EXPECT_EQ(table.id(table.currentSlot()), 1);
}

TEST_F(TableLifetime, DeleteFailsForAMissingOrUnnamedTable)
{
    for (const char* name : {"never.dat", ""}) {
        SCOPED_TRACE(name);
        table.setTableName(name);
        EXPECT_NE(messageOf<EngineError>([&] { table.deleteTable(); }), "(nothing thrown)");
        EXPECT_NE(messageOf<EngineError>([&] { table.open(); }), "(nothing thrown)");
        EXPECT_FALSE(table.active());
    }
}

TEST_F(TableLifetime, TableNamesIgnoreCase)
{
    createOpen({{"a", FieldType::String}});
    Table other;
    // Table names compare ignoring case, so MEMORY.DAT meets memory.dat. The message quotes the
    // name as the refused table spells it.
    defineTable(other, "MEMORY.DAT", {{"b", FieldType::String}});
    EXPECT_EQ(messageOf<EngineError>([&] { other.createTable(); }),
              "DBISAM Engine Error # 13060 The table 'MEMORY.DAT' already exists");
}

} // namespace
} // namespace tavrin::store::test
