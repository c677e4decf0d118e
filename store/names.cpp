#include "store/names.h"

namespace tavrin::store
{

namespace
{
constexpr std::size_t kMaxNameBytes = 30;

bool isTrimmed(unsigned char c)
{
    return c >= 1 && c <= 32;
}
} // namespace

std::string storedFieldName(std::string_view name)
{
    std::string_view stored = name.substr(0, kMaxNameBytes);
    while (!stored.empty() && isTrimmed(static_cast<unsigned char>(stored.front())))
        stored.remove_prefix(1);
    while (!stored.empty() && isTrimmed(static_cast<unsigned char>(stored.back())))
        stored.remove_suffix(1);
    return std::string(stored);
}

bool isValidStoredName(std::string_view storedName)
{
    if (storedName.empty())
        return false;
    const unsigned char first = upperByte(static_cast<unsigned char>(storedName.front()));
    return (first >= 'A' && first <= 'Z') || first == '_' || (first >= 129 && first <= 254);
}

} // namespace tavrin::store
