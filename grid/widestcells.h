#pragma once
// The widest cell text of a table's fields over a list of rows, as best fit needs it: all the fields in one pass
// over the rows, a block of rows at a time, so each block of records comes from memory once for every field.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/formatsettings.h"
#include "store/table.h"

namespace tavrin::grid
{

class TextWidthMeter;

// For each of `fields` (-1 for none, which measures 0), the width of the widest text the rows show in it. The rows
// are live slots of `table`; every field index is below its field count.
std::vector<int> widestCells(const store::Table& table, std::span<const std::uint32_t> rows,
                             std::span<const int> fields, const TextWidthMeter& meter, const FormatSettings& settings);

} // namespace tavrin::grid
