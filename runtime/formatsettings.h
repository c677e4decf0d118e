#pragma once
// The user's locale as the program reads and writes dates: one value, set once from the system (or by a test or
// the bench), read by the date routines. Pattern letters: d dd m mm yy yyyy for dates, h hh n nn s ss ampm for
// times; '/' in a date pattern stands for the date separator and ':' in a time pattern for the time separator.

#include <string>

namespace tavrin
{

struct FormatSettings {
    std::string shortDateFormat = "dd/mm/yyyy";
    char dateSeparator = '/';
    std::string longTimeFormat = "hh:nn:ss";
    char timeSeparator = ':';
    char decimalSeparator = '.';
    std::string timeAMString = "AM";
    std::string timePMString = "PM";

    bool operator==(const FormatSettings&) const = default;
};

// The process's settings; the defaults above until something sets them.
const FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

// The process-wide two-digit-year window (0 until a load sets it to 20; never set back).
int twoDigitYearWindow();
void setTwoDigitYearWindow(int years);

} // namespace tavrin
