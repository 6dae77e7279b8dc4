// EFX2: a feed-forward compressor, both channels turned down together by the louder one.
#include "Dsp.h"
#include "Dynamics.h"
#include "EfxEffect.h"

namespace
{
// Runs each block through one gain computer whose envelope carries over from block to block.
// update() replaces the threshold, ratio and smoothing coefficients but not the envelope, so
// moving a control does not restart the level detection.
class Compressor : public EfxEffect
{
public:
    explicit Compressor (HostCallback host)
        : EfxEffect (host, {
              { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
              { "Threshold", "dB", EfxParameter::Kind::number, -60.0, 0.0, 0, 0.7f },
              { "Ratio", ":1", EfxParameter::Kind::number, 1.0, 20.0, 0, 0.1f },
              { "Attack", "ms", EfxParameter::Kind::number, 0.1, 50.0, 1, 0.2f },
              { "Release", "ms", EfxParameter::Kind::number, 10.0, 2000.0, 0, 0.1f } },
            "Compressor")
    {
        update();
    }

protected:
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        computer.process (inputs, outputs, frames);
    }

    void update() override
    {
        const double rate = getSampleRate();
        // The initial -18 dB and 3:1 give a slope of 1 - 1/3, so an envelope 12 dB over the
        // threshold is turned down by 8 dB.
        computer.set (displayed (1), displayed (2),
                      efx::timeCoefficient (displayed (3), rate), efx::timeCoefficient (displayed (4), rate));
    }

private:
    efx::GainComputer computer;
};
} // namespace

EFX_EXPORT_ENTRY (Compressor)
