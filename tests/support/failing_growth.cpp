/*
 * Keeps an optional count of the store's array growths still allowed. failAllocationsAfter sets
 * the count, stopFailingAllocations clears it, and checkGrowth lets growth pass while no count is
 * set, throws std::bad_alloc at zero, and otherwise counts down.
 */
#include "support/failing_growth.h"

#include "store/growth.h"

#include <new>
#include <optional>

namespace tavrin::store::testing
{

namespace
{
std::optional<std::size_t>& allowance()
{
    static std::optional<std::size_t> growths;
    return growths;
}
} // namespace

void failAllocationsAfter(std::size_t growths)
{
    allowance() = growths;
}

void stopFailingAllocations()
{
    allowance().reset();
}

} // namespace tavrin::store::testing

namespace tavrin::store
{

void checkGrowth()
{
    std::optional<std::size_t>& growths = testing::allowance();
    if (!growths)
        return;
    // With a count of 2, two growths pass and the third throws.
    if (*growths == 0)
        throw std::bad_alloc();
    --*growths;
}

} // namespace tavrin::store
