#include "runtime/dates.h"

#include "runtime/clock.h"
#include "runtime/compiledformats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>

namespace tavrin
{

namespace
{

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil): no loop over years.
constexpr std::int64_t daysFromCivil(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

// Shifts the 1970-based count so that 0001-01-01 is day 1.
constexpr std::int64_t kDayOneShift = 1 - daysFromCivil(1, 1, 1);

// The base date of a time read without a date, so that a saved time alone reads back the same.
constexpr DayNumber kTimeAloneDay = static_cast<DayNumber>(daysFromCivil(1899, 12, 30) + kDayOneShift);
static_assert(kTimeAloneDay == 693594);

constexpr bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr bool dateExists(int year, int month, int day)
{
    constexpr std::array<int, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const int last = kDaysInMonth[static_cast<std::size_t>(month - 1)] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last;
}

// ASCII only: the date routines make no locale calls.
constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A position in the text being read. Every read either succeeds and moves on, or fails and leaves it in place.
class Cursor
{
public:
    explicit Cursor(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }

    void skipBlanks()
    {
        while (m_p != m_end && *m_p == ' ')
            ++m_p;
    }

    // Blanks, then at least one digit; the run stops once its value reaches 1000.
    bool readNumber(int& value, int& digits)
    {
        const char* p = m_p;
        while (p != m_end && *p == ' ')
            ++p;
        int v = 0;
        int n = 0;
        while (p != m_end && isDigit(*p) && v < 1000) {
            v = v * 10 + (*p - '0');
            ++p;
            ++n;
        }
        if (n == 0)
            return false;
        value = v;
        digits = n;
        m_p = p;
        return true;
    }

    bool readNumber(int& value)
    {
        int digits = 0;
        return readNumber(value, digits);
    }

    // Blanks, then the one separator character.
    bool readChar(char c)
    {
        const char* p = m_p;
        while (p != m_end && *p == ' ')
            ++p;
        if (p == m_end || *p != c)
            return false;
        m_p = p + 1;
        return true;
    }

    // Blanks, then `word` in any (ASCII) case.
    bool readWord(std::string_view word)
    {
        if (word.empty())
            return false;
        const char* p = m_p;
        while (p != m_end && *p == ' ')
            ++p;
        if (static_cast<std::size_t>(m_end - p) < word.size())
            return false;
        for (const char w : word) {
            if (asciiLower(*p) != asciiLower(w))
                return false;
            ++p;
        }
        m_p = p;
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

// The year ending in the two written digits: inside the window when one is set, else in the current century.
int resolveShortYear(int written, int now, int window)
{
    if (window <= 0)
        return now / 100 * 100 + written;
    const int first = now - window;
    const int ahead = ((written - first) % 100 + 100) % 100;
    return first + ahead;
}

struct CalendarDate {
    int year;
    int month;
    int day;
};

// The three written numbers of a date as year, month and day.
constexpr CalendarDate inOrder(DateOrder order, int n1, int n2, int n3)
{
    switch (order) {
    case DateOrder::DayMonthYear:
        return {n3, n2, n1};
    case DateOrder::MonthDayYear:
        return {n3, n1, n2};
    case DateOrder::YearMonthDay:
        break;
    }
    return {n1, n2, n3};
}

// The calendar date that three written numbers give in `order`; false when no such date exists. A year of one
// or two digits lies in the two-digit-year window.
bool dateFromNumbers(DateOrder order, int n1, int n1Digits, int n2, int n3, int n3Digits, DayNumber& result)
{
    auto [year, month, day] = inOrder(order, n1, n2, n3);
    const int yearDigits = order == DateOrder::YearMonthDay ? n1Digits : n3Digits;
    if (yearDigits <= 2)
        year = resolveShortYear(year, currentYear(), twoDigitYearWindow());
    if (!dateExists(year, month, day))
        return false;
    result = encodeDate(year, month, day);
    return true;
}

// Reads a date from the cursor's position; the text may go on after it.
bool readDate(Cursor& cursor, const FormatSettings& settings, DateOrder order, DayNumber& result)
{
    Cursor c = cursor;
    int n1 = 0;
    int n1Digits = 0;
    int n2 = 0;
    if (!c.readNumber(n1, n1Digits) || !c.readChar(settings.dateSeparator) || !c.readNumber(n2))
        return false;

    Cursor third = c;
    int n3 = 0;
    int n3Digits = 0;
    if (third.readChar(settings.dateSeparator) && third.readNumber(n3, n3Digits)) {
        c = third;
        if (!dateFromNumbers(order, n1, n1Digits, n2, n3, n3Digits, result))
            return false;
        c.readChar(settings.dateSeparator);
        c.skipBlanks();
        cursor = c;
        return true;
    }
    int month = n1;
    int day = n2;
    if (order == DateOrder::DayMonthYear)
        std::swap(month, day);
    const int year = currentYear();
    if (!dateExists(year, month, day))
        return false;
    result = encodeDate(year, month, day);
    cursor = c;
    return true;
}

// Reads a time of day (milliseconds since midnight); text after it is left for the caller.
bool readTime(Cursor& cursor, const FormatSettings& settings, std::int64_t& msOfDay)
{
    enum class Marker { None, Am, Pm };
    const auto readMarker = [&settings](Cursor& c) {
        if (c.readWord(settings.timeAMString))
            return Marker::Am;
        if (c.readWord(settings.timePMString))
            return Marker::Pm;
        if (c.readWord("AM"))
            return Marker::Am;
        if (c.readWord("PM"))
            return Marker::Pm;
        return Marker::None;
    };

    Cursor c = cursor;
    Marker marker = readMarker(c);
    if (marker != Marker::None)
        c.skipBlanks();
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    if (!c.readNumber(hour))
        return false;
    if (c.readChar(settings.timeSeparator)) {
        if (!c.readNumber(minute))
            return false;
        if (c.readChar(settings.timeSeparator) && !c.readNumber(second))
            return false;
    }
    if (c.readChar(settings.decimalSeparator) && !c.readNumber(ms))
        return false;
    if (marker == Marker::None)
        marker = readMarker(c);
    c.skipBlanks();

    if (marker != Marker::None) {
        if (hour < 1 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        if (marker == Marker::Pm)
            hour += 12;
    }
    if (hour >= 24 || minute >= 60 || second >= 60 || ms >= 1000)
        return false;
    msOfDay = ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + ms;
    cursor = c;
    return true;
}

// The plain shapes that nearly every date in a file has, "n/n/n" or "n/n/n h:n" or "n/n/n h:n:s" (numbers of one
// to four digits, one blank before the time), read straight from the bytes. It gives a value only where the
// general reader gives the same one; any other shape, and any value that would not read, is left to it.
class PlainShape
{
public:
    PlainShape(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool number(int& value, int& digits)
    {
        int v = 0;
        int n = 0;
        while (m_p != m_end && n < 4 && isDigit(*m_p)) {
            v = v * 10 + (*m_p - '0');
            ++m_p;
            ++n;
        }
        // A fifth digit is read by the general reader only after leading zeros: left to it.
        if (n == 0 || (m_p != m_end && isDigit(*m_p)))
            return false;
        value = v;
        digits = n;
        return true;
    }
    bool number(int& value)
    {
        int digits = 0;
        return number(value, digits);
    }
    bool literal(char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool atEnd() const { return m_p == m_end; }

private:
    const char* m_p;
    const char* m_end;
};

bool readPlainDate(PlainShape& shape, const CompiledFormats& formats, DayNumber& day)
{
    const char separator = formats.source.dateSeparator;
    int n1 = 0;
    int n1Digits = 0;
    int n2 = 0;
    int n3 = 0;
    int n3Digits = 0;
    return shape.number(n1, n1Digits) && shape.literal(separator) && shape.number(n2) && shape.literal(separator) &&
           shape.number(n3, n3Digits) && dateFromNumbers(formats.order, n1, n1Digits, n2, n3, n3Digits, day);
}

bool readPlainTime(PlainShape& shape, const CompiledFormats& formats, std::int64_t& msOfDay)
{
    const char separator = formats.source.timeSeparator;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!shape.number(hour) || !shape.literal(separator) || !shape.number(minute))
        return false;
    if (!shape.atEnd() && (!shape.literal(separator) || !shape.number(second)))
        return false;
    if (!shape.atEnd() || hour >= 24 || minute >= 60 || second >= 60)
        return false;
    msOfDay = ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000;
    return true;
}

// The years that two written digits stand for under one current year and window, with the day number before
// each one's first day, so that a date of two-digit numbers is read with a look-up and a sum.
class ShortYears
{
public:
    // The day number of the date that the three numbers (each 0 to 99) give in `order`; false when no such
    // date exists. As dateFromNumbers gives for numbers of two digits.
    bool day(DateOrder order, int n1, int n2, int n3, DayNumber& result)
    {
        const auto [written, month, day] = inOrder(order, n1, n2, n3);
        const int now = currentYear();
        const int window = twoDigitYearWindow();
        if (!m_filled || now != m_now || window != m_window)
            fill(now, window);
        const Year& year = m_years[static_cast<std::size_t>(written)];
        if (!year.exists || month < 1 || month > 12 || day < 1)
            return false;
        const auto& months = kMonths[year.leap ? 1 : 0];
        if (day > months[static_cast<std::size_t>(month - 1)].length)
            return false;
        result = year.before + months[static_cast<std::size_t>(month - 1)].before + day;
        return true;
    }

private:
    struct Year {
        bool exists = false; // 1 to 9999
        bool leap = false;
        DayNumber before = 0; // the day number of the year's first day, less one
    };
    struct Month {
        int length;
        int before; // days of the year before the month's first day
    };
    static constexpr auto kMonths = [] {
        std::array<std::array<Month, 12>, 2> months{};
        constexpr std::array<int, 12> kLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (std::size_t leap = 0; leap < 2; ++leap) {
            int before = 0;
            for (std::size_t m = 0; m < 12; ++m) {
                const int length = kLengths[m] + (leap == 1 && m == 1 ? 1 : 0);
                months[leap][m] = Month{length, before};
                before += length;
            }
        }
        return months;
    }();

    // Out of line: it runs only when the current year or window changes, and inlined it would weigh on every read.
    [[gnu::cold, gnu::noinline]] void fill(int now, int window)
    {
        for (int written = 0; written < 100; ++written) {
            const int year = resolveShortYear(written, now, window);
            Year& entry = m_years[static_cast<std::size_t>(written)];
            entry.exists = year >= 1 && year <= 9999;
            entry.leap = entry.exists && isLeapYear(year);
            entry.before = entry.exists ? encodeDate(year, 1, 1) - 1 : 0;
        }
        m_now = now;
        m_window = window;
        m_filled = true;
    }

    std::array<Year, 100> m_years{};
    int m_now = 0;
    int m_window = 0;
    bool m_filled = false;
};

// "nn?nn?nn" in the 8 bytes at `p`, the first ? being `first` and the second `second`: the three two-digit numbers,
// or false for any other bytes. Checked and taken apart as one 64-bit word.
bool twoDigitTriple(const char* p, char first, char second, int& a, int& b, int& c)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    const auto byte = [](char value, int at) { return std::uint64_t{static_cast<unsigned char>(value)} << (8 * at); };
    const std::uint64_t expected = 0x3030003030003030ULL | byte(first, 2) | byte(second, 5);
    // Per byte: a digit's place must hold 0 to 9 after the XOR, a separator's place 0. Adding 0x76 (or 0x7f) to
    // the low seven bits sets the top bit exactly when the byte is above 9 (or above 0); no carry leaves a byte.
    constexpr std::uint64_t kAdd = 0x76767f76767f7676ULL;
    constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7fULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t x = word ^ expected;
    if ((((x & kLow) + kAdd) | x) & kHigh)
        return false;
    const auto digit = [x](int at) { return static_cast<int>((x >> (8 * at)) & 0xff); };
    a = digit(0) * 10 + digit(1);
    b = digit(3) * 10 + digit(4);
    c = digit(6) * 10 + digit(7);
    return true;
}

// The commonest shapes of all, "nn/nn/nn" for a date and "nn/nn/nn nn:nn" or "nn/nn/nn nn:nn:nn" for a date
// and time, read with word arithmetic. Where they give a value, the plain shapes give the same one; false
// leaves the text to them.
bool readTwoDigitDate(std::string_view text, const CompiledFormats& formats, DayNumber& day)
{
    const char separator = formats.source.dateSeparator;
    int n1 = 0;
    int n2 = 0;
    int n3 = 0;
    thread_local ShortYears years;
    return text.size() >= 8 && twoDigitTriple(text.data(), separator, separator, n1, n2, n3) &&
           years.day(formats.order, n1, n2, n3, day);
}

bool readTwoDigitDateTime(std::string_view text, const CompiledFormats& formats, DateTimeMs& value)
{
    if (text.size() != 8 && text.size() != 14 && text.size() != 17)
        return false;
    DayNumber day = 0;
    if (!readTwoDigitDate(text, formats, day))
        return false;
    const char separator = formats.source.timeSeparator;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() == 14 && !twoDigitTriple(text.data() + 6, ' ', separator, year, hour, minute))
        return false;
    if (text.size() == 17 &&
        (text[8] != ' ' || !twoDigitTriple(text.data() + 9, separator, separator, hour, minute, second)))
        return false;
    if (hour >= 24 || minute >= 60 || second >= 60)
        return false;
    value = std::int64_t{day} * kMsPerDay + ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000;
    return true;
}

// The compiled form of `settings`: the process's own without a look at their contents, others cached by value.
const CompiledFormats& compiledFor(const FormatSettings& settings)
{
    const CompiledFormats& current = currentCompiledFormats();
    if (&settings == &current.source)
        return current;
    thread_local CompiledFormats other = compileFormats(FormatSettings{});
    if (!(other.source == settings))
        other = compileFormats(settings);
    return other;
}

CompiledPattern compilePattern(std::string_view pattern, const FormatSettings& settings)
{
    using Kind = FormatStep::Kind;
    CompiledPattern result;
    const auto addLiteral = [&result](std::string_view text) {
        if (text.empty())
            return;
        if (!result.steps.empty() && result.steps.back().kind == Kind::Literal) {
            result.steps.back().length += static_cast<std::uint32_t>(text.size());
        } else {
            result.steps.push_back({Kind::Literal, static_cast<std::uint32_t>(result.literals.size()),
                                    static_cast<std::uint32_t>(text.size())});
        }
        result.literals.append(text);
    };
    const auto runLength = [&pattern](std::size_t at, char lower) {
        std::size_t n = 0;
        while (at + n < pattern.size() && asciiLower(pattern[at + n]) == lower)
            ++n;
        return n;
    };

    // An hour was the last field, with nothing but separators since.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lower = asciiLower(c);
        if (c == '"' || c == '\'') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t stop = close == std::string_view::npos ? pattern.size() : close;
            addLiteral(pattern.substr(i + 1, stop - i - 1));
            i = close == std::string_view::npos ? pattern.size() : close + 1;
            afterHour = false;
        } else if (lower == 'a' && i + 4 <= pattern.size() && asciiLower(pattern[i + 1]) == 'm' &&
                   asciiLower(pattern[i + 2]) == 'p' && asciiLower(pattern[i + 3]) == 'm') {
            result.steps.push_back({Kind::AmPm, 0, 0});
            result.twelveHour = true;
            afterHour = false;
            i += 4;
        } else if (lower == 'y') {
            const std::size_t n = runLength(i, 'y');
            result.steps.push_back({n <= 2 ? Kind::Year2 : Kind::Year4, 0, 0});
            afterHour = false;
            i += n;
        } else if (lower == 'd' || lower == 'm' || lower == 'h' || lower == 'n' || lower == 's') {
            const bool two = runLength(i, lower) >= 2;
            Kind kind = Kind::Literal;
            switch (lower) {
            case 'd':
                kind = two ? Kind::Day2 : Kind::Day;
                break;
            case 'm':
                // Right after an hour, m means minutes, as in the long time formats of Windows.
                if (afterHour)
                    kind = two ? Kind::Minute2 : Kind::Minute;
                else
                    kind = two ? Kind::Month2 : Kind::Month;
                break;
            case 'h':
                kind = two ? Kind::Hour2 : Kind::Hour;
                break;
            case 'n':
                kind = two ? Kind::Minute2 : Kind::Minute;
                break;
            default:
                kind = two ? Kind::Second2 : Kind::Second;
                break;
            }
            result.steps.push_back({kind, 0, 0});
            afterHour = lower == 'h';
            i += two ? 2 : 1;
        } else if (c == '/') {
            addLiteral(std::string_view(&settings.dateSeparator, 1));
            ++i;
        } else if (c == ':') {
            addLiteral(std::string_view(&settings.timeSeparator, 1));
            ++i;
        } else {
            addLiteral(pattern.substr(i, 1));
            if (std::isalnum(static_cast<unsigned char>(c)))
                afterHour = false;
            ++i;
        }
    }

    std::size_t longest = 0;
    for (const FormatStep& step : result.steps) {
        switch (step.kind) {
        case Kind::Literal:
            longest += step.length;
            break;
        case Kind::Year4:
            longest += 4;
            break;
        case Kind::AmPm:
            longest += std::max(settings.timeAMString.size(), settings.timePMString.size());
            break;
        default:
            longest += 2;
            break;
        }
    }
    result.longest = longest;

    result.fixed = !result.twelveHour;
    const auto addDigits = [&result](std::uint8_t field) {
        result.fixedDigits.push_back({field, static_cast<std::uint32_t>(result.fixedText.size())});
        result.fixedText.append("00");
    };
    for (const FormatStep& step : result.steps) {
        switch (step.kind) {
        case Kind::Literal:
            result.fixedText.append(result.literals, step.offset, step.length);
            break;
        case Kind::Year4:
            addDigits(3);
            addDigits(2);
            break;
        case Kind::Day2:
            addDigits(0);
            break;
        case Kind::Month2:
            addDigits(1);
            break;
        case Kind::Year2:
            addDigits(2);
            break;
        case Kind::Hour2:
            addDigits(4);
            break;
        case Kind::Minute2:
            addDigits(5);
            break;
        case Kind::Second2:
            addDigits(6);
            break;
        default:
            result.fixed = false;
            break;
        }
    }
    if (!result.fixed) {
        result.fixedText.clear();
        result.fixedDigits.clear();
    }
    if (result.fixedText.size() <= result.fixedBlock.size())
        std::memcpy(result.fixedBlock.data(), result.fixedText.data(), result.fixedText.size());
    return result;
}

// The calendar and clock fields one pattern may write.
struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The clock fields of a time of day (0 to kMsPerDay - 1 milliseconds).
    void setTimeOfDay(std::int64_t msOfDay)
    {
        const auto seconds = static_cast<int>(msOfDay / 1000);
        hour = seconds / 3600;
        minute = seconds / 60 % 60;
        second = seconds % 60;
    }
    // The values of a fixed-width pattern's fields, at the places that FixedDigits::field numbers.
    std::array<int, 7> fixedValues() const { return {day, month, year % 100, year / 100 % 100, hour, minute, second}; }
};

char* writeTwo(char* p, int value)
{
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
}

char* writeShort(char* p, int value)
{
    if (value >= 10)
        *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// The two digits of every number below 100, back to back.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes a fixed-width pattern into `p`: its text with the literals in place, then each field's digits.
char* writeFixed(char* p, const CompiledPattern& pattern, const Fields& f)
{
    const std::array<int, 7> values = f.fixedValues();
    std::memcpy(p, pattern.fixedText.data(), pattern.fixedText.size());
    for (const FixedDigits& digits : pattern.fixedDigits) {
        const int value = values[digits.field];
        if (value >= 0 && value < 100)
            std::memcpy(p + digits.at, &kDigitPairs[static_cast<std::size_t>(2 * value)], 2);
        else
            writeTwo(p + digits.at, value);
    }
    return p + pattern.fixedText.size();
}

// Writes the pattern into `p`, which has room for pattern.longest bytes; returns the end. `shortcut`: a
// fixed-width pattern is written by writeFixed.
char* writePattern(char* p, const CompiledPattern& pattern, const Fields& f, const FormatSettings& settings,
                   bool shortcut = true)
{
    if (shortcut && pattern.fixed)
        return writeFixed(p, pattern, f);
    using Kind = FormatStep::Kind;
    int hour = f.hour;
    if (pattern.twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    for (const FormatStep& step : pattern.steps) {
        switch (step.kind) {
        case Kind::Literal:
            for (std::uint32_t k = 0; k < step.length; ++k)
                *p++ = pattern.literals[step.offset + k];
            break;
        case Kind::Day:
            p = writeShort(p, f.day);
            break;
        case Kind::Day2:
            p = writeTwo(p, f.day);
            break;
        case Kind::Month:
            p = writeShort(p, f.month);
            break;
        case Kind::Month2:
            p = writeTwo(p, f.month);
            break;
        case Kind::Year2:
            p = writeTwo(p, f.year % 100);
            break;
        case Kind::Year4:
            p = writeTwo(p, f.year / 100 % 100);
            p = writeTwo(p, f.year % 100);
            break;
        case Kind::Hour:
            p = writeShort(p, hour);
            break;
        case Kind::Hour2:
            p = writeTwo(p, hour);
            break;
        case Kind::Minute:
            p = writeShort(p, f.minute);
            break;
        case Kind::Minute2:
            p = writeTwo(p, f.minute);
            break;
        case Kind::Second:
            p = writeShort(p, f.second);
            break;
        case Kind::Second2:
            p = writeTwo(p, f.second);
            break;
        case Kind::AmPm: {
            const std::string& text = f.hour < 12 ? settings.timeAMString : settings.timePMString;
            for (const char ch : text)
                *p++ = ch;
            break;
        }
        }
    }
    return p;
}

// Appends through a stack buffer when the longest possible text fits, so the hot path never allocates twice.
char* writeFields(char* p, const CompiledFormats& formats, const Fields& f, bool withTime, bool shortcut)
{
    p = writePattern(p, formats.date, f, formats.source, shortcut);
    if (withTime) {
        *p++ = ' ';
        p = writePattern(p, formats.time, f, formats.source, shortcut);
    }
    return p;
}

void appendFields(std::string& out, const CompiledFormats& formats, const Fields& f, bool withTime,
                  bool shortcut = true)
{
    const std::size_t longest = formats.date.longest + (withTime ? 1 + formats.time.longest : 0);
    constexpr std::size_t kStack = 128;
    std::array<char, kStack> stack;
    std::string heap;
    char* const begin = longest <= kStack ? stack.data() : (heap.resize(longest), heap.data());
    char* const end = writeFields(begin, formats, f, withTime, shortcut);
    out.append(begin, static_cast<std::size_t>(end - begin));
}

// Consecutive rows of a save mostly share their day: remember the last one decoded.
void decodeFields(DayNumber day, Fields& f)
{
    thread_local DayNumber lastDay = 0;
    thread_local int lastYear = 0, lastMonth = 0, lastDayOfMonth = 0;
    if (day != lastDay || lastYear == 0) {
        decodeDate(day, lastYear, lastMonth, lastDayOfMonth);
        lastDay = day;
    }
    f.year = lastYear;
    f.month = lastMonth;
    f.day = lastDayOfMonth;
}

} // namespace

CompiledFormats compileFormats(const FormatSettings& settings)
{
    CompiledFormats result;
    result.source = settings;
    // The first of D, M, Y and E decides the order; M or none of them gives month-day-year.
    result.order = DateOrder::MonthDayYear;
    for (const char c : settings.shortDateFormat) {
        const char lower = asciiLower(c);
        if (lower == 'd') {
            result.order = DateOrder::DayMonthYear;
            break;
        }
        if (lower == 'y' || lower == 'e') {
            result.order = DateOrder::YearMonthDay;
            break;
        }
        if (lower == 'm')
            break;
    }
    // The plain shapes read the same as the general reader only when no separator is a digit or a blank (which
    // the general reader would take as part of a number or skip) and no AM or PM string could stand where an
    // hour starts.
    const auto plainSeparator = [](char c) { return c != ' ' && !isDigit(c); };
    const auto plainMarker = [](const std::string& marker) { return marker.empty() || !isDigit(marker.front()); };
    result.plainShapes = plainSeparator(settings.dateSeparator) && plainSeparator(settings.timeSeparator) &&
                         plainMarker(settings.timeAMString) && plainMarker(settings.timePMString);
    result.date = compilePattern(settings.shortDateFormat, settings);
    result.time = compilePattern(settings.longTimeFormat, settings);
    return result;
}

DayNumber encodeDate(int year, int month, int day)
{
    return static_cast<DayNumber>(daysFromCivil(year, month, day) + kDayOneShift);
}

void decodeDate(DayNumber day, int& year, int& month, int& dayOfMonth)
{
    // H. Hinnant's civil_from_days.
    const std::int64_t z = day - kDayOneShift + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = static_cast<int>(z - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int mp = (5 * dayOfYear + 2) / 153;
    dayOfMonth = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
}

DateTimeMs encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    const std::int64_t msOfDay = ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + ms;
    return std::int64_t{encodeDate(year, month, day)} * kMsPerDay + msOfDay;
}

namespace
{
// tryReadDate and tryReadDateTime once the two-digit shapes have given nothing: apart, so that the common reads
// do not set up what these need.
[[gnu::noinline]] bool readDateAfterTwoDigits(std::string_view text, const CompiledFormats& formats, DayNumber& day)
{
    const FormatSettings& settings = formats.source;
    if (formats.plainShapes) {
        PlainShape shape(text);
        DayNumber read = 0;
        if (readPlainDate(shape, formats, read) && shape.atEnd()) {
            day = read;
            return true;
        }
    }
    return tryReadDateGeneral(text, settings, day);
}

[[gnu::noinline]] bool readDateTimeAfterTwoDigits(std::string_view text, const CompiledFormats& formats,
                                                  DateTimeMs& value)
{
    const FormatSettings& settings = formats.source;
    if (formats.plainShapes) {
        PlainShape shape(text);
        DayNumber day = 0;
        std::int64_t msOfDay = 0;
        if (readPlainDate(shape, formats, day) &&
            (shape.atEnd() || (shape.literal(' ') && readPlainTime(shape, formats, msOfDay)))) {
            value = std::int64_t{day} * kMsPerDay + msOfDay;
            return true;
        }
    }
    return tryReadDateTimeGeneral(text, settings, value);
}
} // namespace

bool tryReadDate(std::string_view text, const FormatSettings& settings, DayNumber& day)
{
    return tryReadDate(text, compiledFor(settings), day);
}

bool tryReadDate(std::string_view text, const CompiledFormats& formats, DayNumber& day)
{
    if (formats.plainShapes && text.size() == 8 && readTwoDigitDate(text, formats, day))
        return true;
    return readDateAfterTwoDigits(text, formats, day);
}

bool tryReadDateGeneral(std::string_view text, const FormatSettings& settings, DayNumber& day)
{
    const CompiledFormats& formats = compiledFor(settings);
    Cursor c(text);
    DayNumber read = 0;
    if (!readDate(c, settings, formats.order, read) || !c.atEnd())
        return false;
    day = read;
    return true;
}

bool tryReadDateTime(std::string_view text, const FormatSettings& settings, DateTimeMs& value)
{
    return tryReadDateTime(text, compiledFor(settings), value);
}

bool tryReadDateTime(std::string_view text, const CompiledFormats& formats, DateTimeMs& value)
{
    if (formats.plainShapes && readTwoDigitDateTime(text, formats, value))
        return true;
    return readDateTimeAfterTwoDigits(text, formats, value);
}

bool tryReadDateTimeGeneral(std::string_view text, const FormatSettings& settings, DateTimeMs& value)
{
    const CompiledFormats& formats = compiledFor(settings);
    std::int64_t msOfDay = 0;
    Cursor c(text);
    DayNumber day = 0;
    if (readDate(c, settings, formats.order, day)) {
        Cursor rest = c;
        rest.skipBlanks();
        if (rest.atEnd()) {
            value = std::int64_t{day} * kMsPerDay;
            return true;
        }
        if (readTime(c, settings, msOfDay)) {
            value = std::int64_t{day} * kMsPerDay + msOfDay;
            return true;
        }
    }
    Cursor alone(text);
    if (readTime(alone, settings, msOfDay) && alone.atEnd()) {
        value = std::int64_t{kTimeAloneDay} * kMsPerDay + msOfDay;
        return true;
    }
    return false;
}

std::string formatDate(DayNumber day, const FormatSettings& settings)
{
    std::string out;
    appendDate(out, day, settings);
    return out;
}

std::string formatDateTime(DateTimeMs value, const FormatSettings& settings)
{
    std::string out;
    appendDateTime(out, value, settings);
    return out;
}

namespace
{

// The fields of a date and time; true when the time of day is to be written: milliseconds alone do not make a
// time of day worth writing.
bool dateTimeFields(DateTimeMs value, Fields& f)
{
    DayNumber day = 0;
    std::int64_t msOfDay = 0;
    splitDateTime(value, day, msOfDay);
    decodeFields(day, f);
    f.setTimeOfDay(msOfDay);
    return writesTimeOfDay(msOfDay);
}

void appendDateFields(std::string& out, DayNumber day, const FormatSettings& settings, bool shortcut)
{
    Fields f;
    decodeFields(day, f);
    appendFields(out, compiledFor(settings), f, false, shortcut);
}

void appendDateTimeFields(std::string& out, DateTimeMs value, const FormatSettings& settings, bool shortcut)
{
    Fields f;
    const bool withTime = dateTimeFields(value, f);
    appendFields(out, compiledFor(settings), f, withTime, shortcut);
}

} // namespace

void appendDate(std::string& out, DayNumber day, const FormatSettings& settings)
{
    appendDateFields(out, day, settings, true);
}

void appendDateTime(std::string& out, DateTimeMs value, const FormatSettings& settings)
{
    appendDateTimeFields(out, value, settings, true);
}

char* writeDate(char* p, DayNumber day, const CompiledFormats& formats)
{
    Fields f;
    decodeFields(day, f);
    return writeFields(p, formats, f, false, true);
}

char* writeDateTime(char* p, DateTimeMs value, const CompiledFormats& formats)
{
    Fields f;
    const bool withTime = dateTimeFields(value, f);
    return writeFields(p, formats, f, withTime, true);
}

namespace
{

// The last day of the year 9999; the days from day 1 to it are decoded by the closed formula below.
constexpr DayNumber kLastWideDay = 3'652'059;

// Year, month and day of `day` (1 to kLastWideDay) by C. Neri and L. Schneider's Euclidean affine functions:
// multiplications and shifts only.
void decodeDay(DayNumber day, Fields& f)
{
    constexpr std::uint32_t kCycles = 82; // whole 400-year cycles added, so every day counts from above zero
    const auto n = static_cast<std::uint32_t>(day - kDayOneShift + 719468 + 146097 * kCycles);
    const std::uint32_t n1 = 4 * n + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t dayOfCentury = n1 % 146097 / 4;
    const std::uint64_t p2 = std::uint64_t{2939745} * (4 * dayOfCentury + 3);
    const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * dayOfYear + 197913;
    const bool january = dayOfYear >= 306; // January or February: the year counted from March has turned
    f.year = static_cast<int>(100 * century + yearOfCentury + (january ? 1 : 0)) - static_cast<int>(400 * kCycles);
    f.month = static_cast<int>(january ? (n3 >> 16) - 12 : n3 >> 16);
    f.day = static_cast<int>((n3 & 0xffff) / 2141 + 1);
}

// Writes a fixed-width pattern as writeFixed does, its text copied as one block of kWideText bytes.
constexpr std::size_t kWideText = std::tuple_size_v<decltype(CompiledPattern::fixedBlock)>;
char* writeFixedWide(char* p, const CompiledPattern& pattern, const Fields& f)
{
    const std::array<int, 7> values = f.fixedValues();
    std::memcpy(p, pattern.fixedBlock.data(), kWideText);
    for (const FixedDigits& digits : pattern.fixedDigits)
        std::memcpy(p + digits.at, &kDigitPairs[static_cast<std::size_t>(2 * values[digits.field])], 2);
    return p + pattern.fixedText.size();
}

// The fixed-width patterns that writeFixedWide can write: their text fits its block, and every value of
// theirs, for days up to kLastWideDay, has two digits.
bool wideFixed(const CompiledPattern& pattern)
{
    return pattern.fixed && pattern.fixedText.size() <= kWideText;
}

} // namespace

char* writeDateWide(char* p, DayNumber day, const CompiledFormats& formats)
{
    if (day < 1 || day > kLastWideDay || !wideFixed(formats.date))
        return writeDate(p, day, formats);
    Fields f;
    decodeDay(day, f);
    return writeFixedWide(p, formats.date, f);
}

char* writeDateTimeWide(char* p, DateTimeMs value, const CompiledFormats& formats)
{
    DayNumber day = 0;
    std::int64_t msOfDay = 0;
    splitDateTime(value, day, msOfDay);
    if (day < 1 || day > kLastWideDay || !wideFixed(formats.date) || !wideFixed(formats.time))
        return writeDateTime(p, value, formats);
    Fields f;
    decodeDay(day, f);
    p = writeFixedWide(p, formats.date, f);
    if (!writesTimeOfDay(msOfDay))
        return p;
    f.setTimeOfDay(msOfDay);
    *p++ = ' ';
    return writeFixedWide(p, formats.time, f);
}

WideDateWriter::WideDateWriter(const CompiledFormats& formats) : m_formats(formats)
{
    const auto fits = [](const CompiledPattern& pattern) {
        return wideFixed(pattern) && pattern.fixedText.size() <= std::tuple_size_v<decltype(Entry::text)>;
    };
    // A time pattern may write the day, month or year too: its text then depends on more than the time of day.
    const auto onlyTimeOfDay = [](const CompiledPattern& pattern) {
        return std::all_of(pattern.steps.begin(), pattern.steps.end(), [](const FormatStep& step) {
            return step.kind == FormatStep::Kind::Literal || step.kind >= FormatStep::Kind::Hour;
        });
    };
    m_datesFit = fits(formats.date);
    m_timesFit = m_datesFit && fits(formats.time) && onlyTimeOfDay(formats.time);
    m_dateWidth = formats.date.fixedText.size();
    m_timeWidth = formats.time.fixedText.size();
    if (m_datesFit)
        m_days.resize(kEntries);
    if (m_timesFit)
        m_times.resize(kEntries);
}

char* WideDateWriter::writeDate(char* p, DayNumber day)
{
    if (!m_datesFit || day < 1 || day > kLastWideDay)
        return writeDateWide(p, day, m_formats);
    return copyDay(p, day);
}

char* WideDateWriter::writeDateTime(char* p, DateTimeMs value)
{
    DayNumber day = 0;
    std::int64_t msOfDay = 0;
    splitDateTime(value, day, msOfDay);
    if (!m_timesFit || day < 1 || day > kLastWideDay)
        return writeDateTimeWide(p, value, m_formats);
    p = copyDay(p, day);
    if (!writesTimeOfDay(msOfDay))
        return p;
    const std::int64_t seconds = msOfDay / 1000;
    *p++ = ' ';
    // The times of a file often fall on whole minutes: a multiplicative hash spreads them over the table.
    Entry& entry = m_times[(static_cast<std::uint32_t>(seconds) * 0x9e3779b1U) >> 20];
    if (entry.key != seconds)
        fillTime(entry, seconds);
    std::memcpy(p, entry.text.data(), entry.text.size());
    return p + m_timeWidth;
}

char* WideDateWriter::copyDay(char* p, DayNumber day)
{
    Entry& entry = m_days[static_cast<std::uint32_t>(day) % kEntries];
    if (entry.key != day)
        fillDay(entry, day);
    std::memcpy(p, entry.text.data(), entry.text.size());
    return p + m_dateWidth;
}

void WideDateWriter::fillDay(Entry& entry, DayNumber day) const
{
    char text[kWideText + 32];
    writeDateWide(text, day, m_formats);
    std::memcpy(entry.text.data(), text, entry.text.size());
    entry.key = day;
}

void WideDateWriter::fillTime(Entry& entry, std::int64_t seconds) const
{
    // The time as it follows a date and a blank, under the same pattern.
    char text[2 * kWideText + 32];
    writeDateTimeWide(text, kMsPerDay + seconds * 1000, m_formats);
    std::memcpy(entry.text.data(), text + m_dateWidth + 1, entry.text.size());
    entry.key = seconds;
}

void appendDateGeneral(std::string& out, DayNumber day, const FormatSettings& settings)
{
    appendDateFields(out, day, settings, false);
}

void appendDateTimeGeneral(std::string& out, DateTimeMs value, const FormatSettings& settings)
{
    appendDateTimeFields(out, value, settings, false);
}

} // namespace tavrin
