// EFX4: a Linkwitz-Riley (4th order) crossover on the first input: the first output carries what
// lies above the frequency, the second what lies below; the two sum back to a flat response.
#include "DelayBank.h"
#include "Dsp.h"
#include "EfxEffect.h"

namespace
{
using efx::Pair;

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
    /** Each path is two second-order sections in series; the high and the low path run side by
        side in one vector. Direct form I with the newest output's term added last: each sample
        waits only for one multiply and one subtraction of the sample before. */
    void processStereo (double** inputs, double** outputs, int32_t frames) override
    {
        const double* const x = inputs[0];
        double* const high = outputs[0];
        double* const low = outputs[1];
        History h = history;

        for (int32_t i = 0; i < frames; ++i)
        {
            const Pair in = efx::pairOf (x[i]);
            const Pair a = (first.b1 * h.in1 + first.b2 * h.in2 - first.a2 * h.a2 + first.b0 * in) - first.a1 * h.a1;
            const Pair b = (second.b1 * h.a1 + second.b2 * h.a2 - second.a2 * h.b2 + second.b0 * a) - second.a1 * h.b1;
            h = { in, h.in1, a, h.a1, b, h.b1 };
            high[i] = b[0];
            low[i] = b[1];
        }
        history = h;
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
        const auto h = efx::BiquadCoefficients::highPass (frequency, rate, q);
        const auto l = efx::BiquadCoefficients::lowPass (frequency, rate, q);

        // Both sections of a path are the same filter.
        first = { Pair { h.b0, l.b0 }, Pair { h.b1, l.b1 }, Pair { h.b2, l.b2 }, Pair { h.a1, l.a1 }, Pair { h.a2, l.a2 } };
        second = first;
    }

private:
    /** The coefficients of the high (lane 0) and the low (lane 1) path's section. */
    struct Section
    {
        Pair b0, b1, b2, a1, a2;
    };

    /** The last two inputs, the first sections' and the second sections' last two outputs. */
    struct History
    {
        Pair in1, in2, a1, a2, b1, b2;
    };

    Section first {}, second {};
    History history {};
};
} // namespace

EFX_EXPORT_ENTRY (Crossover)
