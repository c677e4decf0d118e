#pragma once
// The table's bytes as text for the screen, by the rules of runtime/bytetext.h: valid UTF-8 reads as UTF-8 (also
// when cut to its field's size in the middle of a character, without the cut character), anything else as
// Windows-1252.

#include <QString>

#include <string_view>

#include "runtime/bytetext.h"

namespace tavrin::grid
{

QString fromWindows1252(std::string_view bytes);
QString displayString(std::string_view bytes);

} // namespace tavrin::grid
