#include "grid/celltext.h"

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
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    out.truncate(static_cast<qsizetype>(shownUtf16(bytes, reinterpret_cast<char16_t*>(out.data()))));
    return out;
}

} // namespace tavrin::grid
