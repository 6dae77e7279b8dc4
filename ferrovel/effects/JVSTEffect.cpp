/*
 * Drives one library effect. Processing, setting and searching return early without an effect and
 * hold a ScopedFpuReset while the library runs. The constructor passes on block size and rate,
 * then reads the parameter count that bounds later indices. A search tries values and parses the
 * text the effect displays for each.
 */
#include "effects/JVSTEffect.h"
#include "effects/DisplaySearch.h"
#include "effects/FpuReset.h"
#include "effects/ParseDecimalText.h"

JVSTEffect::JVSTEffect (juce::String path, int blockSize, double sampleRate)
    : loader (std::make_unique<DspLoader> (path)), libraryPath (path)
{
    effect = loader->getEffect();

    if (effect != nullptr)
    {
        ScopedFpuReset fpu;
        effect->setBlockSize (blockSize);
        effect->setSampleRate ((float) sampleRate);
    }

    libraryName = juce::File (path).getFileNameWithoutExtension();

    // A negative count becomes 0, so the index checks then reject every index.
    if (effect != nullptr)
        numParameters = juce::jmax (0, (int) effect->getAeffect()->numParams);

    for (int i = 0; i < numParameters; ++i)
    {
        auto properties = std::make_unique<PrmPropLib>();
        ScopedFpuReset fpu;
        effect->getParameterProperties (i, &properties->properties);
        parameterProperties.push_back (std::move (properties));
    }
}

JVSTEffect::~JVSTEffect()
{
    // The pointer came from the loader, so it is cleared before the loader goes.
    effect = nullptr;
    loader.reset();
    parameterProperties.clear();
}

void JVSTEffect::process (int numSamples, double** inputs, double** outputs)
{
    if (effect == nullptr)
        return;

    ScopedFpuReset fpu;
    effect->processDoubleReplacing (inputs, outputs, numSamples);
}

void JVSTEffect::setParameter (int index, double value)
{
    if (effect == nullptr || index < 0 || index >= numParameters)
        return;

    ScopedFpuReset fpu;
    effect->setParameter (index, (float) value);
}

template <typename Number, typename Parse>
float JVSTEffect::findValue (int index, Number target, float step, Parse parse)
{
    if (effect == nullptr || index < 0 || index >= numParameters)
        return 0.0f;

    return searchDisplayedValue (step, target, [&] (float v)
    {
        char text[kEffectDisplayTextSize];

        {
            // The inner braces end this guard before the text is parsed; the text starts empty in
            // case the effect writes nothing.
            ScopedFpuReset fpu;
            text[0] = 0;
            effect->displayForValue (index, v, text);
        }

        // Terminates the text even if the effect filled the whole buffer.
        text[kEffectDisplayTextSize - 1] = 0;
        return parse (text);
    });
}

float JVSTEffect::findValueForInt (int index, int target)
{
    // getIntValue reads the leading integer, so "12 dB" gives 12.
    return findValue (index, target, 0.0001f, [] (const char* text) { return juce::String (text).getIntValue(); });
}

float JVSTEffect::findValueForFloat (int index, float target)
{
    return findValue (index, target, 0.001f, [] (const char* text) { return parseDecimalText (text); });
}
