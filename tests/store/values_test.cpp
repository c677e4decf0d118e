// Values given as text: text cut to its size and right-trimmed (empty is null), dates and date-times read under
// the format settings, and the text forms the grid and the save read back.

#include "storetest.h"

#include "runtime/clock.h"
#include "runtime/commatext.h"
#include "runtime/dates.h"
#include "runtime/formatsettings.h"
#include "store/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavrin::store::test
{
namespace
{

// Field positions in the table SetUp creates: "ID" is field 0, then Text, Date and Stamp in the
// order given to createOpen.
constexpr std::size_t kText = 1;
constexpr std::size_t kDate = 2;
constexpr std::size_t kDateTime = 3;

// Every test starts on an open, empty table with the default day-first formats, a two-digit-year
// window of 20 and the current year pinned to 2001, so two-digit years read the same whatever the
// machine's clock says.
class Values : public StoreTest
{
protected:
    // The line RecordCommaText writes for fields 1 to `count` of the record in `slot`, into memory of the size it
    // asks for, filled with bytes it must not rely on.
    std::string lineOf(std::size_t slot, std::size_t count)
    {
        // The buffer is sized by most() and filled with double quotes, a byte the comma text gives
        // meaning to, so any byte inside the output that write leaves unset shows in the
        // comparison; write returns the end of what it wrote, and the string is cut there.
        const RecordCommaText record(table, count);
        std::string room(record.most(), '"');
        room.resize(static_cast<std::size_t>(record.write(room.data(), slot) - room.data()));
        return room;
    }

    // The display texts of fields 1 to `count` of the record in `slot`.
    std::vector<std::string> displayTextsOf(std::size_t slot, std::size_t count)
    {
        // Starts at field 1 to skip "ID"; a count of 0 gives an empty list, which is compared with
        // the line written for no fields.
        std::vector<std::string> texts;
        for (std::size_t field = 1; field <= count; ++field)
            texts.push_back(table.displayText(field, slot));
        return texts;
    }

    void SetUp() override
    {
        setFormatSettings(FormatSettings{}); // dd/mm/yyyy, hh:nn:ss
        // With the year pinned to 2001, this window makes the tests below read year 99 as 1999 and
        // year 00 as 2000.
        setTwoDigitYearWindow(20);
        pinCurrentYear(2001);
        createOpen({{"Text", FieldType::String}, {"Date", FieldType::Date}, {"Stamp", FieldType::DateTime}});
    }
    void TearDown() override
    {
        pinCurrentYear(std::nullopt);
        StoreTest::TearDown();
    }
};

// Text fields are 100 wide (defineTable), so the 101-character case shows the order: cutting 99
// a's, a blank and "y" leaves 99 a's and a blank, and the trim then drops the blank; trimming
// first would remove nothing and keep it.
TEST_F(Values, TextIsCutThenRightTrimmed)
{
    const std::string hundred(100, 'a');
    struct Case {
        const char* label;
        std::string given;
        std::string held;
    };
    const Case cases[] = {
        {"plain", "Splined Shaft", "Splined Shaft"},
        {"150 characters", hundred + std::string(50, 'b'), hundred},
        {"leading blanks kept, trailing removed", "  x  ", "  x"},
        {"blanks only", "   ", ""},
        {"empty", "", ""},
        {"tabs kept", "\tx\t", "\tx\t"},
        {"only code 32 is trimmed", "x \t ", "x \t"},
        {"cut first, then trimmed", std::string(99, 'a') + " y", std::string(99, 'a')},
        {"bytes unchanged", std::string("caf\xe9\0z", 6), std::string("caf\xe9\0z", 6)},
    };
    // Each case posts its own record and reads it back at the slot that is current after the post;
    // the stored text, its display text and the null flag must agree, with empty meaning null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        table.insert();
        table.setText(kText, c.given);
        table.post();
        const std::size_t slot = table.currentSlot();
        EXPECT_EQ(table.text(kText, slot), c.held);
        EXPECT_EQ(table.displayText(kText, slot), c.held);
        EXPECT_EQ(table.isNull(kText, slot), c.held.empty());
    }
}

// Under the default settings dates read day first; a stored value is checked only when something
// is shown, and a failing case must throw Failure with its exact message.
TEST_F(Values, DatesReadUnderTheSettings)
{
    struct Case {
        const char* label;
        std::size_t field;
        std::string given;
        std::string shown; // the display text; empty for null
        std::int64_t value;
        std::string error;
    };
    const Case cases[] = {
        {"date", kDate, "01/01/99", "01/01/1999", encodeDate(1999, 1, 1), ""},
        {"date without the length test", kDate, "1/2/2001", "01/02/2001", encodeDate(2001, 2, 1), ""},
        {"empty date is null", kDate, "", "", 0, ""},
        {"date that does not read", kDate, "abc", "", 0, "'abc' is not a valid date"},
        {"blank is not a date", kDate, " ", "", 0, "' ' is not a valid date"},
        {"no such day", kDate, "31/02/99", "", 0, "'31/02/99' is not a valid date"},
        {"date-time", kDateTime, "22/12/00 15:09", "22/12/2000 15:09:00", encodeDateTime(2000, 12, 22, 15, 9, 0, 0),
         ""},
        {"date-time at midnight", kDateTime, "01/01/99", "01/01/1999", encodeDateTime(1999, 1, 1, 0, 0, 0, 0), ""},
        {"empty date-time is null", kDateTime, "", "", 0, ""},
        {"date-time that does not read", kDateTime, "abc", "", 0, "'abc' is not a valid date and time"},
        {"blank is not a date-time", kDateTime, " ", "", 0, "' ' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        table.insert();
        // A refused text leaves the record in Insert state; cancelling it posts nothing, so only
        // the cases that read take slots.
        if (!c.error.empty()) {
            EXPECT_EQ(messageOf<Failure>([&] { table.setText(c.field, c.given); }), c.error);
            EXPECT_EQ(table.state(), TableState::Insert);
            table.cancel();
            continue;
        }
        table.setText(c.field, c.given);
        table.post();
        const std::size_t slot = table.currentSlot();
        EXPECT_EQ(table.displayText(c.field, slot), c.shown);
        EXPECT_EQ(table.isNull(c.field, slot), c.shown.empty());
        if (!c.shown.empty()) {
            EXPECT_EQ(c.field == kDate ? table.date(c.field, slot) : table.dateTime(c.field, slot), c.value);
        }
    }
    // The display follows the settings in force when it is read.
    FormatSettings monthFirst;
    // Slot 1 holds the second posted case, 1 February 2001 from "1/2/2001"; switching to
    // month-first shows it as "2/1/2001" with the stored value unchanged.
    monthFirst.shortDateFormat = "m/d/yyyy";
    setFormatSettings(monthFirst);
    EXPECT_EQ(table.displayText(kDate, 1), "2/1/2001");
}

TEST_F(Values, RecordOfNullsShowsItsIdOnly)
{
    table.insert();
    // Nulling "ID" lets the table number the record, 1 here as the first, so field 0 is the only
    // field that is not null.
    table.setNull(0);
    table.setText(kText, "x");
    table.setNull(kText); // a later null wins over an earlier value
    table.post();
    std::string line;
    for (std::size_t field = 0; field < table.fieldCount(); ++field) {
        EXPECT_EQ(table.isNull(field, 0), field != 0);
        table.appendDisplayText(line, field, 0);
        line += '|';
    }
    // Four fields, each followed by a bar: "ID" shows 1 and the three null fields show nothing.
    EXPECT_EQ(line, "1||||");
}

// A record's line written in place is the comma text of its fields' display texts, under fixed-width and other
// patterns, with nulls and around a deleted record.
TEST_F(Values, RecordLineOfNullsAndEdgeValuesUnderEveryKindOfPattern)
{
    // Edge values: an all-empty record of nulls, a text with a comma and quotes that must be
    // quoted, years 0001 and 9999, a leap day and a leading blank; the empty record is then
    // deleted, and liveSlots leaves it out.
    const std::vector<std::vector<std::string>> records = {
        {"Splined Shaft", "07/02/2001", "10/02/2001 02:55"},
        {"", "", ""},
        {"a,\"b\"", "31/12/9999", "31/12/9999 23:59:59"},
        {"x", "01/01/0001", "01/01/0001"},
        {" lead", "", "29/02/2000 12:00:00"},
    };
    for (const auto& record : records)
        add(record);
    table.deleteRecord(1);

    FormatSettings variable;
    variable.shortDateFormat = "d/m/yy";
    variable.longTimeFormat = "h:n:s ampm";
    FormatSettings quotedLiterals;
    quotedLiterals.shortDateFormat = "'on' yyyy-mm-dd";
    quotedLiterals.longTimeFormat = "hh\"h\"nn";
    const std::size_t count = table.fieldCount() - 1;
    // Fixed-width defaults, variable-width patterns with an am/pm marker, and patterns holding
    // quoted literals; the line and the display texts are always read under the same settings.
    for (const FormatSettings& settings : {FormatSettings{}, variable, quotedLiterals}) {
        setFormatSettings(settings);
        for (const std::size_t slot : table.liveSlots())
            EXPECT_EQ(lineOf(slot, count), joinCommaText(displayTextsOf(slot, count))) << settings.shortDateFormat;
    }
}

// A record's line written in place is the comma text of its display texts, whatever the texts hold, for every
// count of fields (one empty value is written as two double quotes), under patterns that quote or not.
TEST_F(Values, RecordLineIsTheCommaTextOfTheDisplayTexts)
{
    // A fixed seed makes every run use the same records. The NUL is appended separately because a
    // string literal would end at it.
    std::mt19937 random(20261214);
    const std::string alphabet = std::string("abcXYZ09 ,\"\t\x01\x1f/:\x80\xff") + '\0';
    const auto randomText = [&] {
        std::string text;
        // One text in four may reach 109 bytes, past the field's 100, so cutting is exercised; the
        // others stay under 20.
        for (unsigned n = random() % (random() % 4 == 0 ? 110 : 20); n > 0; --n)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    const auto randomDate = [&](bool withTime) {
        // One date in six is empty, which stores a null; days stop at 28 so every generated date
        // exists, and three date-times in four also get a time.
        if (random() % 6 == 0)
            return std::string();
        char text[32];
        std::snprintf(text, sizeof text, "%02u/%02u/%04u", unsigned(1 + random() % 28), unsigned(1 + random() % 12),
                      unsigned(1 + random() % 9999));
        std::string date = text;
        if (withTime && random() % 4 != 0) {
            std::snprintf(text, sizeof text, " %02u:%02u:%02u", unsigned(random() % 24), unsigned(random() % 60),
                          unsigned(random() % 60));
            date += text;
        }
        return date;
    };
    for (int record = 0; record < 3000; ++record)
        add({randomText(), randomDate(false), randomDate(true)});

    FormatSettings twelveHour;
    twelveHour.shortDateFormat = "d/m/yy";
    twelveHour.longTimeFormat = "h:nn ampm";
    FormatSettings commaLiterals;
    // A comma inside the date pattern and a quoted double quote in the time pattern put commas and
    // quotes into the display texts, so the line must quote them.
    commaLiterals.shortDateFormat = "yyyy,mm,dd";
    commaLiterals.dateSeparator = '-';
    commaLiterals.longTimeFormat = "hh'\"'nn";
    for (const FormatSettings& settings : {FormatSettings{}, twelveHour, commaLiterals}) {
        setFormatSettings(settings);
        // Every count from 0 up to the last field is tried, so each prefix of a record is written;
        // ASSERT stops at the first mismatch instead of repeating it over 3000 records.
        for (std::size_t count = 0; count < table.fieldCount(); ++count) {
            for (const std::size_t slot : table.liveSlots())
                ASSERT_EQ(lineOf(slot, count), joinCommaText(displayTextsOf(slot, count)))
                    << settings.shortDateFormat << " " << count;
        }
    }
}

// The views of a field's values hold what the accessors of one value give, slot by slot, deleted records and
// nulls included.
TEST_F(Values, ViewsOfAFieldHoldEveryStoredValue)
{
    const char* const records[][3] = {{"Saw", "07/02/2001", "10/02/2001 02:55:00"},
                                      {"", "", ""},
                                      {"Machining Centre", "31/12/9999", "01/01/0001"},
                                      {"x", "01/01/0001", ""},
                                      {"", "28/02/2001", "28/02/2001 23:59:59"}};
    for (const auto& values : records) {
        table.insert();
        for (std::size_t field = kText; field <= kDateTime; ++field)
            table.setText(field, values[field - 1]);
        table.post();
    }
    // Slot 2, "Machining Centre", is deleted, yet each view keeps a position for all five slots.
    table.deleteRecord(2);
    // A null text reads as empty, a null date as kNullDay and a null date-time as kNullDateTime;
    // the loop checks each view against the one-value accessors.
    const Table::TextValues texts = table.textValues(kText);
    const std::span<const DayNumber> days = table.dateValues(kDate);
    const std::span<const DateTimeMs> stamps = table.dateTimeValues(kDateTime);
    ASSERT_EQ(texts.size, std::size(records));
    ASSERT_EQ(days.size(), std::size(records));
    ASSERT_EQ(stamps.size(), std::size(records));
    for (std::size_t slot = 0; slot < std::size(records); ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(texts[slot], table.text(kText, slot));
        EXPECT_EQ(texts[slot].empty(), table.isNull(kText, slot));
        EXPECT_EQ(days[slot] == kNullDay, table.isNull(kDate, slot));
        if (!table.isNull(kDate, slot)) {
            EXPECT_EQ(days[slot], table.date(kDate, slot));
        }
        EXPECT_EQ(stamps[slot] == kNullDateTime, table.isNull(kDateTime, slot));
        if (!table.isNull(kDateTime, slot)) {
            EXPECT_EQ(stamps[slot], table.dateTime(kDateTime, slot));
        }
    }
    // A view of the wrong type is refused with logic_error; field 4, past "ID" and the three
    // fields, is refused with out_of_range.
    EXPECT_THROW((void)table.textValues(kDate), std::logic_error);
    EXPECT_THROW((void)table.dateValues(kDateTime), std::logic_error);
    EXPECT_THROW((void)table.dateTimeValues(kText), std::logic_error);
    EXPECT_THROW((void)table.textValues(4), std::out_of_range);
}

// Fields run from 0 to 3, so 4 is the first index outside; after the cancel nothing has been
// posted, so even slot 0 is out of range.
TEST_F(Values, FieldOutsideTheTableIsRefused)
{
    table.insert();
    EXPECT_THROW(table.setText(4, "x"), std::out_of_range);
    EXPECT_THROW(table.setNull(4), std::out_of_range);
    table.cancel();
    EXPECT_THROW((void)table.isNull(kText, 0), std::out_of_range); // no record yet
    EXPECT_THROW(table.field(4), std::out_of_range);
}

} // namespace
} // namespace tavrin::store::test
