// Reading a text as a date and as a date and time under varied format settings: no crash or undefined behaviour
// for any text or pattern, and under a numeric short date format with a four-digit year a date that reads is
// written and read back as the same day (a date and time likewise, to the second).
//
// Input: a settings header of kHeaderBytes bytes, then (when the header asks for one) a length byte and that many
// bytes of free-form short date pattern, then the text to read.
#include "fuzz/fail.h"
#include "runtime/clock.h"
#include "runtime/dates.h"
#include "runtime/formatsettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace
{

constexpr std::size_t kHeaderBytes = 9;

struct TimeChoice {
    const char* pattern;
    bool twelveHour;
};
// Long time formats in the shapes locales use; the first kRoundTripTimes are written and read back in the same form.
constexpr std::array<TimeChoice, 6> kTimeFormats{{{"hh:nn:ss", false},
                                                  {"h:nn:ss ampm", true},
                                                  {"hh:nn:ss ampm", true},
                                                  {"ampm h:nn:ss", true},
                                                  {"hh:nn", false},
                                                  {"h.nn.ss", false}}};
constexpr std::size_t kRoundTripTimes = 4;

struct MarkerChoice {
    const char* am;
    const char* pm;
};
constexpr std::array<MarkerChoice, 5> kMarkers{{{"AM", "PM"},
                                                {"vorm.", "nachm."},
                                                {"a", "p"},
                                                {"", ""},
                                                {"\xE5\x8D\x88\xE5\x89\x8D", "\xE5\x8D\x88\xE5\xBE\x8C"}}};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A separator that the reading could take for part of something else: a digit, a skipped blank, or a character
// of an AM or PM marker.
bool isAmbiguous(char separator, const tavrin::FormatSettings& settings)
{
    if (isDigit(separator) || separator == ' ')
        return true;
    for (const std::string* marker : {&settings.timeAMString, &settings.timePMString})
        for (const char c : *marker)
            if (asciiLower(c) == asciiLower(separator))
                return true;
    return false;
}

// A numeric short date pattern: the three fields in the chosen order, '/' standing for the separator.
std::string numericPattern(unsigned bits, bool fourDigitYear)
{
    const std::string day = (bits & 4) != 0 ? "dd" : "d";
    const std::string month = (bits & 8) != 0 ? "mm" : "m";
    const std::string year = fourDigitYear ? "yyyy" : "yy";
    switch (bits % 3) {
    case 0:
        return day + "/" + month + "/" + year;
    case 1:
        return month + "/" + day + "/" + year;
    default:
        return year + "/" + month + "/" + day;
    }
}

std::string describe(std::string_view what, std::string_view text, const std::string& written)
{
    return std::string(what) + ": read '" + std::string(text) + "', wrote '" + written + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const unsigned patternBits = data[0];
    const bool freePattern = (patternBits & 0x80) != 0;
    const bool fourDigitYear = (patternBits & 0x10) != 0;

    tavrin::FormatSettings settings;
    settings.dateSeparator = static_cast<char>(data[1]);
    settings.timeSeparator = static_cast<char>(data[2]);
    settings.decimalSeparator = static_cast<char>(data[3]);
    const std::size_t timeIndex = data[4] % kTimeFormats.size();
    const TimeChoice& time = kTimeFormats[timeIndex];
    settings.longTimeFormat = time.pattern;
    const MarkerChoice& markers = kMarkers[(data[4] / kTimeFormats.size()) % kMarkers.size()];
    settings.timeAMString = markers.am;
    settings.timePMString = markers.pm;
    const int year = (data[5] << 8 | data[6]) % 9999 + 1;
    const int window = data[7] % 2 == 0 ? 20 : data[7] % 100;
    const bool withCurrentSettings = (data[8] & 1) != 0;

    std::size_t at = kHeaderBytes;
    if (freePattern) {
        if (at >= size)
            return 0;
        const std::size_t length = data[at++];
        if (length > size - at)
            return 0;
        settings.shortDateFormat.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    } else {
        settings.shortDateFormat = numericPattern(patternBits, fourDigitYear);
    }
    const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);

    tavrin::pinCurrentYear(year);
    tavrin::setTwoDigitYearWindow(window);
    // The load reads through the process's settings; other callers pass their own.
    if (withCurrentSettings)
        tavrin::setFormatSettings(settings);
    const tavrin::FormatSettings& used = withCurrentSettings ? tavrin::formatSettings() : settings;

    // Only a numeric pattern whose separator cannot be taken for a digit or a skipped blank reads its own output.
    const bool dateRoundTrips =
        !freePattern && fourDigitYear && !isDigit(used.dateSeparator) && used.dateSeparator != ' ';
    const bool timeRoundTrips = dateRoundTrips && timeIndex < kRoundTripTimes &&
                                !isAmbiguous(used.dateSeparator, used) && !isAmbiguous(used.timeSeparator, used) &&
                                !isAmbiguous(used.decimalSeparator, used) && used.timeSeparator != used.dateSeparator &&
                                (!time.twelveHour || (!used.timeAMString.empty() && !used.timePMString.empty()));

    tavrin::DayNumber day = 0;
    if (tavrin::tryReadDate(text, used, day)) {
        const std::string written = tavrin::formatDate(day, used);
        tavrin::DayNumber again = 0;
        if (dateRoundTrips && (!tavrin::tryReadDate(written, used, again) || again != day))
            tavrin::fuzz::fail(describe("date does not read back", text, written));
    }

    tavrin::DateTimeMs stamp = 0;
    if (tavrin::tryReadDateTime(text, used, stamp)) {
        const std::string written = tavrin::formatDateTime(stamp, used);
        // Only a value with a date of its own is written with one; a time alone is dated 30/12/1899.
        const tavrin::DateTimeMs toSecond = stamp - stamp % 1000;
        tavrin::DateTimeMs again = 0;
        if (timeRoundTrips && (!tavrin::tryReadDateTime(written, used, again) || again != toSecond))
            tavrin::fuzz::fail(describe("date and time do not read back", text, written));
    }

    tavrin::pinCurrentYear(std::nullopt);
    return 0;
}
