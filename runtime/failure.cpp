/*
 * Reports failures to one process-wide handler, or to standard error when none is installed, and
 * raises the runtime's stock failures; memory exhaustion becomes an out-of-memory failure first.
 */
#include "runtime/failure.h"

#include <cstdio>
#include <new>
#include <utility>

namespace tavrin
{

namespace
{
TopLevelHandler& handlerSlot()
{
    // Empty until setTopLevelHandler installs one.
    static TopLevelHandler handler;
    return handler;
}
} // namespace

void setTopLevelHandler(TopLevelHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportFailure(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        // The plain Failure is not std::bad_alloc, so this second call reaches the handler or
        // standard error.
        reportFailure(Failure(kOutOfMemory));
        return;
    }
    if (handlerSlot()) {
        handlerSlot()(failure);
        return;
    }
    std::fprintf(stderr, "%s\n", reportedText(failure).c_str());
}

std::string messageWithPeriod(const std::string& message)
{
    // "Out of memory" ends in 'y', after '.', and gains a period; "Done!" ends in '!', before '.',
    // and stays as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

std::string reportedText(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
        return messageWithPeriod(kOutOfMemory);
    return messageWithPeriod(failure.what());
}

void throwOutOfMemory()
{
    throw Failure(kOutOfMemory);
}

void throwOverflow()
{
    throw Failure("Integer overflow");
}

} // namespace tavrin
