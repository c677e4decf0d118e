#pragma once
// The door for tests into the progress bar: how many times it redrew itself because its whole percentage changed.

#include "widgets/progressbar.h"

namespace tavrin
{

class ProgressBarTestAccess
{
public:
    static int redrawCount(const ProgressBar& bar) { return bar.m_redraws; }
};

} // namespace tavrin
