// EFX6: mixes two inputs, each with a level in dB and a balance position, into a left and a right
// output. At the centre a source goes to both outputs at its full level.
#include "Dsp.h"
#include "EfxEffect.h"

namespace
{
class Mixer : public EfxEffect
{
public:
    explicit Mixer (HostCallback host)
        : EfxEffect (host, {
              { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
              { "LevelA", "dB", EfxParameter::Kind::number, -40.0, 10.0, 1, 0.8f },
              { "LevelB", "dB", EfxParameter::Kind::number, -40.0, 10.0, 1, 0.8f },
              { "PanA", "", EfxParameter::Kind::number, -50.0, 50.0, 0, 0.5f },
              { "PanB", "", EfxParameter::Kind::number, -50.0, 50.0, 0, 0.5f } },
            "Mixer")
    {
        update();
    }

protected:
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const double a = inputs[0][i], b = inputs[1][i];

            outputs[0][i] = a * aLeft + b * bLeft;
            outputs[1][i] = a * aRight + b * bRight;
        }
    }

    void update() override
    {
        const double levelA = decibelsToGain (displayed (1)), levelB = decibelsToGain (displayed (2));
        const double panA = getParameter (3), panB = getParameter (4);
        aLeft = levelA * std::fmin (1.0, 2.0 * (1.0 - panA));
        aRight = levelA * std::fmin (1.0, 2.0 * panA);
        bLeft = levelB * std::fmin (1.0, 2.0 * (1.0 - panB));
        bRight = levelB * std::fmin (1.0, 2.0 * panB);
    }

private:
    double aLeft = 1.0, aRight = 1.0, bLeft = 1.0, bRight = 1.0;
};
} // namespace

EFX_EXPORT_ENTRY (Mixer)
