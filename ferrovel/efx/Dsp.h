#pragma once

// Small signal-processing parts the effect libraries are built from. Buffers are sized when the
// sample rate is known; processing allocates nothing.

#include <cmath>
#include <vector>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

namespace efx
{
constexpr double pi = 3.14159265358979323846;

/** Treats denormal numbers as zero while a block is processed. Recursive filters, reverb loops
    and envelopes fed with silence decay into denormals, and can stay there for good; arithmetic
    on them is many times slower. The host resets the floating-point state after each call; the
    previous state is put back here as well. */
class ScopedDenormalFlush
{
public:
#if defined(__SSE2__)
    ScopedDenormalFlush() : saved (_mm_getcsr()) { _mm_setcsr (saved | flushToZero | denormalsAreZero); }
    ~ScopedDenormalFlush() { _mm_setcsr (saved); }

private:
    static constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x0040;
    unsigned int saved;
#endif
};

/** A delay line read at a fixed or varying distance behind the write position. */
class DelayLine
{
public:
    void resize (int length)
    {
        buffer.assign ((size_t) (length > 1 ? length : 1), 0.0);
        position = 0;
    }

    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0); }
    int size() const { return (int) buffer.size(); }

    /** The sample written delay samples ago (1 .. size). */
    double read (int delay) const
    {
        int index = position - delay;
        if (index < 0)
            index += (int) buffer.size();
        return buffer[(size_t) index];
    }

    void write (double value)
    {
        buffer[(size_t) position] = value;
        if (++position == (int) buffer.size())
            position = 0;
    }

private:
    std::vector<double> buffer;
    int position = 0;
};

/** A feedback comb with a one-pole low-pass in its loop (the decay of a reverb), one sample at a
    time. The reverbs run the same arithmetic block-wise with both channels side by side
    (Reverb.cpp); this plain form and the all-pass below are what their test compares them with. */
class DampedComb
{
public:
    void resize (int length) { line.resize (length); length_ = length; state = 0.0; }
    void set (double feedbackGain, double damping) { feedback = feedbackGain; damp = damping; }

    double process (double input)
    {
        const double out = line.read (length_);
        state = out * (1.0 - damp) + state * damp;
        line.write (input + state * feedback);
        return out;
    }

    int length() const { return length_; }

private:
    DelayLine line;
    int length_ = 1;
    double feedback = 0.0, damp = 0.0, state = 0.0;
};

/** A Schroeder all-pass: spreads echoes in time without colouring the spectrum much. */
class Allpass
{
public:
    void resize (int length) { line.resize (length); length_ = length; }
    void setGain (double g) { gain = g; }

    double process (double input)
    {
        const double delayed = line.read (length_);
        const double v = input + delayed * gain;
        line.write (v);
        return delayed - v * gain;
    }

private:
    DelayLine line;
    int length_ = 1;
    double gain = 0.5;
};

/** The coefficients of a second-order section (Butterworth-style low- and high-pass, a0 = 1). */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static BiquadCoefficients lowPass (double frequency, double sampleRate, double q) { return design (frequency, sampleRate, q, false); }
    static BiquadCoefficients highPass (double frequency, double sampleRate, double q) { return design (frequency, sampleRate, q, true); }

private:
    static BiquadCoefficients design (double frequency, double sampleRate, double q, bool high)
    {
        const double w0 = 2.0 * pi * frequency / sampleRate;
        const double c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double side = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        return { side / a0, (high ? -(1.0 + c) : (1.0 - c)) / a0, side / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
};

/** A second-order section, transposed direct form II, one sample at a time (the crossover's
    plain form, which its test compares it with). */
class Biquad
{
public:
    void set (const BiquadCoefficients& coefficients) { k = coefficients; }
    void reset() { z1 = z2 = 0.0; }

    double process (double x)
    {
        const double y = k.b0 * x + z1;
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        return y;
    }

private:
    BiquadCoefficients k;
    double z1 = 0.0, z2 = 0.0;
};

/** One-pole smoothing coefficient for a time constant in milliseconds. */
inline double timeCoefficient (double milliseconds, double sampleRate)
{
    return milliseconds <= 0.0 ? 0.0 : std::exp (-1.0 / (milliseconds * 0.001 * sampleRate));
}

/** The dry signal and the effect's output blended: mix 0 is all dry, 1 all wet. */
inline double dryWetMix (double dry, double wet, double mix)
{
    return (1.0 - mix) * dry + mix * wet;
}

inline int samplesFor (double milliseconds, double sampleRate)
{
    const int n = (int) std::lround (milliseconds * 0.001 * sampleRate);
    return n > 1 ? n : 1;
}
} // namespace efx
