/*
 * Turns stereo input into a reverb whose echo times and gains come from a ReverbVoicing. Each
 * block is summed to mono, delayed and smeared by the diffusers into signal, which feeds both the
 * early reflections and the comb bank. The combs add up in late, the all-passes spread it further,
 * and finish joins it with early, the tone control and the dry input. The stages hand work on
 * through these buffers, so their order in processStereo matters. update turns parameters into
 * coefficients and, for a new sample rate, has allocate rebuild the lines, which drops the tail.
 */
#include "Reverb.h"

#include <algorithm>

using efx::Pair;
using efx::pairOf;

ReverbEffect::ReverbEffect (HostCallback host, ReverbVoicing v, const char* name)
    : EfxEffect (host, {
          { "OnOff", "", EfxParameter::Kind::onOff, 0, 1, 0, 1.0f },
          { "Decay", "s", EfxParameter::Kind::number, 0.1, 10.0, 1, 14.0f / 99.0f },
          { "PreDelay", "ms", EfxParameter::Kind::number, 0.0, 200.0, 0, 0.05f },
          { "Tone", "", EfxParameter::Kind::number, -10.0, 10.0, 1, 0.5f },
          { "Mix", "%", EfxParameter::Kind::number, 0.0, 100.0, 0, 0.3f } },
        name),
      voicing (std::move (v))
{
    // voicing is built after the base class, so the first update has to wait for this body.
    // allocatedRate is still 0 here, so any other rate makes it size the delay lines.
    update();
}

void ReverbEffect::AllpassPair::resize (int left, int right, double g)
{
    lines.resize (2, std::max (left, right));
    delay[0] = left;
    delay[1] = right;
    gain = g;
}

// An impulse of 1 with gain 0.6 leaves as -0.6 at once, 0.64 after one delay and 0.384 after two:
// echoes spread in time while the level of each frequency stays as it was. x is changed in place.
void ReverbEffect::AllpassPair::process (Pair* x, int frames)
{
    const int w = lines.writeIndex();
    int at[] = { w, lines.readIndex (w, delay[0]), lines.readIndex (w, delay[1]) };
    double* const left = lines.lane (0);
    double* const right = lines.lane (1);
    const Pair g = pairOf (gain);

    lines.forEachRun (frames, at, [&] (int done, int n)
    {
        double* const writeL = left + at[0];
        double* const writeR = right + at[0];
        const double* const readL = left + at[1];
        const double* const readR = right + at[2];
        Pair* const s = x + done;

        for (int i = 0; i < n; ++i)
        {
            // The old sample is taken before the new one is stored, and storing in the same loop
            // lets a delay shorter than the block read its own recent output.
            const Pair delayed { readL[i], readR[i] };
            const Pair v = s[i] + delayed * g;
            writeL[i] = v[0];
            writeR[i] = v[1];
            s[i] = delayed - v * g;
        }
    });
    lines.advance (frames);
}

void ReverbEffect::allocate (double rate)
{
    auto samples = [rate] (double ms) { return efx::samplesFor (ms, rate); };
    const double spread[] = { 0.0, voicing.stereoSpreadMs };

    // A block is written before it is read at the pre-delay and the reflections, so those lines
    // hold a block more than their longest delay.
    preDelay.resize (1, samples (201.0) + blockFrames);

    tapDelay.clear();
    tapGain.clear();
    int longestTap = 1;
    for (auto& reflection : voicing.early)
    {
        for (double s : spread)  // the right channel hears each wall a little later
        {
            // With the hall's 9.7 ms reflection and 1.3 ms spread, the right tap lies at 10.35 ms.
            // Delays go in twice per reflection and gains once, so tap t uses delays 2t and 2t +
            // 1.
            tapDelay.push_back (samples (reflection.ms + s * 0.5));
            longestTap = std::max (longestTap, tapDelay.back());
        }
        tapGain.push_back (reflection.gain);
    }
    diffused.resize (2, longestTap + blockFrames);

    diffusers.assign (voicing.diffuserMs.size(), {});
    for (size_t i = 0; i < diffusers.size(); ++i)
        diffusers[i].resize (samples (voicing.diffuserMs[i] + spread[0] * 0.25),
                             samples (voicing.diffuserMs[i] + spread[1] * 0.25), voicing.diffuserGain);

    combDelay.clear();
    for (double ms : voicing.combMs)
        for (double s : spread)
            combDelay.push_back (samples (ms + s));
    // combMs must not be empty: the longest delay is read through the iterator, and finish divides
    // by the number of combs. No extra block is needed, as combGroup reads and writes sample by
    // sample.
    combs.resize ((int) combDelay.size(), *std::max_element (combDelay.begin(), combDelay.end()));
    combFeedback.assign (voicing.combMs.size(), Pair {});
    combState.assign (voicing.combMs.size(), Pair {});

    allpasses.assign (voicing.allpassMs.size(), {});
    for (size_t i = 0; i < allpasses.size(); ++i)
        allpasses[i].resize (samples (voicing.allpassMs[i] + spread[0] * 0.5),
                             samples (voicing.allpassMs[i] + spread[1] * 0.5), 0.5);

    toneState = Pair {};
    mono.assign (blockFrames, 0.0);
    signal.assign (blockFrames, Pair {});
    early.assign (blockFrames, Pair {});
    late.assign (blockFrames, Pair {});
    allocatedRate = rate;
}

void ReverbEffect::update()
{
    const double rate = getSampleRate();

    // Must come first, since the feedback below needs combDelay in samples of this rate. A comb of
    // 50.3 ms with a decay of 1.5 s gets a feedback of about 0.79.
    if (rate != allocatedRate)
        allocate (rate);

    const double decaySeconds = displayed (1);
    const double tone = displayed (3);
    // Darker tones damp more: the hall's 0.35 becomes 0.65 at tone -10 and 0.05 at +10. The
    // plate's 0.1 would fall to -0.2 at +10 and is held at 0.
    damping = std::fmin (0.9, std::fmax (0.0, voicing.dampingBase - tone * 0.03));

    // Each comb loses 60 dB over the decay time: g = 10^(-3 x delay / decay).
    for (size_t k = 0; k < combFeedback.size(); ++k)
        for (int c = 0; c < 2; ++c)
            combFeedback[k][c] = std::pow (10.0, -3.0 * combDelay[2 * k + (size_t) c] / (rate * decaySeconds));

    preDelaySamples = efx::samplesFor (displayed (2), rate);
    mix = displayed (4) / 100.0;
    tilt = tone / 20.0; // -0.5 .. 0.5: below zero darker, above brighter
}

void ReverbEffect::preDelayBlock (const double* left, const double* right, int frames)
{
    for (int i = 0; i < frames; ++i)
        mono[(size_t) i] = 0.5 * (left[i] + right[i]);

    // Both passes start from the same w, so the line advances only at the end. The whole block is
    // stored first because a pre-delay shorter than the block reads samples written just now.
    const int w = preDelay.writeIndex();
    double* const line = preDelay.lane (0);
    int in[] = { w };
    preDelay.forEachRun (frames, in, [&] (int done, int n) { std::copy_n (mono.data() + done, n, line + in[0]); });

    // The sample read is the one written preDelaySamples - 1 before (the newest for a delay of 1).
    int out[] = { preDelay.readIndex (w, preDelaySamples - 1) };
    preDelay.forEachRun (frames, out, [&] (int done, int n)
    {
        for (int i = 0; i < n; ++i)
            signal[(size_t) (done + i)] = pairOf (line[out[0] + i]);
    });
    preDelay.advance (frames);
}

void ReverbEffect::earlyReflections (int frames)
{
    const int w = diffused.writeIndex();
    double* const left = diffused.lane (0);
    double* const right = diffused.lane (1);
    int in[] = { w };
    diffused.forEachRun (frames, in, [&] (int done, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            left[in[0] + i] = signal[(size_t) (done + i)][0];
            right[in[0] + i] = signal[(size_t) (done + i)][1];
        }
    });

    std::fill_n (early.data(), frames, Pair {});
    for (size_t t = 0; t < tapGain.size(); ++t)
    {
        // The block is already in the line, so a delay of d is read d - 1 back, as in
        // preDelayBlock; the combs read before they write and use the full d.
        int at[] = { diffused.readIndex (w, tapDelay[2 * t] - 1), diffused.readIndex (w, tapDelay[2 * t + 1] - 1) };
        const Pair gain = pairOf (tapGain[t]);
        diffused.forEachRun (frames, at, [&] (int done, int n)
        {
            const double* const readL = left + at[0];
            const double* const readR = right + at[1];
            Pair* const e = early.data() + done;
            for (int i = 0; i < n; ++i)
                e[i] += gain * Pair { readL[i], readR[i] };
        });
    }
    diffused.advance (frames);
}

// Runs the combs from first to first + pairs - 1 side by side and adds their echoes to late, which
// combBank has cleared. Advancing the lines is left to combBank, because every group must write
// from the same index.
template <int pairs>
void ReverbEffect::combGroup (int first, int frames)
{
    constexpr int lanes = 2 * pairs;
    const int w = combs.writeIndex();
    int at[lanes + 1] = { w };
    double* line[lanes];
    for (int j = 0; j < lanes; ++j)
    {
        at[j + 1] = combs.readIndex (w, combDelay[(size_t) (2 * first + j)]);
        line[j] = combs.lane (2 * first + j);
    }

    Pair state[pairs], feedback[pairs];
    for (int p = 0; p < pairs; ++p)
    {
        state[p] = combState[(size_t) (first + p)];
        feedback[p] = combFeedback[(size_t) (first + p)];
    }
    // The two shares add up to 1, so the low-pass never amplifies and the loop gain stays at or
    // below the feedback. With damping 0 the state is simply the comb's output.
    const Pair keep = pairOf (1.0 - damping), damp = pairOf (damping);

    combs.forEachRun (frames, at, [&] (int done, int n)
    {
        double* write[lanes];
        const double* read[lanes];
        for (int j = 0; j < lanes; ++j)
        {
            write[j] = line[j] + at[0];
            read[j] = line[j] + at[j + 1];
        }
        const Pair* const x = signal.data() + done;
        Pair* const sum = late.data() + done;

        for (int i = 0; i < n; ++i)
        {
            Pair total = sum[i];
            for (int p = 0; p < pairs; ++p)
            {
                // A one-pole low-pass in the loop: the decay darkens as it goes.
                const Pair out { read[2 * p][i], read[2 * p + 1][i] };
                state[p] = out * keep + state[p] * damp;
                const Pair v = x[i] + state[p] * feedback[p];
                write[2 * p][i] = v[0];
                write[2 * p + 1][i] = v[1];
                total += out;
            }
            sum[i] = total;
        }
    });

    for (int p = 0; p < pairs; ++p)
        combState[(size_t) (first + p)] = state[p];
}

void ReverbEffect::combBank (int frames)
{
    std::fill_n (late.data(), frames, Pair {});
    const int count = (int) combState.size();
    int first = 0;
    for (; first + 2 <= count; first += 2)
        combGroup<2> (first, frames);
    for (; first < count; ++first)
        combGroup<1> (first, frames);
    combs.advance (frames);
}

void ReverbEffect::finish (double** inputs, double** outputs, int offset, int frames)
{
    // The hall's 1.2 over eight combs gives 0.15 each, so the tail's level does not grow with
    // their number.
    const Pair lateGain = pairOf (voicing.wetGain / (double) voicing.combMs.size());
    const Pair tiltPair = pairOf (tilt), halfTilt = pairOf (tilt * 0.5), smooth = pairOf (0.2);
    const Pair wetShare = pairOf (mix), dryShare = pairOf (1.0 - mix);
    const double* const inL = inputs[0] + offset;
    const double* const inR = inputs[1] + offset;
    double* const outL = outputs[0] + offset;
    double* const outR = outputs[1] + offset;
    Pair tone = toneState;

    for (int i = 0; i < frames; ++i)
    {
        const Pair sum = late[(size_t) i] * lateGain + early[(size_t) i];

        // A gentle tilt around a one-pole split keeps the tone control audible on the tail.
        tone += smooth * (sum - tone);
        // This equals (1 + tilt) times the part above the split plus (1 - tilt / 2) times the part
        // below. At tilt 0.5 the factors are 1.5 and 0.75, at -0.5 they are 0.5 and 1.25, and at 0
        // the sum passes unchanged.
        const Pair wet = sum + tiltPair * (sum - tone) - halfTilt * tone;
        // Both inputs are read before either output is written, so the outputs may be the input
        // buffers themselves.
        const Pair out = dryShare * Pair { inL[i], inR[i] } + wetShare * wet;
        outL[i] = out[0];
        outR[i] = out[1];
    }
    toneState = tone;
}

void ReverbEffect::processStereo (double** inputs, double** outputs, int32_t frames)
{
    for (int32_t start = 0; start < frames; start += blockFrames)
    {
        const int n = std::min<int> (blockFrames, frames - start);
        preDelayBlock (inputs[0] + start, inputs[1] + start, n);
        for (auto& d : diffusers)
            d.process (signal.data(), n);
        earlyReflections (n);
        combBank (n);
        for (auto& a : allpasses)
            a.process (late.data(), n);
        finish (inputs, outputs, start, n);
    }
}
