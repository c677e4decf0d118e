#pragma once
// The grid's timed phases for tavrin_bench: each phase ends with a phase mark.

#include <functional>
#include <string>
#include <vector>

class TfmTavrin;

namespace tavrin::bench
{

// After a load: rows taken, best fit, a header click, a Shift+click, deleting one row.
void gridPhases(TfmTavrin& window, const std::function<void()>& restart);
// After a load: grouping by the first of `groupBy`, then by both (when there are two), expand all, collapse all,
// sorting within groups.
void groupPhases(TfmTavrin& window, const std::function<void()>& restart, const std::vector<std::string>& groupBy);

} // namespace tavrin::bench
