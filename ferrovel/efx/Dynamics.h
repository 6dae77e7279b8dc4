#pragma once

#include <cmath>

namespace efx
{
/** Stereo-linked gain computer: follows the louder channel's peak and turns the level above
    the threshold down by the ratio. */
class GainComputer
{
public:
    void set (double thresholdDb, double ratio, double attackCoefficient, double releaseCoefficient)
    {
        threshold = thresholdDb;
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

        if (envelope <= 1.0e-9)
            return 1.0;

        const double over = 20.0 * std::log10 (envelope) - threshold;
        return over > 0.0 ? std::pow (10.0, -over * slope / 20.0) : 1.0;
    }

    double getEnvelope() const { return envelope; }

private:
    double threshold = 0.0, slope = 0.0, attack = 0.0, release = 0.0, envelope = 0.0;
};
} // namespace efx
