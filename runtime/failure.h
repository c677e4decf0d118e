#pragma once
// Failures travel as exceptions carrying the exact message text; every entry from the GUI into our code runs
// through `guarded`, which hands anything thrown to the one top-level handler the application installs.

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace tavrin
{

// A failure with the message the user sees (before the top-level handler's period rule).
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using TopLevelHandler = std::function<void(const std::exception&)>;

// Installs the handler that reports failures; the default writes the message to standard error.
void setTopLevelHandler(TopLevelHandler handler);

// Reports a failure through the installed handler; memory exhaustion (std::bad_alloc) is reported as
// "Out of memory".
void reportFailure(const std::exception& failure);

// The message as the top-level handler shows it: a period is added when the text is not empty and its last
// character sorts after a period (compared as an unsigned byte).
std::string messageWithPeriod(const std::string& message);

// The text a reported failure shows: "Out of memory" for memory exhaustion, else its message, each with the
// period rule above.
std::string reportedText(const std::exception& failure);

// Runs `work`; a failure escaping it is reported and swallowed, so it never unwinds through Qt's frames.
template <class Work> void guarded(Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& failure) {
        reportFailure(failure);
    } catch (...) {
        reportFailure(Failure(""));
    }
}

// Memory that could not be had outside the record store (which has its own message).
inline constexpr const char* kOutOfMemory = "Out of memory";
[[noreturn]] void throwOutOfMemory();

// Checked arithmetic for counters and sizes: a result outside the type raises a failure instead of wrapping.
[[noreturn]] void throwOverflow();
template <class T> T checkedAdd(T a, T b)
{
    T result{};
    if (__builtin_add_overflow(a, b, &result))
        throwOverflow();
    return result;
}
template <class T> T checkedMul(T a, T b)
{
    T result{};
    if (__builtin_mul_overflow(a, b, &result))
        throwOverflow();
    return result;
}

} // namespace tavrin
