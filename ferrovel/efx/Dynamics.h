#pragma once

#include <cmath>
#include <cstdint>

namespace efx
{
/** Stereo-linked gain computer: follows the louder channel's peak and turns the level above
    the threshold down by the ratio. */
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

    /** The gain for this frame. */
    double next (double left, double right)
    {
        const double peak = std::fmax (std::fabs (left), std::fabs (right));
        const double c = peak > envelope ? attack : release;
        envelope = c * envelope + (1.0 - c) * peak;

        if (envelope <= thresholdLinear || slope == 0.0)
            return 1.0;

        // (envelope / threshold) ^ -slope: the level above the threshold, in dB, times the slope.
        return std::exp (-slope * (std::log (envelope) - logThreshold));
    }

    /** Both channels turned down together, each frame by its gain times the make-up gain. */
    void process (double** inputs, double** outputs, int32_t frames, double makeUp = 1.0)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const double l = inputs[0][i], r = inputs[1][i];
            const double gain = next (l, r) * makeUp;
            outputs[0][i] = l * gain;
            outputs[1][i] = r * gain;
        }
    }

    double getEnvelope() const { return envelope; }

private:
    double thresholdLinear = 1.0, logThreshold = 0.0, slope = 0.0, attack = 0.0, release = 0.0, envelope = 0.0;
};
} // namespace efx
