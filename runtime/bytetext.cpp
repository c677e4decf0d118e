/*
 * Turns file bytes into shown UTF-16 text and compares or upper-cases them byte for byte.
 * utf8ShownLength decides how the bytes read. shownUtf16 copies the ASCII start directly and asks
 * utf8ShownLength about the rest: on npos that rest is read as Windows-1252, otherwise the valid
 * UTF-8 is decoded up to the cut point. The case functions map each byte through upperByte, so
 * lengths never change.
 */
#include "runtime/bytetext.h"

#include <algorithm>
#include <cstdint>

namespace tavrin
{

std::size_t utf8ShownLength(std::string_view bytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = begin;
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return std::string_view::npos;
        }
        // The sequence may run past the end; only the bytes actually there are read and checked,
        // so present can be below extra.
        const int present = static_cast<int>(std::min<std::ptrdiff_t>(end - p - 1, extra));
        for (int i = 1; i <= present; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return std::string_view::npos;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // A sequence cut by the end is checked on what it has: the bits it fixes already rule out overlong
        // forms, surrogates and code points past U+10FFFF.
        const int missing = extra - present;
        // The cut code point can be anything from low (missing bits all 0) to high (all 1); e.g.
        // E2 82 alone gives cp 0x82, low 0x2080, high 0x20BF, which passes every check and is kept
        // as a cut character.
        const std::uint32_t low = cp << (6 * missing);
        const std::uint32_t high = low | ((1u << (6 * missing)) - 1);
        if ((extra == 2 && high < 0x800) || (extra == 3 && (high < 0x10000 || low > 0x10FFFF)) ||
            (low >= 0xD800 && high <= 0xDFFF))
            return std::string_view::npos;
        // Only the last sequence can be cut, so the shown length stops at its lead byte.
        if (missing > 0)
            return static_cast<std::size_t>(p - begin);
        p += extra + 1;
    }
    return bytes.size();
}

void windows1252Utf16(std::string_view bytes, char16_t* out)
{
    for (const char ch : bytes)
        *out++ = windows1252Unit(static_cast<unsigned char>(ch));
}

std::size_t shownUtf16(std::string_view bytes, char16_t* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Most text is ASCII, which reads the same either way.
    std::size_t ascii = 0;
    while (ascii < size && in[ascii] < 0x80) {
        out[ascii] = in[ascii];
        ++ascii;
    }
    if (ascii == size)
        return size;
    // The returned length counts from the first non-ASCII byte, matching p below.
    const std::size_t shown = utf8ShownLength(bytes.substr(ascii));
    if (shown == std::string_view::npos) {
        windows1252Utf16(bytes.substr(ascii), out + ascii);
        return size;
    }
    const unsigned char* p = in + ascii;
    const unsigned char* const end = p + shown;
    // The mark is skipped only when it opens the text; its three bytes give no unit, which keeps
    // the output within bytes.size().
    if (ascii == 0 && shown >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    // Valid UTF-8 from here on: every sequence is whole and well formed.
    char16_t* o = out + ascii;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
        } else if (c < 0xE0) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            // Code points past U+FFFF become a surrogate pair, e.g. U+1F600 gives 0xD83D then
            // 0xDE00.
            const std::uint32_t cp =
                ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string shownUtf16(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    // The buffer starts at one unit per byte, then shrinks to the units actually written.
    text.resize(shownUtf16(bytes, text.data()));
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return upperByte(static_cast<unsigned char>(x)) == upperByte(static_cast<unsigned char>(y));
    });
}

std::string upperCased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    return result;
}

} // namespace tavrin
