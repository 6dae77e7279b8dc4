// EFX4: a Linkwitz-Riley (4th order) crossover on the first input: the first output carries what
// lies above the frequency, the second what lies below; the two sum back to a flat response.
#include "Dsp.h"
#include "EfxEffect.h"

namespace
{
class Crossover : public EfxEffect
{
public:
    explicit Crossover (HostCallback host)
        : EfxEffect (host, {
              { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
              { "Frequency", "Hz", EfxParameter::Kind::number, 20.0, 10000.0, 0, 0.018f } },
            "Crossover")
    {
        update();
    }

protected:
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const double x = inputs[0][i];
            const double high = high2.process (high1.process (x));
            const double low = low2.process (low1.process (x));
            outputs[0][i] = high;
            outputs[1][i] = low;
        }
    }

    /** Switched off, everything goes to the first output. */
    void processWhileOff (double** inputs, double** outputs, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = 0.0;
        }
    }

    void update() override
    {
        const double rate = getSampleRate();
        const double frequency = std::fmin (displayed (1), 0.45 * rate);
        const double q = std::sqrt (0.5);
        low1.setLowPass (frequency, rate, q);
        low2.setLowPass (frequency, rate, q);
        high1.setHighPass (frequency, rate, q);
        high2.setHighPass (frequency, rate, q);
    }

private:
    efx::Biquad low1, low2, high1, high2;
};
} // namespace

EFX_EXPORT_ENTRY (Crossover)
