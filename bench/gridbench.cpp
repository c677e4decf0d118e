#include "bench/gridbench.h"

#include "runtime/failure.h"

namespace tavrin::bench {

void gridPhases(TfmTavrin&, const std::function<void()>&)
{
    throw Failure("grid phases are not available yet");
}

void groupPhases(TfmTavrin&, const std::function<void()>&)
{
    throw Failure("group phases are not available yet");
}

} // namespace tavrin::bench
