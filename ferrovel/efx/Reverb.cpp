#include "Reverb.h"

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
    update();
}

void ReverbEffect::allocate (double rate)
{
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        const double spread = c == 0 ? 0.0 : voicing.stereoSpreadMs;
        double latestReflection = 0.0;
        channel.earlyTaps.clear();
        channel.earlyGains.clear();
        for (auto& reflection : voicing.early)
        {
            // The right channel hears each wall a little later.
            const double ms = reflection.ms + spread * 0.5;
            channel.earlyTaps.push_back (efx::samplesFor (ms, rate));
            channel.earlyGains.push_back (reflection.gain);
            latestReflection = std::fmax (latestReflection, ms);
        }

        channel.preDelay.resize (efx::samplesFor (201.0, rate));
        channel.diffused.resize (efx::samplesFor (latestReflection + 1.0, rate));

        channel.diffusers.assign (voicing.diffuserMs.size(), {});
        for (size_t i = 0; i < voicing.diffuserMs.size(); ++i)
        {
            channel.diffusers[i].resize (efx::samplesFor (voicing.diffuserMs[i] + spread * 0.25, rate));
            channel.diffusers[i].setGain (voicing.diffuserGain);
        }

        channel.combs.assign (voicing.combMs.size(), {});
        for (size_t i = 0; i < voicing.combMs.size(); ++i)
            channel.combs[i].resize (efx::samplesFor (voicing.combMs[i] + spread, rate));

        channel.allpasses.assign (voicing.allpassMs.size(), {});
        for (size_t i = 0; i < voicing.allpassMs.size(); ++i)
        {
            channel.allpasses[i].resize (efx::samplesFor (voicing.allpassMs[i] + spread * 0.5, rate));
            channel.allpasses[i].setGain (0.5);
        }
    }

    allocatedRate = rate;
}

void ReverbEffect::update()
{
    const double rate = getSampleRate();

    if (rate != allocatedRate)
        allocate (rate);

    const double decaySeconds = displayed (1);
    const double tone = displayed (3);
    const double damping = std::fmin (0.9, std::fmax (0.0, voicing.dampingBase - tone * 0.03));

    // Each comb loses 60 dB over the decay time: g = 10^(-3 x delay / decay).
    for (auto& channel : channels)
        for (auto& comb : channel.combs)
            comb.set (std::pow (10.0, -3.0 * comb.length() / (rate * decaySeconds)), damping);

    preDelaySamples = efx::samplesFor (displayed (2), rate);
    mix = displayed (4) / 100.0;
    tilt = tone / 20.0; // -0.5 .. 0.5: below zero darker, above brighter
}

double ReverbEffect::Channel::process (double input, int delay, double tiltAmount, double lateGain)
{
    preDelay.write (input);
    double x = preDelay.read (delay);

    for (auto& d : diffusers)
        x = d.process (x);

    diffused.write (x);
    double early = 0.0;

    for (size_t i = 0; i < earlyTaps.size(); ++i)
        early += earlyGains[i] * diffused.read (earlyTaps[i]);

    double sum = 0.0;
    for (auto& comb : combs)
        sum += comb.process (x);

    for (auto& a : allpasses)
        sum = a.process (sum);

    sum = sum * lateGain + early;

    // A gentle tilt around a one-pole split keeps the tone control audible on the tail.
    toneState += 0.2 * (sum - toneState);
    return sum + tiltAmount * (sum - toneState) - tiltAmount * 0.5 * toneState;
}

void ReverbEffect::processStereo (double** inputs, double** outputs, int32_t frames)
{
    const double wetGain = voicing.wetGain / (double) voicing.combMs.size();

    for (int32_t i = 0; i < frames; ++i)
    {
        const double l = inputs[0][i], r = inputs[1][i];

        const double mono = 0.5 * (l + r);
        const double wetL = channels[0].process (mono, preDelaySamples, tilt, wetGain);
        const double wetR = channels[1].process (mono, preDelaySamples, tilt, wetGain);
        outputs[0][i] = efx::dryWetMix (l, wetL, mix);
        outputs[1][i] = efx::dryWetMix (r, wetR, mix);
    }
}
