// Reporting failures: memory exhaustion outside the store reaches the top-level handler as "Out of memory".
#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{

TEST(ReportFailure, MemoryExhaustionReadsOutOfMemory)
{
    std::vector<std::string> reported;
    tavrin::setTopLevelHandler([&reported](const std::exception& failure) { reported.push_back(failure.what()); });
    tavrin::guarded([] { throw std::bad_alloc(); });
    tavrin::guarded([] { throw std::bad_array_new_length(); });
    tavrin::guarded([] { tavrin::throwOutOfMemory(); });
    tavrin::guarded([] { throw tavrin::Failure("Stream write error"); });
    tavrin::setTopLevelHandler(nullptr);
    EXPECT_EQ(reported,
              (std::vector<std::string>{"Out of memory", "Out of memory", "Out of memory", "Stream write error"}));
}

} // namespace
