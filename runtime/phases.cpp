/*
 * Keeps one process-wide recorder in a function-local static; markPhase passes each phase name to
 * it only when one is set.
 */
#include "runtime/phases.h"

#include <utility>

namespace tavrin
{

namespace
{
PhaseRecorder& recorderSlot()
{
    static PhaseRecorder recorder;
    return recorder;
}
} // namespace

void setPhaseRecorder(PhaseRecorder recorder)
{
    recorderSlot() = std::move(recorder);
}

void markPhase(const char* name)
{
    if (recorderSlot())
        recorderSlot()(name);
}

} // namespace tavrin
