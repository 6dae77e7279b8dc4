/*
 * Scales both channels by the attenuation, then adds to each either a share of the difference
 * between them or a share of the other channel. setParameter stores the raw values and derives the
 * two switches that processReplacing reads. The display methods turn the same state into text, and
 * the two find functions work backwards from that text: they set a parameter, read its display and
 * compare, until the wanted figure is found.
 */
#include "effects/MonoSteCtl.h"
#include "effects/DisplaySearch.h"

#include <JuceHeader.h>

MonoSteCtl::MonoSteCtl() : AudioEffectX (nullptr, 0, 0) {}

void MonoSteCtl::processReplacing (float** inputs, float** outputs, int32_t frames)
{
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];

    // When off, the input passes through unchanged, without the attenuation.
    if (! isOn)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            const float l = inL[i], r = inR[i];
            outL[i] = l;
            outR[i] = r;
        }
        return;
    }

    const float g = attenuation, k = intensity;

    auto frame = [&] (int32_t i)
    {
        // Both inputs are read before either output is written, so the buffers may be the same for
        // processing in place.
        const float a = inL[i] * g;
        const float b = inR[i] * g;

        if (widens)
        {
            // With a = 0.8, b = 0.4 and k = 0.5 this gives 1.0 and 0.2: the difference doubles and
            // the sum stays 1.2.
            outL[i] = a + (a - b) * k;
            outR[i] = b + (b - a) * k;
        }
        else
        {
            // The same input gives 1.0 and 0.8 here; with k = 1 both channels become a + b, which
            // is mono.
            outL[i] = a + b * k;
            outR[i] = b + a * k;
        }
    };

    int32_t i = 0;

    for (; i + 4 <= frames; i += 4)
    {
        frame (i);
        frame (i + 1);
        frame (i + 2);
        frame (i + 3);
    }

    // Takes the frames left over from the groups of four: of 10 frames, the last 2.
    for (; i < frames; ++i)
        frame (i);
}

void MonoSteCtl::setParameter (int32_t index, float value)
{
    switch (index)
    {
        // The raw value is kept beside the switch so that getParameter returns exactly what was
        // set.
        case 0: onOffValue = value; isOn = value >= 0.5f; break;
        case 1: typeValue = value; widens = value >= 0.5f; break;
        case 2: attenuation = value; break;
        case 3: intensity = value; break;
        default: break;
    }
}

float MonoSteCtl::getParameter (int32_t index)
{
    switch (index)
    {
        case 0: return onOffValue;
        case 1: return typeValue;
        case 2: return attenuation;
        case 3: return intensity;
        default: return 0.0f;
    }
}

void MonoSteCtl::getParameterLabel (int32_t index, char* text)
{
    copyEffectText (text, index == 2 ? "dB" : index == 3 ? "%" : "", 8);
}

void MonoSteCtl::getParameterDisplay (int32_t index, char* text)
{
    switch (index)
    {
        case 0: copyEffectText (text, isOn ? "On" : "Off", 8); break;
        case 1: copyEffectText (text, widens ? "More_Stereo" : "ST_to_Mono", 16); break;
        case 2: dB2string (attenuation, text, 8); break;
        // The cast cuts instead of rounding: 0.499 reads as 49.
        case 3: int2string ((int32_t) (intensity * 100.0f), text, 8); break;
        default: *text = 0; break;
    }
}

void MonoSteCtl::getParameterName (int32_t index, char* text)
{
    static const char* const names[] = { "Onf", "Type", "InputAttenuate", "Intensity" };
    copyEffectText (text, index >= 0 && index < 4 ? names[index] : "", 32);
}

namespace
{
template <typename Parse, typename Number>
float searchDisplay (MonoSteCtl& effect, int32_t index, Number target, Parse parse)
{
    return searchDisplayedValue (0.0001f, target, [&] (float v)
    {
        char text[kEffectDisplayTextSize];
        // The search works on the effect's real parameter, and its earlier value is not put back
        // here.
        effect.setParameter (index, v);
        effect.getParameterDisplay (index, text);
        return parse (text);
    });
}
} // namespace

float findIntensityForPercent (MonoSteCtl& effect, int percent)
{
    return searchDisplay (effect, 3, percent, [] (const char* text) { return juce::String (text).getIntValue(); });
}

float findAttenuationForDecibels (MonoSteCtl& effect, float decibels)
{
    // float2string always writes a point, which the toolkit reads whatever the C locale says.
    return searchDisplay (effect, 2, decibels, [] (const char* text) { return juce::String (text).getFloatValue(); });
}
