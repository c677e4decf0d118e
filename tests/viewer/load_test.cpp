// Reading a CSV file into the table: column types, field names, records, failures and what they leave behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/viewer_support.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

using tavrin::store::FieldType;
using tavrin::test::kExampleCsv;
using tavrin::test::TempFiles;

namespace
{

// Each test gets a fresh window and its own temporary files; the helpers below read the window's
// table through `inside`, so they see whatever the last `load` left behind, a failed one included.
class LoadTest : public testing::Test
{
protected:
    // Loads `bytes`; returns the failure's message, or "" when the load succeeded.
    std::string load(std::string_view bytes) { return tavrin::test::loadBytes(window, files, bytes); }

    // Collects every field name in definition order from index 0, so the "ID" field the load adds
    // comes first.
    std::vector<std::string> fieldNames()
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < inside(window).tblData.fieldCount(); ++i)
            names.push_back(inside(window).tblData.field(i).fieldName);
        return names;
    }

    // Starts at 1 to leave out field 0, the added "ID" field, so the types line up with the file's
    // columns; the example's 14 fields give 13 types.
    std::vector<FieldType> fieldTypes()
    {
        std::vector<FieldType> types;
        for (std::size_t i = 1; i < inside(window).tblData.fieldCount(); ++i)
            types.push_back(inside(window).tblData.field(i).dataType);
        return types;
    }

    // Every record as its display texts, "ID" first, in table order.
    std::vector<std::vector<std::string>> records() { return tavrin::test::recordTexts(inside(window).tblData, 0); }

    // Called after successful and failed reads alike, so the same after-read checks hold on every
    // path.
    void expectCleanedUp() { tavrin::test::expectReadCleanedUp(window); }

    // Declared before `window`, so it is destroyed after it and the temporary files outlive the
    // window.
    TempFiles files;
    TfmTavrin window;
};

// One-letter aliases keep each row of expected column types on one line.
constexpr FieldType S = FieldType::String;
constexpr FieldType D = FieldType::Date;
constexpr FieldType T = FieldType::DateTime;

// The format settings are global; each case sets them and then loads the same example into the
// same window, so only the locale differs between cases.
TEST_F(LoadTest, TypesColumnsFromTheFirstDataLineUnderEachLocale)
{
    struct Case {
        const char* name;
        tavrin::FormatSettings settings;
        std::vector<FieldType> types;
    };
    tavrin::FormatSettings dotted = tavrin::test::dayMonthYear();
    dotted.shortDateFormat = "dd.mm.yyyy";
    dotted.dateSeparator = '.';
    tavrin::FormatSettings dashed = dotted;
    dashed.shortDateFormat = "dd-mm-yyyy";
    dashed.dateSeparator = '-';
    // Under day-month-year the example's "22/12/00 15:09" samples are date-times; under
    // month-day-year 22 is no month, so those three columns turn text while the two date columns
    // stay dates; with '.' or '-' as the separator the '/'-written samples match nothing and every
    // column is text.
    const Case cases[] = {
        {"day-month-year", tavrin::test::dayMonthYear(), {S, S, S, S, S, S, S, S, D, D, T, T, T}},
        {"month-day-year", tavrin::test::monthDayYear(), {S, S, S, S, S, S, S, S, D, D, S, S, S}},
        {"dot separator", dotted, {S, S, S, S, S, S, S, S, S, S, S, S, S}},
        {"dash separator", dashed, {S, S, S, S, S, S, S, S, S, S, S, S, S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrin::setFormatSettings(c.settings);
        ASSERT_EQ(load(kExampleCsv), "");
        EXPECT_EQ(fieldTypes(), c.types);
        EXPECT_EQ(inside(window).tblData.recordCount(), 2u);
        // BlankCount is the number the next empty header name would take; the example names every
        // column, so it stays at 1.
        EXPECT_EQ(BlankCount, 1);
    }
}

// The typing reads a sample's length and, at 8 or 14 characters, the whole of it: a character more, even far
// out in a long quoted sample, makes a text column.
TEST_F(LoadTest, TypesEachColumnFromItsWholeSample)
{
    // 208 characters that begin with a valid date, used bare in one column and inside a quoted
    // field in another.
    const std::string longDate = "01/01/99" + std::string(200, '9');
    // By sample: a is 15 characters, text; b is exactly 14, a date-time; c is 8 once its quotes
    // are removed, a date; d is 15 with a quoted comma, text; e and f are long, text.
    ASSERT_EQ(load("a,b,c,d,e,f\n22/12/00 15:09x,22/12/00 15:09,\"01/01/99\",\"22/12/00 15:09,\"," + longDate +
                   ",\"01/01/99," + longDate + "\"\n"),
              "");
    EXPECT_EQ(fieldTypes(), (std::vector<FieldType>{S, T, D, S, S, S}));
    const auto rows = records();
    ASSERT_EQ(rows.size(), 1u);
    // Index 5 is column e, since index 0 is "ID"; text values keep only their first 100
    // characters.
    EXPECT_EQ(rows[0][5], longDate.substr(0, 100));
    EXPECT_EQ(rows[0][6], ("01/01/99," + longDate).substr(0, 100));
}

TEST_F(LoadTest, ReadsTheExampleIntoRecordsNumberedInFileOrder)
{
    ASSERT_EQ(load(kExampleCsv), "");
    // Header names are kept as written, spaces and dots included, behind the added "ID".
    EXPECT_EQ(fieldNames(), (std::vector<std::string>{"ID", "Part No.", "Product", "Order No.", "Priority", "Op. No.",
                                                      "Operation Name", "Resource", "Quantity", "Earliest Start Date",
                                                      "Due Date", "Setup Start", "Start Time", "End Time"}));
    const auto rows = records();
    ASSERT_EQ(rows.size(), 2u);
    // Leading blanks survive, dates read back with four-digit years and times gain seconds.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "1-HFG", "Splined Shaft", "123FGH", "10", "10",
                                                 " Rough Turn Diameter", "Lathe", "19", "01/01/1999", "06/06/1999",
                                                 "22/12/2000 15:09:00", "22/12/2000 15:24:00", "25/12/2000 13:44:00"}));
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][6], " Mill Keyway");
    // Three lines were read: the header and two data lines; an empty file leaves -1.
    EXPECT_EQ(inside(window).FLineNo, 3);
    EXPECT_TRUE(inside(window).tblData.active());
    // The loaded data lives in a table named "memory.dat", opened exclusively.
    EXPECT_EQ(inside(window).tblData.tableName(), "memory.dat");
    EXPECT_TRUE(inside(window).tblData.exclusive());
    expectCleanedUp();
}

TEST_F(LoadTest, NamesFieldsFromTheHeader)
{
    struct Case {
        const char* csv;
        std::vector<std::string> names;
        int blankCount;
    };
    // In the first case the two empty names take Blank1 and Blank2, leaving the counter at 3; "
    // padded\t" loses its blanks and tab, and the 40-character name keeps its first 30.
    const Case cases[] = {
        {"a,,b,\n1,2,3,4\n", {"ID", "a", "Blank1", "b", "Blank2"}, 3},
        // The empty name's first number is taken: the column becomes text under the next number.
        {"Blank1,,x\n1,01/01/99,3\n", {"ID", "Blank1", "Blank2", "x"}, 3},
        {"  padded\t,_x\n1,2\n", {"ID", "padded", "_x"}, 1},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD\n1\n", {"ID", "abcdefghijklmnopqrstuvwxyz0123"}, 1},
        {"x\n1\n", {"ID", "x"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        ASSERT_EQ(load(c.csv), "");
        EXPECT_EQ(fieldNames(), c.names);
        EXPECT_EQ(BlankCount, c.blankCount);
    }
    // Field 2 is the empty name renamed Blank2; its sample 01/01/99 on its own would read as a
    // date.
    ASSERT_EQ(load("Blank1,,x\n1,01/01/99,3\n"), "");
    EXPECT_EQ(inside(window).tblData.field(2).dataType, FieldType::String);
}

TEST_F(LoadTest, KeepsValuesAsTheStoreHoldsThem)
{
    const std::string longValue(150, 'v');
    // Data lines: a 150-character value, leading blanks and a trailing pair; a quoted blank, an
    // empty date and a tab; a one-value line; a quoted value holding a comma.
    const std::string csv = "t,d,x\n" + longValue + ",01/01/99,  x  \n" + "\" \",,\t\n" + "only\n" + "\"a,b\"\n";
    ASSERT_EQ(load(csv), "");
    const auto rows = records();
    ASSERT_EQ(rows.size(), 4u);
    // The 150-character value is cut to 100.
    EXPECT_EQ(rows[0][1], std::string(100, 'v'));
    // Leading blanks are kept, trailing ones dropped.
    EXPECT_EQ(rows[0][3], "  x");
    EXPECT_EQ(rows[1][1], ""); // blanks only: null
    EXPECT_TRUE(inside(window).tblData.isNull(1, 1));
    EXPECT_TRUE(inside(window).tblData.isNull(2, 1)); // empty date: null
    // A lone tab is kept, unlike blanks.
    EXPECT_EQ(rows[1][3], "\t");
    EXPECT_TRUE(inside(window).tblData.isNull(3, 2)); // a short line leaves the rest null
    // The quotes make "a,b" one value rather than two.
    EXPECT_EQ(rows[3][1], "a,b");
}

TEST_F(LoadTest, LineEndsGiveTheSameRecords)
{
    // CRLF, LF, bare CR and a missing final break.
    const char* variants[] = {"a,b\r\n1,2\r\n3,4\r\n", "a,b\n1,2\n3,4\n", "a,b\r1,2\r3,4\r", "a,b\n1,2\n3,4"};
    for (const char* csv : variants) {
        SCOPED_TRACE(csv);
        ASSERT_EQ(load(csv), "");
        EXPECT_EQ(records(), (std::vector<std::vector<std::string>>{{"1", "1", "2"}, {"2", "3", "4"}}));
    }
}

TEST_F(LoadTest, BlankLinesAddNoRecords)
{
    ASSERT_EQ(load("a,b\n1,2\n\n3,4\n\n"), "");
    EXPECT_EQ(records(), (std::vector<std::vector<std::string>>{{"1", "1", "2"}, {"2", "3", "4"}}));
    // The length 18 is passed so the string keeps its NUL byte; reading stops there, so the third
    // line gives 3 and an empty value and "5,6" is never read.
    ASSERT_EQ(load(std::string("a,b\n1,2\n3,\0 4\n5,6\n", 18)), "");
    EXPECT_EQ(records(), (std::vector<std::vector<std::string>>{{"1", "1", "2"}, {"2", "3", ""}}));
}

TEST_F(LoadTest, AnEmptyFileCreatesNoTable)
{
    // An empty file is no failure: nothing is read, the table stays closed and FLineNo keeps -1.
    EXPECT_EQ(load(""), "");
    EXPECT_FALSE(inside(window).tblData.active());
    EXPECT_EQ(inside(window).FLineNo, -1);
    expectCleanedUp();
}

TEST_F(LoadTest, LoadingAgainNumbersFromOne)
{
    // Two loads on one window; the second's IDs start again at 1 rather than at 3.
    ASSERT_EQ(load("a\n1\n2\n"), "");
    ASSERT_EQ(load("a\n1\n2\n"), "");
    EXPECT_EQ(records(), (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "2"}}));
}

TEST_F(LoadTest, LaterDateValuesReadWithoutTheLengthTest)
{
    // The first data line's 01/01/99 makes the column a date; 1/2/2001 on a later line is still
    // read, day first, as 1 February, and the trailing blank line adds nothing.
    ASSERT_EQ(load("d\n01/01/99\n1/2/2001\n\n"), "");
    EXPECT_EQ(records(), (std::vector<std::vector<std::string>>{{"1", "01/01/1999"}, {"2", "01/02/2001"}}));
}

// tableOpen tells whether the table is still active after the failure; records is how many it
// holds then, checked only when it is.
struct FailureCase {
    const char* name;
    std::string csv;
    std::string message;
    bool tableOpen;
    std::size_t records;
};

// For count 3 this gives "c0,c1,c2\nv,v,v\n": one name and one value per column.
std::string manyColumns(int count)
{
    std::string header;
    std::string line;
    for (int i = 0; i < count; ++i) {
        header += (i ? ",c" : "c") + std::to_string(i);
        line += i ? ",v" : "v";
    }
    return header + "\n" + line + "\n";
}

// gtest prints a failing parameter through this; printing only the name keeps the many-column CSV
// texts out of the output.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadFailureTest : public LoadTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(LoadFailureTest, ReportsAndLeavesTheTableAsExpected)
{
    const FailureCase& c = GetParam();
    EXPECT_EQ(load(c.csv), c.message);
    // Failures while defining fields leave the table closed; failures on a data line leave it open
    // with the lines before it.
    EXPECT_EQ(inside(window).tblData.active(), c.tableOpen);
    if (c.tableOpen) {
        EXPECT_EQ(inside(window).tblData.state(), tavrin::store::TableState::Browse); // no half-added record
        EXPECT_EQ(inside(window).tblData.recordCount(), c.records);
    }
    expectCleanedUp();
}

// Prefix of the store's error messages, followed by an error number and text.
const std::string kEngine = "DBISAM Engine Error # ";

// Failures in the header or first data line come before the table opens; the last four come on
// later data lines, e.g. "TooManyValues" keeps the 1,2,3 record and stops at the four-value line.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    testing::Values(
        FailureCase{"HeaderOnly", "a,b\r\n", "List index out of bounds (1)", false, 0},
        FailureCase{"HeaderOnlyNoBreak", "a,b", "List index out of bounds (1)", false, 0},
        FailureCase{"ShortFirstDataLine", "a,b,c\n1,2\n", "List index out of bounds (2)", false, 0},
        FailureCase{"BlankFirstDataLine", "a,b\n\n1,2\n", "List index out of bounds (0)", false, 0},
        FailureCase{"DuplicateName", "Name,NAME\n1,2\n", "A component named NAME already exists", false, 0},
        FailureCase{"NameOfId", "id,x\n1,2\n", "A component named id already exists", false, 0},
        FailureCase{"BlankNameTaken", "x,,Blank1\n1,2,3\n", "A component named Blank1 already exists", false, 0},
        FailureCase{"StoreRefusesDigit", "1st,x\n1,2\n",
                    kEngine + "10038 Invalid or duplicate field name '1st' specified for table 'memory.dat'", false, 0},
        FailureCase{"StoreRefusesBlanks", "   ,x\n1,2\n",
                    kEngine + "10038 Invalid or duplicate field name '' specified for table 'memory.dat'", false, 0},
        FailureCase{"StoreRefusesTrimmedTwin", "Name,Name \n1,2\n",
                    kEngine + "10038 Invalid or duplicate field name 'Name' specified for table 'memory.dat'", false,
                    0},
        FailureCase{"TooManyFields", manyColumns(1024),
                    kEngine + "9492 Maximum or minimum limits on number of fields, auto-increment field value, or "
                              "field size exceeded in table 'memory.dat'",
                    false, 0},
        FailureCase{"RecordTooLarge", manyColumns(643),
                    kEngine + "9477 Maximum record size exceeded in table 'memory.dat'", false, 0},
        FailureCase{"TooManyValues", "a,b,c\n1,2,3\n1,2,3,4\n5,6,7\n", "List index out of bounds (4)", true, 1},
        FailureCase{"NotADate", "d,x\n01/01/99,a\n02/01/99,b\nabc,c\n", "'abc' is not a valid date", true, 2},
        FailureCase{"BlankDate", "x,d\na,01/01/99\nb, \n", "' ' is not a valid date", true, 1},
        FailureCase{"NotADateTime", "d\n22/12/00 15:09\nxyz\n", "'xyz' is not a valid date and time", true, 1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Headers wider than the store takes: every column is still defined in turn, so the first failure in column order
// (a missing sample, a name given before, the blank-name counter's next name given before) comes before the count of
// fields, and the counter counts every "Blank" name asked for up to the failure.
TEST_F(LoadTest, AHeaderWiderThanTheStoreFailsAtItsFirstFaultyColumn)
{
    // Header names c1 to c`count`.
    const auto named = [](std::size_t count) {
        std::vector<std::string> names;
        for (std::size_t k = 1; k <= count; ++k)
            names.push_back("c" + std::to_string(k));
        return names;
    };
    // Replaces names by 1-based column number, e.g. {4000, "C7"} renames column 4000, which then
    // clashes with c7 regardless of case.
    const auto with = [](std::vector<std::string> names, std::vector<std::pair<std::size_t, std::string>> changes) {
        for (const auto& [column, name] : changes)
            names[column - 1] = name;
        return names;
    };
    // 5001 empty names, each to be named from the blank-name counter.
    const std::vector<std::string> blank(5001);
    struct Case {
        const char* name;
        std::vector<std::string> header;
        std::size_t samples; // date samples in the first data line; none: an empty line
        bool headerOnly;
        std::string message;
        std::int32_t blankCount;
        std::size_t definitions; // "ID" and the columns defined before the failure
    };
    const std::string tooMany = kEngine + "9492 Maximum or minimum limits on number of fields, auto-increment field "
                                          "value, or field size exceeded in table 'memory.dat'";
    // "As many as the store takes" is 1023 columns plus "ID", 1024 definitions. In "two taken in a
    // row" columns 1 to 9 take Blank1 to Blank9, 10 and 11 are named, and later blanks take
    // Blank10 onwards, so column 3001 takes Blank2999; column 3002 finds Blank3000 taken, moves
    // on, finds blank3001 taken too and fails, with the counter at 3002 and "ID" plus 3001 columns
    // defined.
    const Case cases[] = {
        {"as many as the store takes", named(1023), 1023, false, "", 1, 1024},
        {"one too many", named(1024), 1024, false, tooMany, 1, 1025},
        {"one too many, a sample short", named(1024), 1023, false, "List index out of bounds (1023)", 1, 1024},
        {"thousands, samples short", named(5000), 3000, false, "List index out of bounds (3000)", 1, 3001},
        {"thousands, samples beyond", named(5000), 6000, false, tooMany, 1, 5001},
        {"a name again past the limit", with(named(5000), {{4000, "C7"}}), 5000, false,
         "A component named C7 already exists", 1, 4000},
        {"a name again after the samples end", with(named(5000), {{4000, "C7"}}), 3000, false,
         "List index out of bounds (3000)", 1, 3001},
        {"a name again before the samples end", with(named(5000), {{2000, "C7"}}), 3000, false,
         "A component named C7 already exists", 1, 2000},
        {"two names alike past the limit", with(named(5000), {{2000, "dupe"}, {2500, "DUPE"}}), 5000, false,
         "A component named DUPE already exists", 1, 2500},
        {"a quoted name again", with(named(5000), {{1500, "\"x,y\""}, {3000, "x\",\"y"}}), 5000, false,
         "A component named x,y already exists", 1, 3000},
        {"names the store refuses past the limit", with(named(3000), {{5, "1st"}, {2000, "c1 "}}), 3000, false, tooMany,
         1, 3001},
        {"blank names", blank, 5001, false, tooMany, 5002, 5002},
        {"blank names, a sample short", blank, 5000, false, "List index out of bounds (5000)", 5001, 5001},
        {"blank names, one taken", with(blank, {{10, "Blank3000"}}), 5001, false, tooMany, 5002, 5002},
        {"blank names, two taken in a row", with(blank, {{10, "Blank3000"}, {11, "blank3001"}}), 5001, false,
         "A component named Blank3001 already exists", 3002, 3002},
        {"a blank name given again", with(blank, {{3000, "BLANK5"}}), 5001, false,
         "A component named BLANK5 already exists", 3000, 3000},
        {"a blank name not yet given", with(blank, {{3000, "Blank3000"}, {3001, "Blank02"}}), 5001, false, tooMany,
         5001, 5002},
        // Past the list, names and samples are read some thousands at a time.
        {"blank names over many reads", std::vector<std::string>(12000), 12000, false, tooMany, 12001, 12001},
        {"blank names over many reads, samples short", std::vector<std::string>(12000), 9000, false,
         "List index out of bounds (9000)", 9001, 9001},
        {"names over many reads, one again at the end", with(named(12000), {{12000, "c11999"}}), 12000, false,
         "A component named c11999 already exists", 1, 12000},
        {"a header only", named(5000), 0, true, "List index out of bounds (1)", 1, 1},
        {"an empty first data line", named(5000), 0, false, "List index out of bounds (0)", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv;
        for (const std::string& name : c.header)
            csv += (&name == c.header.data() ? "" : ",") + name;
        csv += "\n";
        // Every sample is the 8-character date 01/01/99, so each sampled column is typed as a
        // date.
        for (std::size_t k = 0; k < c.samples; ++k)
            csv += k ? ",01/01/99" : "01/01/99";
        // For a header only, the header's break is the file's last character; otherwise a second
        // break ends the sample line, which is empty when samples is 0.
        if (!c.headerOnly)
            csv += "\n";
        EXPECT_EQ(load(csv), c.message);
        EXPECT_EQ(BlankCount, c.blankCount);
        EXPECT_EQ(inside(window).tblData.fieldDefs().size(), c.definitions);
        // The table is open exactly when no failure was reported.
        EXPECT_EQ(inside(window).tblData.active(), c.message.empty());
        expectCleanedUp();
    }
}

TEST_F(LoadTest, AMissingFileCannotBeOpened)
{
    // Sets the name directly and calls LoadFile, without the dialog, so the failure arrives as an
    // exception here.
    inside(window).FOpenFileName = files.path("missing.csv");
    try {
        inside(window).LoadFile();
        FAIL() << "no failure";
    } catch (const std::exception& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot open file " + inside(window).FOpenFileName);
    }
    EXPECT_FALSE(inside(window).tblData.active());
    expectCleanedUp();
}

TEST_F(LoadTest, ProgressCountsTheDataLines)
{
    std::string csv = "a\n";
    for (int i = 0; i < 10; ++i)
        csv += std::to_string(i) + "\n";
    ASSERT_EQ(load(csv), "");
    // 11 lines in all, header included; 10 steps completed, one per data line.
    EXPECT_EQ(inside(window).pbStatus->totalParts(), 11);
    EXPECT_EQ(inside(window).pbStatus->partsComplete(), 10);
}

} // namespace
