// Values through the comma-text join and back through the split: the same values, except that a last empty
// value of two or more is lost (a comma at the very end gives no value).
#include "runtime/commatext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The next value of the input, taken as libFuzzer's FuzzedDataProvider::ConsumeRandomLengthString takes a string
// (so that kept inputs keep their meaning): at most `maxLength` bytes, a backslash followed by anything but a
// second backslash ends the value, and two backslashes stand for one.
std::string nextValue(const std::uint8_t*& data, std::size_t& size, std::size_t maxLength)
{
    std::string value;
    for (std::size_t i = 0; i < maxLength && size != 0; ++i) {
        char next = static_cast<char>(*data++);
        --size;
        if (next == '\\' && size != 0) {
            next = static_cast<char>(*data++);
            --size;
            if (next != '\\')
                break;
        }
        value += next;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> values;
    while (size > 0 && values.size() < 64)
        values.push_back(nextValue(data, size, 64));

    const std::string text = tavrin::joinCommaText(values);

    const std::vector<std::string_view> views(values.begin(), values.end());
    std::string appended;
    tavrin::appendCommaText(appended, views);
    if (appended != text || tavrin::joinCommaText(views) != text)
        std::abort();

    std::vector<std::string> expected = values;
    if (expected.size() >= 2 && expected.back().empty())
        expected.pop_back();
    std::vector<std::string> back;
    tavrin::splitCommaText(text, back);
    if (back != expected)
        std::abort();
    return 0;
}
