#pragma once

#include <JuceHeader.h>

/** How full the progress program's bar is after some time, for a pace (the first argument field,
    1 for a short work and more for a longer one). The program learns nothing of the work's real
    progress, so the bar moves quickly at first and slows down, approaching but never reaching
    the end: it never claims the work is done. */
namespace ProgressPace
{
/** Seconds of work that one unit of pace stands for. */
constexpr double secondsPerPaceUnit = 10.0;
/** The bar's highest fill while the work runs. */
constexpr double highestFill = 0.95;

/** The fill in [0, highestFill) after elapsedSeconds; a pace below 1 counts as 1. */
double fillAfter (double elapsedSeconds, int pace);
} // namespace ProgressPace
