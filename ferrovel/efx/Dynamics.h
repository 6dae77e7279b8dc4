#pragma once

#include "DelayBank.h"
#include "VectorMath.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace efx
{
/** Stereo-linked gain computer: follows the louder channel's peak and turns the level above
    the threshold down by the ratio. Works block-wise: the envelope (a recursion) one frame after
    the other, then the gains and the output two frames at a time. */
class GainComputer
{
public:
    void set (double thresholdDb, double ratio, double attackCoefficient, double releaseCoefficient)
    {
        thresholdLinear = std::pow (10.0, thresholdDb / 20.0);
        logThreshold = std::log (thresholdLinear);
        slope = ratio > 1.0 ? 1.0 - 1.0 / ratio : 0.0;
        attack = attackCoefficient;
        release = releaseCoefficient;
    }

    /** Both channels turned down together, each frame by its gain times the make-up gain. */
    void process (double** inputs, double** outputs, int32_t frames, double makeUp = 1.0)
    {
        for (int32_t start = 0; start < frames; start += chunk)
        {
            const int n = frames - start < chunk ? (int) (frames - start) : chunk;
            const double* in[] = { inputs[0] + start, inputs[1] + start };
            double* out[] = { outputs[0] + start, outputs[1] + start };
            const double largest = follow (in, n);
            apply (in, out, n, makeUp, slope != 0.0 && largest > thresholdLinear);
        }
    }

    double getEnvelope() const { return envelope; }

private:
    static constexpr int chunk = 256;
    static constexpr int laneCount = (int) (sizeof (Lanes) / sizeof (double));

    /** The envelope of each frame: both candidates are computed before the comparison picks
        one, without a branch, which keeps the recursion's chain of dependent operations short.
        Returns the largest envelope of the block. */
    double follow (const double* const* in, int n)
    {
        // The peaks first, both channels at once.
        const __m128d signless = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const __m128d l = _mm_loadu_pd (in[0] + i), r = _mm_loadu_pd (in[1] + i);
            _mm_storeu_pd (envelopes + i, _mm_max_pd (_mm_and_pd (l, signless), _mm_and_pd (r, signless)));
        }
        if (i < n)
            envelopes[i] = std::fmax (std::fabs (in[0][i]), std::fabs (in[1][i]));

        const __m128d attackK = _mm_set_sd (attack), releaseK = _mm_set_sd (release);
        const __m128d attackRest = _mm_set_sd (1.0 - attack), releaseRest = _mm_set_sd (1.0 - release);
        __m128d e = _mm_set_sd (envelope), largest = _mm_setzero_pd();
        for (i = 0; i < n; ++i)
        {
            const __m128d peak = _mm_load_sd (envelopes + i);
            const __m128d rising = _mm_add_sd (_mm_mul_sd (attackK, e), _mm_mul_sd (attackRest, peak));
            const __m128d falling = _mm_add_sd (_mm_mul_sd (releaseK, e), _mm_mul_sd (releaseRest, peak));
            const __m128d up = _mm_cmpgt_sd (peak, e);
            e = _mm_or_pd (_mm_and_pd (up, rising), _mm_andnot_pd (up, falling));
            _mm_store_sd (envelopes + i, e);
            largest = _mm_max_sd (largest, e);
        }
        envelope = _mm_cvtsd_f64 (e);
        for (i = n; i < n + laneCount; ++i)
            envelopes[i] = 0.0;   // the last group of eight: below any threshold
        return _mm_cvtsd_f64 (largest);
    }

    /** (envelope / threshold) ^ -slope above the threshold: the level above it, in dB, times the
        slope; then times the make-up gain. Eight frames from frame i on. */
    Lanes gainsAt (int i, double makeUp) const
    {
        Lanes e;
        std::memcpy (&e, envelopes + i, sizeof e);
        const LaneBits above = e > vmath::splat<Lanes> (thresholdLinear);
        const Lanes reduced = vmath::exp<Lanes, LaneBits> (-slope * (vmath::log<Lanes, LaneBits> (e) - logThreshold));
        return vmath::select<Lanes, LaneBits> (above, reduced, vmath::splat<Lanes> (1.0)) * makeUp;
    }

    void apply (const double* const* in, double* const* out, int n, double makeUp, bool anyAbove)
    {
        if (! anyAbove)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = in[c][i] * makeUp;
            return;
        }

        for (int i = 0; i < n; i += laneCount)
        {
            const Lanes gain = gainsAt (i, makeUp);
            if (i + laneCount <= n)
            {
                for (int c = 0; c < 2; ++c)
                {
                    Lanes x;
                    std::memcpy (&x, in[c] + i, sizeof x);
                    x *= gain;
                    std::memcpy (out[c] + i, &x, sizeof x);
                }
            }
            else
            {
                for (int k = 0; i + k < n; ++k)
                    for (int c = 0; c < 2; ++c)
                        out[c][i + k] = in[c][i + k] * gain[k];
            }
        }
    }

    double thresholdLinear = 1.0, logThreshold = 0.0, slope = 0.0, attack = 0.0, release = 0.0, envelope = 0.0;
    alignas (64) double envelopes[chunk + 8] {};   // the peaks, then the envelopes
};
} // namespace efx
