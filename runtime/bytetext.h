#pragma once
// Bytes as text. File text stays bytes; where it is shown, valid UTF-8 reads as UTF-8 (text cut in the middle of
// its last character still does, without the cut character) and anything else as Windows-1252. Letter case follows
// Windows-1252 too, byte for byte.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin
{

namespace detail
{
// Code points of bytes 0x80-0x9F in Windows-1252; the five bytes the code page leaves undefined map to the C1
// control of the same value, as the system's own conversion does.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace detail

// The UTF-16 code unit of the byte read as Windows-1252.
constexpr char16_t windows1252Unit(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? detail::kWindows1252High[byte - 0x80] : char16_t(byte);
}

// How many leading bytes show as UTF-8: all of them when the bytes are valid UTF-8, fewer when they are valid up
// to an incomplete sequence at the very end; npos when they are not UTF-8.
std::size_t utf8ShownLength(std::string_view bytes);

// Writes the bytes as shown, in UTF-16, to `out`, which has room for bytes.size() units (never more are needed);
// returns the number of units written. A byte order mark that opens UTF-8 text is not shown.
std::size_t shownUtf16(std::string_view bytes, char16_t* out);
std::u16string shownUtf16(std::string_view bytes);
// The same, every byte read as Windows-1252 (one unit per byte).
void windows1252Utf16(std::string_view bytes, char16_t* out);

// The byte upper-cased in Windows-1252.
constexpr unsigned char upperByte(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

// True when the two texts are equal ignoring case (whole texts, byte for byte once upper-cased).
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The text upper-cased byte for byte.
std::string upperCased(std::string_view text);

} // namespace tavrin
