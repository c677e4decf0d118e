#include "runtime/formatsettings.h"

#include "runtime/compiledformats.h"

namespace tavrin
{

namespace
{

// Function-local so that code running during static initialisation already sees the defaults.
CompiledFormats& compiled()
{
    static CompiledFormats formats = compileFormats(FormatSettings{});
    return formats;
}

int& window()
{
    static int years = 0;
    return years;
}

} // namespace

const FormatSettings& formatSettings()
{
    return compiled().source;
}

void setFormatSettings(const FormatSettings& settings)
{
    // Compile before assigning so a failure leaves the old settings in force.
    CompiledFormats fresh = compileFormats(settings);
    compiled() = std::move(fresh);
}

const CompiledFormats& currentCompiledFormats()
{
    return compiled();
}

int twoDigitYearWindow()
{
    return window();
}

void setTwoDigitYearWindow(int years)
{
    window() = years;
}

} // namespace tavrin
