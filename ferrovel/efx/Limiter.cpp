// EFX5: a peak limiter (instant attack, short release) followed by the output level. Serves both as
// a band stage and as the final limiter; the threshold is shown in whole dB so that it can be
// searched as an integer or as a decimal number.
#include "Dsp.h"
#include "Dynamics.h"
#include "EfxEffect.h"

namespace
{
class Limiter : public EfxEffect
{
public:
    explicit Limiter (HostCallback host)
        : EfxEffect (host, {
              { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
              { "Threshold", "dB", EfxParameter::Kind::number, -30.0, 0.0, 0, 0.9f },
              { "Ratio", ":1", EfxParameter::Kind::number, 1.0, 100.0, 0, 1.0f },
              { "Level", "dB", EfxParameter::Kind::number, -20.0, 6.0, 1, 20.0f / 26.0f } },
            "Limiter")
    {
        update();
    }

protected:
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        computer.process (inputs, outputs, frames, level);
    }

    void update() override
    {
        computer.set (displayed (1), displayed (2), 0.0, efx::timeCoefficient (50.0, getSampleRate()));
        level = decibelsToGain (displayed (3));
    }

private:
    efx::GainComputer computer;
    double level = 1.0;
};
} // namespace

EFX_EXPORT_ENTRY (Limiter)
