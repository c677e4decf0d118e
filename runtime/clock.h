#pragma once
// The current year as the date routines see it: the local date's year, unless a test or the bench pinned it.

#include <optional>

namespace tavrin
{

int currentYear();
// Pins the current year; std::nullopt goes back to the computer's clock.
void pinCurrentYear(std::optional<int> year);

} // namespace tavrin
