#pragma once

#include "Dsp.h"
#include "EfxEffect.h"

#include <array>
#include <vector>

/** The character of a reverb: its echo densities and colour. */
struct ReverbVoicing
{
    struct Reflection
    {
        double ms, gain;
    };

    std::vector<Reflection> early;   // first reflections, after the pre-delay and the input diffusion
    std::vector<double> combMs;      // parallel decaying combs
    std::vector<double> allpassMs;   // diffusion after the combs
    std::vector<double> diffuserMs;  // diffusion before the combs (dense onset)
    double diffuserGain;
    double stereoSpreadMs;           // the right channel's combs are longer by this
    double dampingBase;              // loop damping at a neutral tone
    double wetGain;
};

/** A Schroeder-Moorer reverb (pre-delay, early reflections, input diffusion, damped combs,
    all-passes) whose combs are tuned to the decay time. Parameters: on, decay (s), pre-delay (ms), tone, mix (%). */
class ReverbEffect : public EfxEffect
{
public:
    ReverbEffect (HostCallback host, ReverbVoicing voicing, const char* name);

protected:
    void update() override;
    void processStereo (double** inputs, double** outputs, int32_t frames) override;

private:
    struct Channel
    {
        efx::DelayLine preDelay;
        efx::DelayLine diffused;         // the signal entering the combs, for the reflections
        std::vector<int> earlyTaps;      // samples behind it
        std::vector<double> earlyGains;
        std::vector<efx::Allpass> diffusers;
        std::vector<efx::DampedComb> combs;
        std::vector<efx::Allpass> allpasses;
        double toneState = 0.0;

        double process (double input, int preDelaySamples, double tilt, double lateGain);
    };

    void allocate (double rate);

    ReverbVoicing voicing;
    std::array<Channel, 2> channels;
    double allocatedRate = 0.0;
    int preDelaySamples = 1;
    double mix = 0.0, tilt = 0.0;
};
