// One CSV line: the one-pass reader gives exactly the values of the re-quoted line's split, none holding a
// double quote.
#include "runtime/commatext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A line of the line list holds no CR, LF or NUL.
    std::string line;
    line.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != '\r' && data[i] != '\n' && data[i] != '\0')
            line.push_back(static_cast<char>(data[i]));

    std::vector<std::string> slow;
    tavrin::splitCommaText(tavrin::quoteLine(line), slow);

    std::vector<std::string_view> fast;
    std::string scratch;
    tavrin::lineToValues(line, fast, scratch);

    if (fast.size() != slow.size())
        std::abort();
    for (std::size_t i = 0; i < fast.size(); ++i)
        if (fast[i] != slow[i] || fast[i].find('"') != std::string_view::npos)
            std::abort();
    return 0;
}
