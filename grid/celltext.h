#pragma once
// Turns the table's bytes into text for the screen: valid UTF-8 reads as UTF-8, anything else as Windows-1252.

#include <QString>

#include <string_view>

namespace tavrin::grid
{

bool isValidUtf8(std::string_view bytes);
QString fromWindows1252(std::string_view bytes);
QString displayString(std::string_view bytes);

} // namespace tavrin::grid
