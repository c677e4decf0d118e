#include "grid/celltext.h"

#include <algorithm>

namespace tavrin::grid
{

QString fromWindows1252(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    windows1252Utf16(bytes, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString displayString(std::string_view bytes)
{
    // Most cells are ASCII, which reads alike under every rule and which Qt widens fastest.
    if (std::ranges::all_of(bytes, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    out.truncate(static_cast<qsizetype>(shownUtf16(bytes, reinterpret_cast<char16_t*>(out.data()))));
    return out;
}

} // namespace tavrin::grid
