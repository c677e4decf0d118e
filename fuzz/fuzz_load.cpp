// The whole load of a file of arbitrary bytes through the real main window (offscreen, never shown), held to the
// rules of load_check.h.
#include "fuzz/fail.h"
#include "fuzz/load_check.h"
#include "viewer/uTavrin.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
// The main window every input is loaded into; it lives as long as the process.
TfmTavrin& fuzzWindow()
{
    static TfmTavrin* const window = new TfmTavrin;
    return *window;
}
} // namespace

// Qt's font set-up keeps some memory for the life of the process on purpose.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* const application = new QApplication(*argc, *argv);
    (void)application;
    fuzzWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tavrin::fuzz::checkLoad(fuzzWindow(), std::string_view(reinterpret_cast<const char*>(data), size),
                            tavrin::fuzz::fail);
    return 0;
}
