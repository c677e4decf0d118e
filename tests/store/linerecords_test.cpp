// Data lines added as records: the values of each re-quoted line into fields 1 on, blank lines skipped, a line
// with too many values or a value its field refuses failing without a half-added record; and the room the save
// sets aside for the lines of every record.

#include "storetest.h"

#include "runtime/formatsettings.h"
#include "store/linerecords.h"
#include "store/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::store::test
{
namespace
{

class LineRecordsTest : public StoreTest
{
protected:
    // Four-digit years only: nothing here depends on the two-digit-year window or the clock.
    void SetUp() override
    {
        setFormatSettings(FormatSettings{}); // dd/mm/yyyy, hh:nn:ss
        createOpen({{"Text", FieldType::String}, {"Date", FieldType::Date}, {"Stamp", FieldType::DateTime}});
    }

    // Every record as "ID" and its display texts, in table order.
    std::vector<std::vector<std::string>> records() const { return tavrin::test::recordTexts(table, 0); }
};

TEST_F(LineRecordsTest, EachLineWithValuesBecomesTheNextRecord)
{
    struct Case {
        const char* label;
        std::string line;
        bool added;
        std::vector<std::string> record; // "ID" first
    };
    const std::vector<Case> cases = {
        {"all fields", "a,01/02/2001,03/04/2001 05:06:07", true, {"1", "a", "01/02/2001", "03/04/2001 05:06:07"}},
        {"fewer values leave the rest null", "b", true, {"2", "b", "", ""}},
        {"quoted comma", "\"x,y\",,", true, {"3", "x,y", "", ""}},
        {"blank line", "", false, {}},
        {"blanks only are one empty value", "   ", true, {"4", "", "", ""}},
        {"empty values", ",", true, {"5", "", "", ""}},
    };
    LineRecords lines(table);
    std::vector<std::vector<std::string>> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(lines.add(c.line), c.added) << c.label;
        if (c.added)
            expected.push_back(c.record);
    }
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(table.state(), TableState::Browse);
}

TEST_F(LineRecordsTest, AFailingLineLeavesTheRecordsBeforeItAndNoHalfAddedRecord)
{
    struct Case {
        const char* label;
        std::string line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"one value too many", "a,,,d", "List index out of bounds (4)"},
        {"many values too many", "a,,,d,e,f", "List index out of bounds (4)"},
        {"a date that does not read", "a,abc", "'abc' is not a valid date"},
        {"a blank is not a date", "a, ", "' ' is not a valid date"},
        {"a date-time that does not read", "a,,31/02/2001", "'31/02/2001' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        LineRecords lines(table);
        ASSERT_TRUE(lines.add("kept"));
        const std::size_t before = table.recordCount();
        EXPECT_EQ(messageOf<std::exception>([&] { lines.add(c.line); }), c.message) << c.label;
        EXPECT_EQ(table.recordCount(), before) << c.label;
        EXPECT_EQ(table.state(), TableState::Browse) << c.label;
        // The next line is numbered after the records posted so far.
        ASSERT_TRUE(lines.add("next")) << c.label;
        EXPECT_EQ(records().back()[1], "next") << c.label;
    }
}

TEST_F(LineRecordsTest, TheSavedLinesFitTheRoomSetAsideForThem)
{
    LineRecords lines(table);
    for (const std::string line :
         {"plain,01/02/2001,03/04/2001 05:06:07", "\"\"\"\"\"\"\"\",01/01/2001,01/01/2001", "\"a,b\",,", ",,", "x"})
        lines.add(line);
    const std::size_t count = table.fieldCount() - 1;
    const RecordCommaText record(table, count);
    std::uint64_t written = 0;
    for (table.first(); !table.eof(); table.next()) {
        std::string room(record.most(), '\0');
        written += static_cast<std::size_t>(record.write(room.data(), table.currentSlot()) - room.data()) + 2;
    }
    EXPECT_GE(mostRecordLineBytes(table, count), written);
}

} // namespace
} // namespace tavrin::store::test
