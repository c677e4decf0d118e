// The byte-level fuzz targets' own checks, run over their kept corpora (seeds and every crasher found), so that
// an input that once failed keeps being tried by every test run.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/clock.h"
#include "runtime/formatsettings.h"

#define TAVRIN_FUZZ_FAIL(message) ADD_FAILURE() << (message)

#define LLVMFuzzerTestOneInput fuzzDates
#include "fuzz/fuzz_dates.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput fuzzLine
#include "fuzz/fuzz_line.cpp"
#undef LLVMFuzzerTestOneInput

namespace
{

using FuzzTarget = int (*)(const std::uint8_t*, std::size_t);

struct Corpus {
    const char* name;
    FuzzTarget target;
};

std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzCorpus : public testing::TestWithParam<Corpus>
{
protected:
    // The targets change the process's settings; every test leaves them as it found them.
    void TearDown() override
    {
        tavrin::setFormatSettings(m_settings);
        tavrin::setTwoDigitYearWindow(m_window);
        tavrin::pinCurrentYear(std::nullopt);
    }

private:
    tavrin::FormatSettings m_settings = tavrin::formatSettings();
    int m_window = tavrin::twoDigitYearWindow();
};

TEST_P(FuzzCorpus, EveryKeptInputPasses)
{
    const std::filesystem::path root = std::filesystem::path(TAVRIN_TEST_DATA).parent_path().parent_path();
    const std::filesystem::path folder = root / "fuzz" / "corpus" / GetParam().name;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = readBytes(entry.path());
        GetParam().target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::Values(Corpus{"dates", fuzzDates}, Corpus{"line", fuzzLine}),
                         [](const testing::TestParamInfo<Corpus>& info) { return std::string(info.param.name); });

} // namespace
