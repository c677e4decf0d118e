// Reading texts as dates and date-times under the user's settings, and writing them back.
#include "runtime/clock.h"
#include "runtime/compiledformats.h"
#include "runtime/dates.h"
#include "runtime/formatsettings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavrin
{
namespace
{

FormatSettings dayMonthYear()
{
    FormatSettings s;
    s.shortDateFormat = "dd/mm/yy";
    return s;
}

FormatSettings monthDayYear()
{
    FormatSettings s;
    s.shortDateFormat = "m/d/yy";
    s.longTimeFormat = "h:nn:ss ampm";
    return s;
}

FormatSettings yearMonthDay()
{
    FormatSettings s;
    s.shortDateFormat = "yyyy-mm-dd";
    s.dateSeparator = '-';
    return s;
}

FormatSettings germanDots()
{
    FormatSettings s;
    s.shortDateFormat = "dd.mm.yy";
    s.dateSeparator = '.';
    s.decimalSeparator = ',';
    s.timeAMString = "vorm.";
    s.timePMString = "nachm.";
    return s;
}

// Every test starts in 2001 with the window a load sets, and leaves the process as it found it.
class Dates : public testing::Test
{
protected:
    void SetUp() override
    {
        pinCurrentYear(2001);
        setTwoDigitYearWindow(20);
    }
    void TearDown() override
    {
        pinCurrentYear(std::nullopt);
        setTwoDigitYearWindow(0);
        setFormatSettings(FormatSettings{});
    }
};

struct Ymd {
    int year;
    int month;
    int day;
};

struct DateCase {
    const char* name;
    FormatSettings (*settings)();
    std::string text;
    std::optional<Ymd> expected; // nullopt: does not read
};

TEST_F(Dates, ReadDate)
{
    const DateCase cases[] = {
        // Samples of the instructions text, both orders.
        {"dmy 01/01/99", dayMonthYear, "01/01/99", Ymd{1999, 1, 1}},
        {"dmy 06/06/99", dayMonthYear, "06/06/99", Ymd{1999, 6, 6}},
        {"mdy 01/01/99", monthDayYear, "01/01/99", Ymd{1999, 1, 1}},
        {"mdy 06/06/99", monthDayYear, "06/06/99", Ymd{1999, 6, 6}},
        {"dmy 22/12/00", dayMonthYear, "22/12/00", Ymd{2000, 12, 22}},
        {"mdy no month 22", monthDayYear, "22/12/00", std::nullopt},
        {"dmy no 31 February", dayMonthYear, "31/02/99", std::nullopt},
        {"mdy no 31 February", monthDayYear, "02/31/99", std::nullopt},
        {"mdy 12/31/99", monthDayYear, "12/31/99", Ymd{1999, 12, 31}},
        {"dmy no month 31", dayMonthYear, "12/31/99", std::nullopt},
        {"schedule date", dayMonthYear, "07/02/01", Ymd{2001, 2, 7}},
        {"short numbers, long year", dayMonthYear, "1/2/2001", Ymd{2001, 2, 1}},
        {"mdy short numbers", monthDayYear, "1/2/2001", Ymd{2001, 1, 2}},
        // Blanks before numbers and separators are skipped.
        {"blanks before numbers", dayMonthYear, "  1/ 2/  2001", Ymd{2001, 2, 1}},
        {"blanks before separators", dayMonthYear, "1 /2 /2001", Ymd{2001, 2, 1}},
        {"trailing separator", dayMonthYear, "01/01/99/", Ymd{1999, 1, 1}},
        {"trailing separator and blanks", dayMonthYear, "01/01/99/  ", Ymd{1999, 1, 1}},
        {"trailing blanks", dayMonthYear, "01/01/99 ", Ymd{1999, 1, 1}},
        {"two trailing separators", dayMonthYear, "01/01/99//", std::nullopt},
        {"text after", dayMonthYear, "01/01/99 x", std::nullopt},
        // Two numbers take the current year; day first only for day-month-year.
        {"dmy two numbers", dayMonthYear, "3/4", Ymd{2001, 4, 3}},
        {"mdy two numbers", monthDayYear, "3/4", Ymd{2001, 3, 4}},
        {"ymd two numbers", yearMonthDay, "3-4", Ymd{2001, 3, 4}},
        {"two numbers and a separator", dayMonthYear, "3/4/", std::nullopt},
        // Year first; the window applies to a short first number too.
        {"ymd long year", yearMonthDay, "2001-02-03", Ymd{2001, 2, 3}},
        {"ymd short year", yearMonthDay, "99-02-03", Ymd{1999, 2, 3}},
        {"ymd wrong separator", yearMonthDay, "2001/02/03", std::nullopt},
        {"other separator", germanDots, "22.12.2000", Ymd{2000, 12, 22}},
        {"slash under a dot separator", germanDots, "22/12/2000", std::nullopt},
        // Digit counts: leading zeros count, three or more digits are taken as written.
        {"one-digit year", dayMonthYear, "1/1/5", Ymd{2005, 1, 1}},
        {"three-digit year", dayMonthYear, "1/1/099", Ymd{99, 1, 1}},
        {"four-digit small year", dayMonthYear, "1/1/0099", Ymd{99, 1, 1}},
        {"year 0", dayMonthYear, "1/1/0000", std::nullopt},
        {"last day", dayMonthYear, "31/12/9999", Ymd{9999, 12, 31}},
        // A run of digits stops once it reaches 1000, leaving the rest unread.
        {"run stops at 1000", dayMonthYear, "1/2/12345", std::nullopt},
        {"run of four", dayMonthYear, "1/2/1234", Ymd{1234, 2, 1}},
        {"leading zeros keep reading", dayMonthYear, "00001/02/2001", Ymd{2001, 2, 1}},
        {"six-digit year under 1000", dayMonthYear, "1/2/000099", Ymd{99, 2, 1}},
        // Leap years.
        {"29 February 2000", dayMonthYear, "29/02/2000", Ymd{2000, 2, 29}},
        {"29 February 2004", dayMonthYear, "29/02/04", Ymd{2004, 2, 29}},
        {"29 February 1900", dayMonthYear, "29/02/1900", std::nullopt},
        {"29 February 2001", dayMonthYear, "29/02/01", std::nullopt},
        {"day 0", dayMonthYear, "0/1/2001", std::nullopt},
        {"month 13", dayMonthYear, "1/13/2001", std::nullopt},
        // Not dates at all.
        {"letters", dayMonthYear, "abc", std::nullopt},
        {"one blank", dayMonthYear, " ", std::nullopt},
        {"empty", dayMonthYear, "", std::nullopt},
        {"one number", dayMonthYear, "10", std::nullopt},
        {"letters between slashes", dayMonthYear, "ab/cd/ef", std::nullopt},
        {"part number", dayMonthYear, "1-HFG", std::nullopt},
        {"date-time", dayMonthYear, "22/12/00 15:09", std::nullopt},
        {"non-ASCII digit", dayMonthYear, "1/1/\xd9\xa1", std::nullopt},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        DayNumber day = -1;
        const bool read = tryReadDate(c.text, c.settings(), day);
        ASSERT_EQ(read, c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(day, encodeDate(c.expected->year, c.expected->month, c.expected->day));
        else
            EXPECT_EQ(day, -1) << "a failed read leaves the result alone";
    }
}

TEST_F(Dates, TwoDigitYearWindow)
{
    struct Case {
        int year;
        int window;
        const char* written;
        int expected;
    };
    const Case cases[] = {
        {2001, 20, "99", 1999},
        {2001, 20, "00", 2000},
        {2001, 20, "81", 1981},
        {2001, 20, "80", 2080},
        {2025, 20, "99", 2099},
        {2025, 20, "00", 2100},
        {2025, 20, "05", 2005},
        {2025, 20, "04", 2104},
        {2025, 20, "5", 2005},
        {2025, 20, "4", 2104},
        {2025, 50, "75", 1975},
        {2025, 50, "74", 2074},
        // Before the first load there is no window: the current century.
        {2001, 0, "99", 2099},
        {2001, 0, "00", 2000},
        {1999, 0, "00", 1900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " window " + std::to_string(c.window) + " '" + c.written + "'");
        pinCurrentYear(c.year);
        setTwoDigitYearWindow(c.window);
        DayNumber day = 0;
        ASSERT_TRUE(tryReadDate(std::string("1/1/") + c.written, dayMonthYear(), day));
        int year = 0, month = 0, dom = 0;
        decodeDate(day, year, month, dom);
        EXPECT_EQ(year, c.expected);
    }
}

struct DateTimeCase {
    const char* name;
    FormatSettings (*settings)();
    std::string text;
    // -1 in year: does not read; year 1899-12-30 stands for a time alone.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

constexpr int kNo = -1;

TEST_F(Dates, ReadDateTime)
{
    const DateTimeCase cases[] = {
        {"instructions setup start", dayMonthYear, "22/12/00 15:09", 2000, 12, 22, 15, 9, 0, 0},
        {"instructions end time", dayMonthYear, "25/12/00 13:44", 2000, 12, 25, 13, 44, 0, 0},
        {"mdy has no month 22", monthDayYear, "22/12/00 15:09", kNo},
        {"schedule date-time", monthDayYear, "10/02/01 02:55", 2001, 10, 2, 2, 55, 0, 0},
        {"noon", dayMonthYear, "01/01/99 12:00", 1999, 1, 1, 12, 0, 0, 0},
        {"date alone is midnight", dayMonthYear, "01/01/99", 1999, 1, 1, 0, 0, 0, 0},
        {"date and blanks is midnight", dayMonthYear, "01/01/99   ", 1999, 1, 1, 0, 0, 0, 0},
        {"two-number date and time", dayMonthYear, "3/4 10:20", 2001, 4, 3, 10, 20, 0, 0},
        {"hour alone", dayMonthYear, "01/01/99 7", 1999, 1, 1, 7, 0, 0, 0},
        {"seconds", dayMonthYear, "01/01/99 3:04:05", 1999, 1, 1, 3, 4, 5, 0},
        {"milliseconds", dayMonthYear, "01/01/99 3:04:05.678", 1999, 1, 1, 3, 4, 5, 678},
        {"few millisecond digits", dayMonthYear, "01/01/99 3:04:05.7", 1999, 1, 1, 3, 4, 5, 7},
        {"blanks inside the time", dayMonthYear, "01/01/99  3 : 04 : 05", 1999, 1, 1, 3, 4, 5, 0},
        // AM and PM, before or after the time, in any case.
        {"PM after", dayMonthYear, "01/01/99 3 PM", 1999, 1, 1, 15, 0, 0, 0},
        {"pm before", dayMonthYear, "01/01/99 pm 3:30", 1999, 1, 1, 15, 30, 0, 0},
        {"12 AM is midnight", dayMonthYear, "01/01/99 12 AM", 1999, 1, 1, 0, 0, 0, 0},
        {"12:30 am", dayMonthYear, "01/01/99 12:30 am", 1999, 1, 1, 0, 30, 0, 0},
        {"12 PM is noon", dayMonthYear, "01/01/99 12 Pm", 1999, 1, 1, 12, 0, 0, 0},
        {"11:59:59 PM", dayMonthYear, "01/01/99 11:59:59PM", 1999, 1, 1, 23, 59, 59, 0},
        {"hour 0 with a marker", dayMonthYear, "01/01/99 0 PM", kNo},
        {"hour 13 with a marker", dayMonthYear, "01/01/99 13 AM", kNo},
        {"the user's PM text", germanDots, "01.01.99 3 nachm.", 1999, 1, 1, 15, 0, 0, 0},
        {"plain PM beside the user's", germanDots, "01.01.99 3 PM", 1999, 1, 1, 15, 0, 0, 0},
        {"the user's decimal separator", germanDots, "01.01.99 3:04:05,5", 1999, 1, 1, 3, 4, 5, 5},
        // Limits.
        {"23:59:59.999", dayMonthYear, "01/01/99 23:59:59.999", 1999, 1, 1, 23, 59, 59, 999},
        {"hour 24", dayMonthYear, "01/01/99 24:00", kNo},
        {"minute 60", dayMonthYear, "01/01/99 23:60", kNo},
        {"second 60", dayMonthYear, "01/01/99 23:59:60", kNo},
        {"millisecond 1000", dayMonthYear, "01/01/99 1:2:3.1000", kNo},
        {"separator without minutes", dayMonthYear, "01/01/99 10:", kNo},
        // Text after a valid time is not examined.
        {"words after the time", dayMonthYear, "01/01/99 15:09 and more", 1999, 1, 1, 15, 9, 0, 0},
        {"letters right after", dayMonthYear, "01/01/99 15:09xyz", 1999, 1, 1, 15, 9, 0, 0},
        {"the 1000-run leaves a digit for the hour", dayMonthYear, "1/2/12345", 1234, 2, 1, 5, 0, 0, 0},
        // A time alone lands on the base date and must use up the text.
        {"time alone", dayMonthYear, "15:09", 1899, 12, 30, 15, 9, 0, 0},
        {"time alone with PM", dayMonthYear, "3 PM", 1899, 12, 30, 15, 0, 0, 0},
        {"number alone is an hour", dayMonthYear, "10", 1899, 12, 30, 10, 0, 0, 0},
        {"time alone with text after", dayMonthYear, "15:09 x", kNo},
        {"time alone out of range", dayMonthYear, "25:00", kNo},
        {"bad date, then not a time", dayMonthYear, "31/02/99 10:00", kNo},
        // Not dates at all.
        {"letters", dayMonthYear, "abc", kNo},
        {"one blank", dayMonthYear, " ", kNo},
        {"empty", dayMonthYear, "", kNo},
        {"marker alone", dayMonthYear, "PM", kNo},
    };
    for (const DateTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DateTimeMs value = -1;
        const bool read = tryReadDateTime(c.text, c.settings(), value);
        ASSERT_EQ(read, c.year != kNo);
        if (read)
            EXPECT_EQ(value, encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms));
        else
            EXPECT_EQ(value, -1);
    }
}

TEST_F(Dates, DayNumbersAreProlepticGregorianFromDayOne)
{
    EXPECT_EQ(encodeDate(1, 1, 1), 1);
    EXPECT_EQ(encodeDate(1899, 12, 30), 693594);
    EXPECT_EQ(encodeDate(2000, 1, 1), 730120);
    EXPECT_EQ(encodeDate(9999, 12, 31), 3652059);
    EXPECT_EQ(encodeDateTime(2000, 12, 22, 15, 9, 0, 0), (encodeDate(2000, 12, 22) * kMsPerDay) + 54'540'000);

    // Every day number from the first to the last decodes to the calendar day after its predecessor's, and
    // encodes back to itself.
    int py = 0, pm = 0, pd = 0;
    decodeDate(1, py, pm, pd);
    ASSERT_EQ(py * 10000 + pm * 100 + pd, 10101);
    for (DayNumber n = 2; n <= 3652059; ++n) {
        int y = 0, m = 0, d = 0;
        decodeDate(n, y, m, d);
        const bool nextDay = d == pd + 1 && m == pm && y == py;
        const bool nextMonth = d == 1 && pd >= 28 && ((m == pm + 1 && y == py) || (m == 1 && pm == 12 && y == py + 1));
        ASSERT_TRUE(nextDay || nextMonth) << n << ": " << y << '-' << m << '-' << d;
        ASSERT_EQ(encodeDate(y, m, d), n);
        py = y, pm = m, pd = d;
    }
    EXPECT_EQ(py * 10000 + pm * 100 + pd, 99991231);
}

struct FormatCase {
    const char* name;
    FormatSettings settings;
    DateTimeMs value;
    bool dateOnly; // formatDate of the value's day instead of formatDateTime
    std::string expected;
};

FormatSettings with(std::string date, char dateSep, std::string time, char timeSep = ':')
{
    FormatSettings s;
    s.shortDateFormat = std::move(date);
    s.dateSeparator = dateSep;
    s.longTimeFormat = std::move(time);
    s.timeSeparator = timeSep;
    return s;
}

TEST_F(Dates, Format)
{
    const FormatSettings british = with("dd/mm/yyyy", '/', "hh:nn:ss");
    const FormatSettings american = with("m/d/yy", '/', "h:nn:ss ampm");
    const FormatCase cases[] = {
        // The save's worked example.
        {"setup start", british, encodeDateTime(2000, 12, 22, 15, 9, 0, 0), false, "22/12/2000 15:09:00"},
        {"end time", british, encodeDateTime(2000, 12, 25, 13, 44, 0, 0), false, "25/12/2000 13:44:00"},
        {"midnight is the date alone", british, encodeDateTime(2000, 12, 26, 0, 0, 0, 0), false, "26/12/2000"},
        {"milliseconds alone do not count", british, encodeDateTime(2000, 12, 26, 0, 0, 0, 999), false, "26/12/2000"},
        {"one second counts", british, encodeDateTime(1999, 1, 1, 0, 0, 1, 0), false, "01/01/1999 00:00:01"},
        {"date field", british, encodeDateTime(1999, 6, 6, 0, 0, 0, 0), true, "06/06/1999"},
        {"early year, four digits", british, encodeDateTime(99, 1, 2, 0, 0, 0, 0), true, "02/01/0099"},
        // Two-digit years, short numbers, 12-hour clock.
        {"12-hour afternoon", american, encodeDateTime(2001, 2, 7, 15, 4, 5, 0), false, "2/7/01 3:04:05 PM"},
        {"12-hour after midnight", american, encodeDateTime(2001, 12, 17, 0, 30, 0, 0), false, "12/17/01 12:30:00 AM"},
        {"12-hour noon", american, encodeDateTime(1905, 10, 1, 12, 0, 0, 0), false, "10/1/05 12:00:00 PM"},
        {"24-hour short hour", with("dd/mm/yy", '/', "h:nn"), encodeDateTime(2001, 2, 7, 9, 5, 0, 0), false,
         "07/02/01 9:05"},
        // Separators come from the settings; quoted text and other characters are copied.
        {"dots", with("dd/mm/yy", '.', "hh:nn", '.'), encodeDateTime(2001, 2, 7, 15, 4, 0, 0), false, "07.02.01 15.04"},
        {"quoted text", with("yyyy'/'mm\"d\"dd", '-', "hh"), encodeDateTime(2001, 2, 7, 0, 0, 0, 0), true,
         "2001/02d07"},
        {"other characters", with("yyyy-mm-dd", '/', "hh\"h\" nn"), encodeDateTime(2001, 2, 7, 8, 1, 0, 0), false,
         "2001-02-07 08h 01"},
        // m right after an hour, with only separators between, is the minute; anywhere else the month.
        {"hh:mm:ss", with("dd/mm/yyyy", '/', "hh:mm:ss"), encodeDateTime(2001, 2, 7, 15, 4, 5, 0), false,
         "07/02/2001 15:04:05"},
        {"h.m with a blank", with("d/m/yy", '/', "h. m"), encodeDateTime(2001, 2, 7, 9, 5, 0, 0), false, "7/2/01 9. 5"},
        {"m after quoted text is the month", with("dd/mm/yy", '/', "hh'h'mm"), encodeDateTime(2001, 2, 7, 9, 5, 0, 0),
         false, "07/02/01 09h02"},
        {"m after a letter is the month", with("dd/mm/yy", '/', "hh x mm"), encodeDateTime(2001, 2, 7, 9, 5, 0, 0),
         false, "07/02/01 09 x 02"},
        {"m after seconds is the month", with("dd/mm/yy", '/', "hh:nn:ss mm"), encodeDateTime(2001, 2, 7, 9, 5, 0, 0),
         false, "07/02/01 09:05:00 02"},
        {"upper-case letters", with("DD/MM/YYYY", '/', "HH:NN:SS"), encodeDateTime(2001, 2, 7, 8, 1, 2, 0), false,
         "07/02/2001 08:01:02"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.dateOnly ? formatDate(static_cast<DayNumber>(c.value / kMsPerDay), c.settings)
                                            : formatDateTime(c.value, c.settings);
        EXPECT_EQ(text, c.expected);
        // The appending forms add to what is there.
        std::string appended = "x";
        if (c.dateOnly)
            appendDate(appended, static_cast<DayNumber>(c.value / kMsPerDay), c.settings);
        else
            appendDateTime(appended, c.value, c.settings);
        EXPECT_EQ(appended, "x" + c.expected);
    }
}

TEST_F(Dates, WrittenTextsReadBack)
{
    // A saved date-time, a saved time alone and a 12-hour text read back as the same value (a two-digit year
    // only inside the window).
    const FormatSettings fourDigits = with("dd/mm/yyyy", '/', "hh:nn:ss");
    const FormatSettings twoDigits = monthDayYear();
    const struct {
        const FormatSettings& settings;
        DateTimeMs value;
    } cases[] = {
        {fourDigits, encodeDateTime(2000, 12, 22, 15, 9, 0, 0)},
        {fourDigits, encodeDateTime(2000, 12, 26, 0, 0, 0, 0)},
        {fourDigits, encodeDateTime(1899, 12, 30, 9, 30, 0, 0)},
        {fourDigits, encodeDateTime(1, 1, 1, 23, 59, 59, 0)},
        {twoDigits, encodeDateTime(2010, 7, 4, 0, 0, 1, 0)},
        {twoDigits, encodeDateTime(2080, 1, 31, 12, 59, 59, 0)},
        {twoDigits, encodeDateTime(1981, 1, 1, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::string text = formatDateTime(c.value, c.settings);
        SCOPED_TRACE(text);
        DateTimeMs read = 0;
        ASSERT_TRUE(tryReadDateTime(text, c.settings, read));
        EXPECT_EQ(read, c.value);
    }
}

// The readers, through the settings and through their compiled form, give the answer and value the general
// reader gives.
void expectReadAsTheGeneralReader(const std::string& text, const FormatSettings& settings,
                                  const CompiledFormats& formats)
{
    SCOPED_TRACE(settings.shortDateFormat + " [" + text + "]");
    DayNumber generalDay = -1;
    const bool dateRead = tryReadDateGeneral(text, settings, generalDay);
    DayNumber day = -1;
    ASSERT_EQ(tryReadDate(text, settings, day), dateRead);
    ASSERT_EQ(day, generalDay);
    day = -1;
    ASSERT_EQ(tryReadDate(text, formats, day), dateRead);
    ASSERT_EQ(day, generalDay);
    DateTimeMs generalStamp = -1;
    const bool stampRead = tryReadDateTimeGeneral(text, settings, generalStamp);
    DateTimeMs stamp = -1;
    ASSERT_EQ(tryReadDateTime(text, settings, stamp), stampRead);
    ASSERT_EQ(stamp, generalStamp);
    stamp = -1;
    ASSERT_EQ(tryReadDateTime(text, formats, stamp), stampRead);
    ASSERT_EQ(stamp, generalStamp);
}

TEST_F(Dates, PlainShapesReadAsTheGeneralReaderDoes)
{
    // The readers try the plain shapes straight from the bytes before the general reader: on every text, under
    // settings whose separators or AM string would trip a shortcut, both give the same answer and value.
    FormatSettings digitSeparator = dayMonthYear();
    digitSeparator.dateSeparator = '1';
    FormatSettings blankSeparator = dayMonthYear();
    blankSeparator.timeSeparator = ' ';
    FormatSettings digitMarker = dayMonthYear();
    digitMarker.timeAMString = "0h";
    FormatSettings sameSeparators = yearMonthDay();
    sameSeparators.timeSeparator = '-';
    const FormatSettings settingsList[] = {dayMonthYear(), monthDayYear(), yearMonthDay(), germanDots(),
                                           digitSeparator, blankSeparator, digitMarker,    sameSeparators};
    const std::string fixed[] = {
        "07/02/01",    "10/02/01 02:55", "31/12/99 23:59:59", "29/02/00",      "29/02/01",    "1/2/3",
        "2001/1/31",   "0001/01/01 0:0", "9999/12/31",        "00012/1/1",     "1/1/01  2:3", "1/1/01 2:3 ",
        "1/1/01 2:3:", "1/1/01 24:00",   "1/1/01 2:60",       "1/1/01 0h 2:3", "1/1/01/",     "1/1/01 /",
        "12-31-99",    "31.12.99 1:2",   "01/01/99 12:00 PM"};
    std::mt19937 random(15);
    const std::string alphabet = "0123456789012345678901234567890123456789//// ::-.APMh";
    std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const std::size_t length = random() % 20;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        texts.push_back(text);
    }
    for (const FormatSettings& settings : settingsList) {
        const CompiledFormats formats = compileFormats(settings);
        for (const std::string& text : texts)
            ASSERT_NO_FATAL_FAILURE(expectReadAsTheGeneralReader(text, settings, formats));
    }
}

// Dates and date-times of the two-digit shapes with random numbers, one byte in four swapped for another, read
// as the general reader reads them.
void expectTwoDigitShapesReadAsTheGeneralReader(const FormatSettings& settings, std::mt19937& random)
{
    const std::string swaps = "0123456789/-.: Ax\xb0\x7f\x80";
    const auto two = [&random] {
        const unsigned n = random() % 100;
        return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    };
    const std::string ds(1, settings.dateSeparator);
    const std::string ts(1, settings.timeSeparator);
    const CompiledFormats formats = compileFormats(settings);
    for (int i = 0; i < 6000; ++i) {
        std::string text = two() + ds + two() + ds + two();
        if (i % 3 >= 1)
            text += " " + two() + ts + two();
        if (i % 3 == 2)
            text += ts + two();
        if (i % 4 == 0)
            text[random() % text.size()] = swaps[random() % swaps.size()];
        ASSERT_NO_FATAL_FAILURE(expectReadAsTheGeneralReader(text, settings, formats));
    }
}

TEST_F(Dates, TwoDigitShapesReadAsTheGeneralReaderDoes)
{
    // "nn/nn/nn", "nn/nn/nn nn:nn" and "nn/nn/nn nn:nn:nn" are read as whole words: every number from 00 to 99
    // in every place, and one byte of the shape swapped for another, under settings of every date order and
    // separator, read as the general reader reads them, through the settings and through their compiled form.
    FormatSettings dashes = dayMonthYear();
    dashes.dateSeparator = '-';
    dashes.timeSeparator = '.';
    FormatSettings highSeparator = monthDayYear();
    highSeparator.dateSeparator = '\xb0';
    FormatSettings digitSeparator = dayMonthYear();
    digitSeparator.dateSeparator = '0';
    const FormatSettings settingsList[] = {dayMonthYear(), monthDayYear(), yearMonthDay(), germanDots(),
                                           dashes,         highSeparator,  digitSeparator};
    std::mt19937 random(1515);
    // Current years and windows that put a two-digit year on the century leap years and the non-leap ones, and
    // on the first and last years there are and beyond them.
    const std::pair<int, int> yearAndWindow[] = {{2001, 20}, {2050, 0}, {2150, 90}, {9990, 0}, {50, 80}, {9950, 10}};
    for (const auto& [year, window] : yearAndWindow) {
        pinCurrentYear(year);
        setTwoDigitYearWindow(window);
        for (const FormatSettings& settings : settingsList) {
            SCOPED_TRACE(std::to_string(year) + " window " + std::to_string(window));
            ASSERT_NO_FATAL_FAILURE(expectTwoDigitShapesReadAsTheGeneralReader(settings, random));
        }
    }
}

// Patterns the writers meet: fixed width of every order and separator, four-digit years, quoted literals, one
// wider than a block of 16 bytes, fields of one digit, a twelve-hour clock.
std::vector<FormatSettings> writtenPatterns()
{
    FormatSettings fourDigitYear = dayMonthYear();
    fourDigitYear.shortDateFormat = "yyyy-mm-dd";
    fourDigitYear.longTimeFormat = "hh:nn:ss";
    FormatSettings quoted = yearMonthDay();
    quoted.shortDateFormat = "'day' dd 'of' mm, yy";
    quoted.longTimeFormat = "hh\"h\"mm";
    FormatSettings tooWide = yearMonthDay();
    tooWide.shortDateFormat = "'the day' dd 'of' mm, yyyy";
    FormatSettings shortFields = dayMonthYear();
    shortFields.shortDateFormat = "d/m/yy";
    shortFields.longTimeFormat = "h:n:s";
    FormatSettings twelveHour = monthDayYear();
    twelveHour.longTimeFormat = "hh:nn ampm";
    return {dayMonthYear(), monthDayYear(), yearMonthDay(), germanDots(), fourDigitYear,
            quoted,         tooWide,        shortFields,    twelveHour};
}

TEST_F(Dates, FixedWidthPatternsWriteAsTheStepByStepWriter)
{
    // Patterns of literals and two-digit fields are written from a template; others, and the edges of the
    // calendar and the clock, must come out as the step-by-step writer gives them.
    const std::vector<FormatSettings> settingsList = writtenPatterns();
    std::vector<DateTimeMs> stamps = {
        encodeDateTime(1, 1, 1, 0, 0, 0, 0), encodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        encodeDateTime(2000, 2, 29, 12, 0, 0, 0), encodeDateTime(2001, 2, 10, 0, 0, 0, 1)};
    std::mt19937 random(15);
    for (int i = 0; i < 5000; ++i)
        stamps.push_back(static_cast<DateTimeMs>(random() % 3652059) * kMsPerDay + random() % kMsPerDay);
    for (const FormatSettings& settings : settingsList) {
        for (const DateTimeMs stamp : stamps) {
            SCOPED_TRACE(settings.shortDateFormat + " " + settings.longTimeFormat + " " + std::to_string(stamp));
            std::string fast, general;
            appendDate(fast, static_cast<DayNumber>(stamp / kMsPerDay), settings);
            appendDateGeneral(general, static_cast<DayNumber>(stamp / kMsPerDay), settings);
            ASSERT_EQ(fast, general);
            fast.clear();
            general.clear();
            appendDateTime(fast, stamp, settings);
            appendDateTimeGeneral(general, stamp, settings);
            ASSERT_EQ(fast, general);
            // The writers that copy whole blocks, into room to spare filled with bytes they must not rely on.
            const CompiledFormats formats = compileFormats(settings);
            std::string room(formats.date.longest + 1 + formats.time.longest + 32, '9');
            ASSERT_EQ(std::string_view(room.data(), writeDateTimeWide(room.data(), stamp, formats)), general);
            general.clear();
            appendDateGeneral(general, static_cast<DayNumber>(stamp / kMsPerDay), settings);
            ASSERT_EQ(std::string_view(room.data(),
                                       writeDateWide(room.data(), static_cast<DayNumber>(stamp / kMsPerDay), formats)),
                      general);
        }
    }
    // Every day of the calendar, decoded for the block writer by a formula of its own, as the template writer
    // (held to the step-by-step writer above) writes it.
    const CompiledFormats formats = compileFormats(settingsList[4]); // yyyy-mm-dd
    char wide[64];
    char plain[64];
    for (DayNumber day = 1; day <= 3652059; ++day) {
        const std::string_view written(wide, static_cast<std::size_t>(writeDateWide(wide, day, formats) - wide));
        ASSERT_EQ(written, std::string_view(plain, static_cast<std::size_t>(writeDate(plain, day, formats) - plain)))
            << day;
    }
}

TEST_F(Dates, TheWriterThatKeepsTextsWritesAsTheBlockWriters)
{
    // A save's writer copies the text of a day or time of day it has met before: every value, met for the first
    // time, again, or after another value took its place in the table, comes out as the block writers give it.
    const DateTimeMs day2001 = DateTimeMs{encodeDate(2001, 2, 10)} * kMsPerDay;
    std::vector<DateTimeMs> stamps = {encodeDateTime(1, 1, 1, 0, 0, 0, 0),
                                      encodeDateTime(9999, 12, 31, 23, 59, 59, 999),
                                      day2001,
                                      day2001 + 999,
                                      day2001 + 1000,
                                      day2001 + 4096 * kMsPerDay + 1000, // the same place in the table of days
                                      day2001 + 1000,
                                      encodeDateTime(1899, 12, 30, 12, 0, 0, 0),
                                      -kMsPerDay - 1,
                                      0};
    // Random values: a few years of days on whole minutes (as files hold them, met again and again), and any
    // day at any millisecond.
    std::mt19937 random(18);
    for (int i = 0; i < 20000; ++i)
        stamps.push_back(day2001 + static_cast<DateTimeMs>(random() % 1500) * kMsPerDay +
                         static_cast<DateTimeMs>(random() % 1440) * 60000);
    for (int i = 0; i < 5000; ++i)
        stamps.push_back(static_cast<DateTimeMs>(random() % 3652059) * kMsPerDay + random() % kMsPerDay);
    for (const FormatSettings& settings : writtenPatterns()) {
        const CompiledFormats formats = compileFormats(settings);
        WideDateWriter writer(formats);
        std::string room(formats.date.longest + 1 + formats.time.longest + 32, '9');
        std::string expected(room.size(), '9');
        for (const DateTimeMs stamp : stamps) {
            SCOPED_TRACE(settings.shortDateFormat + " " + settings.longTimeFormat + " " + std::to_string(stamp));
            ASSERT_EQ(std::string_view(room.data(), writer.writeDateTime(room.data(), stamp)),
                      std::string_view(expected.data(), writeDateTimeWide(expected.data(), stamp, formats)));
            const auto day = static_cast<DayNumber>(stamp / kMsPerDay);
            ASSERT_EQ(std::string_view(room.data(), writer.writeDate(room.data(), day)),
                      std::string_view(expected.data(), writeDateWide(expected.data(), day, formats)));
        }
    }
}

TEST_F(Dates, ProcessSettingsAndClock)
{
    // The process's settings drive the routines given formatSettings(), and a copy changed by the caller does not
    // disturb them.
    DayNumber day = 0;
    ASSERT_TRUE(tryReadDate("12/31/99", monthDayYear(), day));
    EXPECT_FALSE(tryReadDate("12/31/99", formatSettings(), day));
    setFormatSettings(monthDayYear());
    EXPECT_TRUE(tryReadDate("12/31/99", formatSettings(), day));
    EXPECT_EQ(formatDate(day, formatSettings()), "12/31/99");
    EXPECT_EQ(formatDate(day, dayMonthYear()), "31/12/99");
    EXPECT_EQ(formatDate(day, formatSettings()), "12/31/99");
    EXPECT_EQ(formatSettings(), monthDayYear());

    // Two numbers take the pinned year, then the computer's.
    ASSERT_TRUE(tryReadDate("3/4", formatSettings(), day));
    EXPECT_EQ(day, encodeDate(2001, 3, 4));
    pinCurrentYear(std::nullopt);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(currentYear(), local.tm_year + 1900);
    ASSERT_TRUE(tryReadDate("3/4", formatSettings(), day));
    EXPECT_EQ(day, encodeDate(local.tm_year + 1900, 3, 4));
}

} // namespace
} // namespace tavrin
