#pragma once

#include "DelayBank.h"
#include "Dsp.h"
#include "EfxEffect.h"
#include "ReverbVoicings.h"

#include <vector>

/** A Schroeder-Moorer reverb (pre-delay, early reflections, input diffusion, damped combs,
    all-passes) whose combs are tuned to the decay time. Parameters: on, decay (s), pre-delay (ms), tone, mix (%).

    Both channels are processed side by side, stage by stage over blocks of up to `blockFrames`:
    each stage is one loop over the block with the left and the right channel in one vector. The
    result is, sample for sample, that of running the stages one sample at a time per channel. */
class ReverbEffect : public EfxEffect
{
public:
    ReverbEffect (HostCallback host, ReverbVoicing voicing, const char* name);

    static constexpr int blockFrames = 256;

protected:
    void update() override;
    void processStereo (double** inputs, double** outputs, int32_t frames) override;

private:
    /** A Schroeder all-pass per channel; each channel has its own delay. */
    struct AllpassPair
    {
        efx::DelayBank lines;
        int delay[2] = { 1, 1 };
        double gain = 0.5;

        void resize (int left, int right, double g);
        void process (efx::Pair* signal, int frames);
    };

    void allocate (double rate);
    void preDelayBlock (const double* left, const double* right, int frames);
    void earlyReflections (int frames);
    void combBank (int frames);
    template <int pairs>
    void combGroup (int first, int frames);
    void finish (double** inputs, double** outputs, int offset, int frames);

    ReverbVoicing voicing;
    double allocatedRate = 0.0;
    int preDelaySamples = 1;
    double mix = 0.0, tilt = 0.0;

    efx::DelayBank preDelay;                  // one line: both channels hear the same mono sum
    std::vector<AllpassPair> diffusers, allpasses;
    efx::DelayBank diffused;                  // two lanes: the signal entering the combs
    std::vector<int> tapDelay;                // per reflection, left then right lane
    std::vector<double> tapGain;
    efx::DelayBank combs;                     // lanes 2k and 2k + 1: comb k of each channel
    std::vector<int> combDelay;               // per lane
    std::vector<efx::Pair> combFeedback, combState;
    double damping = 0.0;
    efx::Pair toneState {};

    std::vector<double> mono;                 // block buffers
    std::vector<efx::Pair> signal, early, late;
};
