#pragma once
// Turns the table's bytes into text for the screen: valid UTF-8 reads as UTF-8, anything else as Windows-1252.
// Text cut to its field's size in the middle of a character still reads as UTF-8, without the cut character.

#include <QString>

#include <cstddef>
#include <string_view>

namespace tavrin::grid
{

// How many leading bytes show as UTF-8: all of them when the bytes are valid UTF-8, fewer when they are valid up
// to an incomplete sequence at the very end; npos when they are not UTF-8.
std::size_t utf8ShownLength(std::string_view bytes);
QString fromWindows1252(std::string_view bytes);
QString displayString(std::string_view bytes);

} // namespace tavrin::grid
