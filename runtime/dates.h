#pragma once
// Reading a text as a date or as a date and time under the user's format settings, and writing them back.
// A date is a day number (0001-01-01 is day 1); a date and time is milliseconds from the start of day 0, so both
// order by value.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/formatsettings.h"

namespace tavrin
{

using DayNumber = std::int32_t;
using DateTimeMs = std::int64_t;
constexpr std::int64_t kMsPerDay = 86'400'000;

// Day number of a calendar date, which must exist (year 1 to 9999).
DayNumber encodeDate(int year, int month, int day);
void decodeDate(DayNumber day, int& year, int& month, int& dayOfMonth);
DateTimeMs encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);

// True when the whole text reads as a date (sets `day`); uses the two-digit-year window and current year.
bool tryReadDate(std::string_view text, const FormatSettings& settings, DayNumber& day);
// True when the text reads as a date optionally followed by a time, or as a time alone (sets `value`).
bool tryReadDateTime(std::string_view text, const FormatSettings& settings, DateTimeMs& value);

// The date in the short date format.
std::string formatDate(DayNumber day, const FormatSettings& settings);
// The date in the short date format, then, unless hours, minutes and seconds are all zero, one blank and the
// time in the long time format.
std::string formatDateTime(DateTimeMs value, const FormatSettings& settings);
// A date and time as its day and the milliseconds since that day began.
inline void splitDateTime(DateTimeMs value, DayNumber& day, std::int64_t& msOfDay)
{
    if (value >= 0) {
        // Unsigned, the divisions by a constant are a few multiplications.
        const auto ms = static_cast<std::uint64_t>(value);
        day = static_cast<DayNumber>(ms / kMsPerDay);
        msOfDay = static_cast<std::int64_t>(ms % kMsPerDay);
        return;
    }
    std::int64_t d = value / kMsPerDay;
    std::int64_t rest = value % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --d;
    }
    day = static_cast<DayNumber>(d);
    msOfDay = rest;
}
// Whether a date and time is written with its time of day: milliseconds alone do not make a time of day worth
// writing.
inline bool writesTimeOfDay(std::int64_t msOfDay)
{
    return msOfDay >= 1000;
}
// Appending forms for hot loops.
void appendDate(std::string& out, DayNumber day, const FormatSettings& settings);
void appendDateTime(std::string& out, DateTimeMs value, const FormatSettings& settings);

} // namespace tavrin
