#pragma once
// The rules a load of arbitrary bytes through the real main window must keep, checked by the load fuzz target and
// by the window's tests of hostile files.

#include <functional>
#include <string>
#include <string_view>

class TfmTavrin;

namespace tavrin::fuzz
{

// Told each broken rule; the check goes on when it returns.
using LoadFault = std::function<void(const std::string& message)>;

// Loads `bytes` into `window` from a scratch file: the load either succeeds or fails with one of its own messages,
// and afterwards the window is cleaned up, the table holds whole records only (one per data line that holds a
// value), every text value obeys the store's rules, and a save writes exactly those records back. The window's
// table is dropped again at the end.
void checkLoad(TfmTavrin& window, std::string_view bytes, const LoadFault& fault);

} // namespace tavrin::fuzz
