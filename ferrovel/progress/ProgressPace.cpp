/*
 * Approaches highestFill exponentially: pace 1 after 10 seconds gives 0.95 * (1 - 1/e), about
 * 0.60.
 */
#include "progress/ProgressPace.h"

#include <cmath>

double ProgressPace::fillAfter (double elapsedSeconds, int pace)
{
    const auto expectedSeconds = secondsPerPaceUnit * jmax (1, pace);
    return highestFill * (1.0 - std::exp (-jmax (0.0, elapsedSeconds) / expectedSeconds));
}
