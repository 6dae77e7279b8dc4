/*
 * Turns stored 0..1 parameter values into display units, texts and step sizes, and hands audio to
 * the derived effect. A new parameter value or sample rate is stored first and then announced
 * through update(), where the effect derives its settings afresh. Texts and settings both pass
 * through unitsFor(), so an effect computes with the rounded number the user sees. Float audio is
 * widened in chunks and takes the same path as 64-bit audio, where parameter 0 picks the
 * processing.
 */
#include "EfxEffect.h"
#include "Dsp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

void formatFixed (double value, int decimals, char* text, int maxLength)
{
    const double scale = std::pow (10.0, decimals);
    // All digits come from this one rounded integer, so a carry reaches the whole part; -0.04 with
    // one decimal becomes 0 and gets no minus sign.
    auto scaled = (long long) std::llround (value * scale);
    char out[48];
    int length = 0;

    if (scaled < 0)
    {
        out[length++] = '-';
        scaled = -scaled;
    }

    const auto divisor = (long long) scale;
    length += std::snprintf (out + length, sizeof (out) - (size_t) length, "%lld", scaled / divisor);

    if (decimals > 0)
    {
        out[length++] = '.';
        auto fraction = scaled % divisor;

        // Filled from the last digit backwards so that leading zeros survive: 0.05 with two
        // decimals is 5, which gives "05" after the point.
        for (int i = decimals - 1; i >= 0; --i)
        {
            out[length + i] = (char) ('0' + fraction % 10);
            fraction /= 10;
        }

        length += decimals;
    }

    out[length] = 0;
    copyEffectText (text, out, maxLength);
}

double decibelsToGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

// The base class is initialised before the members, so the parameter count is read before the
// table is moved away.
EfxEffect::EfxEffect (HostCallback host, std::vector<EfxParameter> parameters, const char* name)
    : LibraryEffect (host, 0, (int32_t) parameters.size()), table (std::move (parameters)), effectName (name)
{
    // The values are stored directly because update() is still pure virtual here; each derived
    // constructor calls it once its own members exist.
    for (auto& p : table)
        values.push_back (p.initial);

    face.header = this;
    face.record = &cEffect;
    setNumInputs (2);
    setNumOutputs (2);
    canDoubleReplacing (true);
}

void EfxEffect::setParameter (int32_t index, float value)
{
    if (index < 0 || index >= (int32_t) values.size())
        return;

    // Clamping keeps numbers between the table's minimum and maximum, which effects may size their
    // buffers by.
    values[(size_t) index] = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    update();
}

float EfxEffect::getParameter (int32_t index)
{
    return index >= 0 && index < (int32_t) values.size() ? values[(size_t) index] : 0.0f;
}

void EfxEffect::getParameterName (int32_t index, char* text)
{
    copyEffectText (text, index >= 0 && index < (int32_t) table.size() ? table[(size_t) index].name : "", 31);
}

void EfxEffect::getParameterLabel (int32_t index, char* text)
{
    copyEffectText (text, index >= 0 && index < (int32_t) table.size() ? table[(size_t) index].label : "", 7);
}

void EfxEffect::getParameterDisplay (int32_t index, char* text)
{
    char display[kEffectDisplayTextSize];
    displayForValue (index, getParameter (index), display);
    copyEffectText (text, display, 7);
}

bool EfxEffect::getParameterProperties (int32_t index, EffectParameterProperties* properties)
{
    if (properties == nullptr || index < 0 || index >= (int32_t) table.size())
        return false;

    const auto& p = table[(size_t) index];
    copyEffectText (properties->label, p.name, 63);
    copyEffectText (properties->shortLabel, p.label, 7);
    // One step moves the last displayed digit by one: a range of 10 to 2000 without decimals gives
    // 1/1990.
    properties->stepFloat = p.kind == EfxParameter::Kind::number
                                ? (float) (std::pow (10.0, -p.decimals) / (p.maximum - p.minimum))
                                : 1.0f;
    properties->smallStepFloat = properties->stepFloat;
    properties->largeStepFloat = properties->stepFloat * 10.0f;
    return true;
}

bool EfxEffect::getEffectName (char* text)
{
    copyEffectText (text, effectName, 31);
    return true;
}

bool EfxEffect::getVendorString (char* text)
{
    copyEffectText (text, "Ferrovel", 63);
    return true;
}

void EfxEffect::setSampleRate (float rate)
{
    // A rate of zero or below becomes 44100, since effects divide by it. It must be stored before
    // update(), which reads it back.
    AudioEffect::setSampleRate (rate > 0.0f ? rate : 44100.0f);
    update();
}

void EfxEffect::processWhileOff (double** inputs, double** outputs, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        outputs[0][i] = inputs[0][i];
        outputs[1][i] = inputs[1][i];
    }
}

void EfxEffect::processDoubleReplacing (double** inputs, double** outputs, int32_t frames)
{
    efx::ScopedDenormalFlush flush;

    // While the effect is off, processStereo() does not run, so its delay lines and envelopes
    // stand still and resume from there.
    if (isOn())
        processStereo (inputs, outputs, frames);
    else
        processWhileOff (inputs, outputs, frames);
}

void EfxEffect::processReplacing (float** inputs, float** outputs, int32_t frames)
{
    // 600 frames go through as 256, 256 and 88; an effect must therefore carry its state from one
    // call to the next.
    constexpr int32_t chunk = 256;
    double inL[chunk], inR[chunk], outL[chunk], outR[chunk];
    double* in[] = { inL, inR };
    double* out[] = { outL, outR };

    for (int32_t start = 0; start < frames; start += chunk)
    {
        const int32_t n = frames - start < chunk ? frames - start : chunk;

        // The whole chunk is copied before any output is written, so the float buffers may be
        // shared.
        for (int32_t i = 0; i < n; ++i)
        {
            inL[i] = inputs[0][start + i];
            inR[i] = inputs[1][start + i];
        }

        processDoubleReplacing (in, out, n);

        for (int32_t i = 0; i < n; ++i)
        {
            outputs[0][start + i] = (float) outL[i];
            outputs[1][start + i] = (float) outR[i];
        }
    }
}

double EfxEffect::unitsFor (int32_t index, float value) const
{
    const auto& p = table[(size_t) index];
    const double units = p.minimum + (double) value * (p.maximum - p.minimum);
    const double scale = std::pow (10.0, p.decimals);
    // With 10 to 2000 and no decimals, 0.15 gives 308.5 and so 309. The index is not checked here;
    // callers pass a valid one.
    return (double) std::llround (units * scale) / scale;
}

double EfxEffect::displayed (int32_t index) const
{
    return unitsFor (index, values[(size_t) index]);
}

void EfxEffect::displayForValue (int32_t index, float value, char* text)
{
    if (index < 0 || index >= (int32_t) table.size())
    {
        *text = 0;
        return;
    }

    const auto& p = table[(size_t) index];

    if (p.kind == EfxParameter::Kind::number)
        formatFixed (unitsFor (index, value), p.decimals, text, kEffectDisplayTextSize - 1);
    else
        copyEffectText (text, value >= 0.5f ? p.onText : p.offText, kEffectDisplayTextSize - 1);
}
