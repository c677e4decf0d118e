#pragma once
// A hook for tests: makes the store's array growth fail as if memory were exhausted, so the out-of-memory path
// can be exercised without exhausting the machine.

#include <cstddef>

namespace tavrin::store::testing
{

// Lets the next `growths` growths of the store's arrays succeed and makes every later one throw std::bad_alloc.
void failAllocationsAfter(std::size_t growths);
// Lets every growth succeed again.
void stopFailingAllocations();

// Consulted by the store wherever it grows an array; throws std::bad_alloc once the allowance is used up.
void checkAllocation();

} // namespace tavrin::store::testing
