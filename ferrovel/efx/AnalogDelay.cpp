// EFX1: a tape-style echo. Feedback runs through a high-frequency damper, so repeats grow darker;
// in ping-pong mode the repeats alternate between the channels.
#include "Dsp.h"
#include "EfxEffect.h"

namespace
{
// Each channel's delay line is read before it is written, so an echo comes out exactly delay
// samples after it went in, and its damped copy goes back in scaled by the feedback. The output
// takes the echo ahead of the damper, so the first repeat keeps its treble and only later ones
// lose it. update() turns the settings into the plain numbers the sample loop reads.
class AnalogDelay : public EfxEffect
{
public:
    explicit AnalogDelay (HostCallback host)
        : EfxEffect (host, {
              { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
              { "Time", "ms", EfxParameter::Kind::number, 10.0, 2000.0, 0, 0.15f },
              { "FB", "%", EfxParameter::Kind::number, 0.0, 90.0, 1, 0.3f },
              { "HiDamp", "", EfxParameter::Kind::number, 0.0, 1.0, 2, 0.5f },
              { "Mix", "%", EfxParameter::Kind::number, 0.0, 100.0, 0, 0.3f },
              { "MonoPingpong", "", EfxParameter::Kind::choice, 0, 1, 0, 0.0f, "Mono", "PingPong" } },
            "AnalogDelay")
    {
        update();
    }

protected:
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const double l = inputs[0][i], r = inputs[1][i];

            const double echoL = left.read (delay), echoR = right.read (delay);
            dampL = echoL * (1.0 - damp) + dampL * damp;
            dampR = echoR * (1.0 - damp) + dampR * damp;

            if (pingPong)
            {
                // Only the left line takes input: a click is heard on the left after delay
                // samples, then on the right after twice that, damped and scaled by feedback.
                left.write (0.5 * (l + r) + feedback * dampR);
                right.write (feedback * dampL);
            }
            else
            {
                left.write (l + feedback * dampL);
                right.write (r + feedback * dampR);
            }

            outputs[0][i] = efx::dryWetMix (l, echoL, mix);
            outputs[1][i] = efx::dryWetMix (r, echoR, mix);
        }
    }

    void update() override
    {
        const double rate = getSampleRate();

        // Resizing empties the lines, so it happens only when the rate changes; moving a control
        // keeps the echoes.
        if (rate != allocatedRate)
        {
            const int length = efx::samplesFor (2100.0, rate);
            left.resize (length);
            right.resize (length);
            allocatedRate = rate;
        }

        delay = efx::samplesFor (displayed (1), rate);
        feedback = displayed (2) / 100.0;
        // At 1.0 the damper would hold its old state and pass no echo on, hence the ceiling of
        // 0.95.
        damp = displayed (3) * 0.95;
        mix = displayed (4) / 100.0;
        pingPong = switchedOn (5);
    }

private:
    efx::DelayLine left, right;
    double allocatedRate = 0.0;
    int delay = 1;
    double feedback = 0.0, damp = 0.0, mix = 0.0, dampL = 0.0, dampR = 0.0;
    bool pingPong = false;
};
} // namespace

EFX_EXPORT_ENTRY (AnalogDelay)
