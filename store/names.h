#pragma once
// Byte-wise letter case and field names as the record store holds them. Text is bytes in Windows-1252, so
// upper-casing and comparing ignoring case follow that code page (not the C locale, which knows only ASCII).

#include <string>
#include <string_view>

namespace tavrin::store
{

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

// The stored name: the first 30 bytes, then bytes 1 to 32 removed at both ends.
std::string storedFieldName(std::string_view name);

// True when the store accepts the stored name on its own: not empty, and its first byte upper-cased is a letter
// A to Z, an underscore or a byte 129 to 254. Duplicates are a separate test.
bool isValidStoredName(std::string_view storedName);

} // namespace tavrin::store
