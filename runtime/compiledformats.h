#pragma once
// The format settings taken apart once, when they are set: the order of a date's numbers for reading and the
// patterns as a list of steps for writing, so the hot loops of a load and a save never parse a pattern.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/dates.h"
#include "runtime/formatsettings.h"

namespace tavrin
{

enum class DateOrder : std::uint8_t { MonthDayYear, DayMonthYear, YearMonthDay };

// One step of a compiled pattern: a field to write, or literal bytes taken from the pattern's literal store.
struct FormatStep {
    enum class Kind : std::uint8_t {
        Literal,
        Day,
        Day2,
        Month,
        Month2,
        Year2,
        Year4,
        Hour,
        Hour2,
        Minute,
        Minute2,
        Second,
        Second2,
        AmPm
    };
    Kind kind = Kind::Literal;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Where a field of a fixed-width pattern puts its two digits: the day, month, year in the century, century,
// hour, minute or second (0 to 6), and the place.
struct FixedDigits {
    std::uint8_t field = 0;
    std::uint32_t at = 0;
};

struct CompiledPattern {
    std::vector<FormatStep> steps;
    std::string literals;
    // The most bytes the pattern can write, so a writer can size its buffer once.
    std::size_t longest = 0;
    bool twelveHour = false;
    // A pattern of literals and two-digit fields only writes `longest` bytes whatever the value: its text with
    // every literal in place, into which the digits of each field are written.
    bool fixed = false;
    std::string fixedText;
    std::vector<FixedDigits> fixedDigits;
    // The same text in a block of fixed size, for writers that copy it whole (when it fits).
    std::array<char, 32> fixedBlock{};
};

struct CompiledFormats {
    FormatSettings source;
    DateOrder order = DateOrder::DayMonthYear;
    // Dates and times of the plain shapes may be read without the general reader.
    bool plainShapes = false;
    CompiledPattern date;
    CompiledPattern time;
};

// Builds the compiled form of `settings` (lives with the date routines).
CompiledFormats compileFormats(const FormatSettings& settings);

// tryReadDate and tryReadDateTime under settings compiled beforehand (`formats.source`), for reading many values
// without looking the settings up for each: the same results.
bool tryReadDate(std::string_view text, const CompiledFormats& formats, DayNumber& day);
bool tryReadDateTime(std::string_view text, const CompiledFormats& formats, DateTimeMs& value);

// The general readers behind tryReadDate and tryReadDateTime, which try the plain shapes first; kept callable so
// that tests can hold the two against each other.
bool tryReadDateGeneral(std::string_view text, const FormatSettings& settings, DayNumber& day);
bool tryReadDateTimeGeneral(std::string_view text, const FormatSettings& settings, DateTimeMs& value);

// Write the date, or the date and time, as appendDate and appendDateTime append them, into `p`, which has room
// for the longest text the patterns can give; return the end.
char* writeDate(char* p, DayNumber day, const CompiledFormats& formats);
char* writeDateTime(char* p, DateTimeMs value, const CompiledFormats& formats);
// The same for writers with room to spare: the memory at `p` must be writable up to 32 bytes beyond the text.
char* writeDateWide(char* p, DayNumber day, const CompiledFormats& formats);
char* writeDateTimeWide(char* p, DateTimeMs value, const CompiledFormats& formats);

// Dates and date-times written as writeDateWide and writeDateTimeWide write them, for a writer that meets the
// same days and times of day again and again (a save): the text of each is built once and copied from a small
// table after that, while it stays there. Holds `formats`, which must outlive it.
class WideDateWriter
{
public:
    explicit WideDateWriter(const CompiledFormats& formats);
    // As writeDateWide and writeDateTimeWide, with the same room to spare at `p`.
    char* writeDate(char* p, DayNumber day);
    char* writeDateTime(char* p, DateTimeMs value);

private:
    static constexpr std::size_t kEntries = 4096;
    struct Entry {
        std::int64_t key = -1;
        std::array<char, 16> text{};
    };
    char* copyDay(char* p, DayNumber day);
    void fillDay(Entry& entry, DayNumber day) const;
    void fillTime(Entry& entry, std::int64_t seconds) const;

    const CompiledFormats& m_formats;
    bool m_datesFit = false; // the date pattern writes a fixed width that an entry holds
    bool m_timesFit = false; // and so does the time pattern
    std::size_t m_dateWidth = 0;
    std::size_t m_timeWidth = 0;
    std::vector<Entry> m_days;  // a day's text at the day's place
    std::vector<Entry> m_times; // a time of day's text (whole seconds) at a place its seconds give
};

// The date writers going through a pattern step by step, without the fixed-width shortcut that appendDate and
// appendDateTime take; kept callable so that tests can hold the two against each other.
void appendDateGeneral(std::string& out, DayNumber day, const FormatSettings& settings);
void appendDateTimeGeneral(std::string& out, DateTimeMs value, const FormatSettings& settings);

// The compiled form of the process's settings, kept up to date by setFormatSettings.
const CompiledFormats& currentCompiledFormats();

} // namespace tavrin
