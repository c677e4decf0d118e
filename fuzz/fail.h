#pragma once
// How a fuzz target reports a broken rule: the message on the error stream, then an abort, which libFuzzer and the
// corpus replay both take for a failure of the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavrin::fuzz
{

[[noreturn]] inline void fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

} // namespace tavrin::fuzz
