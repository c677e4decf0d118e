#pragma once
// Phase marks for the bench: long operations call markPhase at the end of each phase; nothing happens unless a
// recorder is installed.

#include <functional>

namespace tavrin
{

using PhaseRecorder = std::function<void(const char* name)>;

void setPhaseRecorder(PhaseRecorder recorder);
void markPhase(const char* name);

} // namespace tavrin
