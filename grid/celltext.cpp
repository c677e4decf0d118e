#include "grid/celltext.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrin::grid
{

namespace
{

// Code points of bytes 0x80-0x9F in Windows-1252; the five bytes the code page leaves undefined map to the C1
// control of the same value, as the system's own conversion does.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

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
        const int present = static_cast<int>(std::min<std::ptrdiff_t>(end - p - 1, extra));
        for (int i = 1; i <= present; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return std::string_view::npos;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // A sequence cut by the end is checked on what it has: the bits it fixes already rule out overlong
        // forms, surrogates and code points past U+10FFFF.
        const int missing = extra - present;
        const std::uint32_t low = cp << (6 * missing);
        const std::uint32_t high = low | ((1u << (6 * missing)) - 1);
        if ((extra == 2 && high < 0x800) || (extra == 3 && (high < 0x10000 || low > 0x10FFFF)) ||
            (low >= 0xD800 && high <= 0xDFFF))
            return std::string_view::npos;
        if (missing > 0)
            return static_cast<std::size_t>(p - begin);
        p += extra + 1;
    }
    return bytes.size();
}

QString fromWindows1252(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *dst++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

QString displayString(std::string_view bytes)
{
    bool ascii = true;
    for (const char ch : bytes)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::size_t shown = utf8ShownLength(bytes);
    if (shown != std::string_view::npos)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(shown));
    return fromWindows1252(bytes);
}

} // namespace tavrin::grid
