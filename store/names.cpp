#include "store/names.h"

#include <algorithm>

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

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return upperByte(static_cast<unsigned char>(x)) == upperByte(static_cast<unsigned char>(y));
    });
}

std::string upperCased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    return result;
}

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
