#include "runtime/clock.h"

#include <ctime>

namespace tavrin
{

namespace
{

std::optional<int>& pinned()
{
    static std::optional<int> year;
    return year;
}

// The local year, looked up again at most once a second: a load asks for it once per date read.
int localYear()
{
    static std::time_t cachedSecond = -1;
    static int cachedYear = 0;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        std::tm local{};
        localtime_r(&now, &local);
        cachedYear = local.tm_year + 1900;
        cachedSecond = now;
    }
    return cachedYear;
}

} // namespace

int currentYear()
{
    if (const std::optional<int>& year = pinned())
        return *year;
    return localYear();
}

void pinCurrentYear(std::optional<int> year)
{
    pinned() = year;
}

} // namespace tavrin
