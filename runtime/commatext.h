#pragma once
// The comma text of a string list (split and join) and the re-quoting of one CSV line, which together turn a
// line of a CSV file into its values; plus a one-pass fast path that gives the same values.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin
{

// Rewrites one CSV line so that every field stands between double quotes and no double quote of the line
// survives. A line of double quotes only gives `""`, one empty value; the empty line gives the empty text,
// which splits into no values.
std::string quoteLine(std::string_view line);

// The string list's comma-text split: empties `values`, then adds the values of `text` in order (quoted values
// with doubled quotes, unquoted values ending at a comma or a character with code 1 to 32, blanks skipped
// around separators).
void splitCommaText(std::string_view text, std::vector<std::string>& values);

// The string list's comma-text join: one empty value gives `""`; otherwise values joined by commas, a value
// holding a character with code 1 to 32, a double quote or a comma written between double quotes with inner
// double quotes doubled.
std::string joinCommaText(std::span<const std::string> values);
std::string joinCommaText(std::span<const std::string_view> values);

// Whether the join writes `value` between double quotes.
bool commaValueNeedsQuotes(std::string_view value);

// The most bytes `lines` lines of comma text, CR LF after each, can take for `values` values of `valueBytes`
// bytes in all.
std::uint64_t mostCommaTextBytes(std::uint64_t valueBytes, std::uint64_t values, std::uint64_t lines);

// Appends the comma text of `values` to `out` (no allocation beyond the growth of `out`).
void appendCommaText(std::string& out, std::span<const std::string_view> values);
// One value of a comma text as the join writes it (between double quotes where needed), into memory with
// room for 2 * value.size() + 2 bytes; returns the end.
char* writeCommaValue(char* p, std::string_view value);
// The same, going through the value in blocks of 16 bytes, for a writer with room to spare: the memory of
// `value` must be readable, and the memory at `p` writable, up to 15 bytes beyond what each needs.
char* writeCommaValueWide(char* p, std::string_view value);
// The same for a value already written one byte past `p`, up to `end`: its comma text written from `p` (room for
// 2 * (end - p - 1) + 2 bytes), where the memory past `end` is readable and writable up to 16 bytes beyond that.
char* settleCommaValueWide(char* p, char* end);

// The values that splitCommaText(quoteLine(line)) gives, in one pass. A value without double quotes is a view
// into `line`; any other is a view into `scratch`, which this call clears and reserves to the line's size first,
// so the views stay valid until the next call with the same scratch. At most `limit` values are given: the
// ones after them are not looked at. Returns where they start, just after the comma that ends the last value
// given (the line's size for an empty last value after it), or npos when every value was given.
std::size_t lineToValues(std::string_view line, std::vector<std::string_view>& values, std::string& scratch,
                         std::size_t limit = static_cast<std::size_t>(-1));

// The values of one line as lineToValues gives them, some at a time: for a line of more values than are worth
// holding at once.
class LineValueReader
{
public:
    explicit LineValueReader(std::string_view line) : m_rest(line), m_done(line.empty()) {}
    LineValueReader(const LineValueReader&) = delete;
    LineValueReader& operator=(const LineValueReader&) = delete;

    // The next values, at most `limit` (1 or more), valid until the next call; none once every value was given.
    const std::vector<std::string_view>& next(std::size_t limit);

private:
    std::string_view m_rest; // the line from the first value not given on
    bool m_done;
    std::vector<std::string_view> m_values;
    std::string m_scratch;
};

} // namespace tavrin
