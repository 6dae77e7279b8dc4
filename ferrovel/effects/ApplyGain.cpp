/*
 * Scales two channels by one gain, four frames per pass, then the rest singly: a count of 10
 * leaves frames 8 and 9 to the last loop.
 */
#include "effects/ApplyGain.h"

void applyGain (double gain, const double* inLeft, const double* inRight, double* outLeft, double* outRight, int count)
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Both inputs are read before either output is written, so outLeft may even be the
            // inRight buffer.
            const double l = inLeft[i + k], r = inRight[i + k];
            outLeft[i + k] = gain * l;
            outRight[i + k] = gain * r;
        }
    }

    for (; i < count; ++i)
    {
        const double l = inLeft[i], r = inRight[i];
        outLeft[i] = gain * l;
        outRight[i] = gain * r;
    }
}
