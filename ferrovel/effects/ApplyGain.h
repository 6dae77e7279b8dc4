#pragma once

/** out[c][i] := gain x in[c][i] on two channels; in and out may be the same buffers. */
void applyGain (double gain, const double* inLeft, const double* inRight, double* outLeft, double* outRight, int count);
