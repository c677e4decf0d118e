#pragma once
// Makes the store's array growth fail as if memory were exhausted, so the out-of-memory path can be exercised
// without exhausting the machine. Its object file defines the store's growth check (store/growth.h) in place of the
// library's, so a test binary that links it gets this one (tests/CMakeLists.txt links it as an object library).

#include <cstddef>

namespace tavrin::store::testing
{

// Lets the next `growths` growths of the store's arrays succeed and makes every later one throw std::bad_alloc.
void failAllocationsAfter(std::size_t growths);
// Lets every growth succeed again.
void stopFailingAllocations();

} // namespace tavrin::store::testing
