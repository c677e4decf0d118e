#pragma once
// Field names as the record store holds them. Names compare ignoring case in Windows-1252 (runtime/bytetext.h),
// not in the C locale, which knows only ASCII.

#include <string>
#include <string_view>

#include "runtime/bytetext.h"

namespace tavrin::store
{

// The stored name: the first 30 bytes, then bytes 1 to 32 removed at both ends.
std::string storedFieldName(std::string_view name);

// True when the store accepts the stored name on its own: not empty, and its first byte upper-cased is a letter
// A to Z, an underscore or a byte 129 to 254. Duplicates are a separate test.
bool isValidStoredName(std::string_view storedName);

} // namespace tavrin::store
