// Values through the comma-text join and back through the split: the same values, except that a last empty
// value of two or more is lost (a comma at the very end gives no value).
#include "runtime/commatext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> values;
    while (input.remaining_bytes() > 0 && values.size() < 64)
        values.push_back(input.ConsumeRandomLengthString(64));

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
