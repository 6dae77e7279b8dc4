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
        Pair in1 = inputs1, in2 = inputs2, a1 = first1, a2 = first2, b1 = second1, b2 = second2;

        for (int32_t i = 0; i < frames; ++i)
        {
            const Pair in = efx::pairOf (x[i]);
            const Pair a = (first.b1 * in1 + first.b2 * in2 - first.a2 * a2 + first.b0 * in) - first.a1 * a1;
            const Pair b = (second.b1 * a1 + second.b2 * a2 - second.a2 * b2 + second.b0 * a) - second.a1 * b1;
            in2 = in1;
            in1 = in;
            a2 = a1;
            a1 = a;
            b2 = b1;
            b1 = b;
            high[i] = b[0];
            low[i] = b[1];
        }
        inputs1 = in1;
        inputs2 = in2;
        first1 = a1;
        first2 = a2;
        second1 = b1;
        second2 = b2;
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

    Section first {}, second {};
    Pair inputs1 {}, inputs2 {};        // the last two inputs
    Pair first1 {}, first2 {};          // the first sections' last two outputs
    Pair second1 {}, second2 {};        // the second sections' last two outputs
};
} // namespace

EFX_EXPORT_ENTRY (Crossover)
