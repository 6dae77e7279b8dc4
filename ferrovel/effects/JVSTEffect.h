#pragma once

#include "effects/DspLoader.h"

#include <cstring>
#include <memory>
#include <vector>

/** A parameter's properties as its effect describes them, beside the integer 1,000. */
class PrmPropLib
{
public:
    PrmPropLib() { std::memset (&properties, 0, sizeof (properties)); }
    virtual ~PrmPropLib() = default;

    EffectParameterProperties properties;
    int scale = 1000;
};

/** One stage of the effect chain: an effect of a DSP library, fed with blocks of two channels of
    64-bit samples and set by parameter index, or by the value whose display text reads a number.
    A library that did not load gives a stage without an effect, which does nothing. */
class JVSTEffect
{
public:
    JVSTEffect (juce::String libraryPath, int blockSize, double sampleRate);
    virtual ~JVSTEffect();

    bool hasEffect() const { return effect != nullptr; }
    int getNumParameters() const { return numParameters; }
    const juce::String& getLibraryName() const { return libraryName; }

    void process (int numSamples, double** inputs, double** outputs);

    /** The setter and the searches take the parameter's index first, as the effect itself does.
        The setter ignores an index outside the effect's parameters; the searches give 0 for one. */
    void setParameter (int index, double value);

    /** The value of parameter index whose display, read as an integer, is target (steps of 0.0001). */
    float findValueForInt (int index, int target);

    /** The value of parameter index whose display, read as a decimal number, is target (steps of 0.001). */
    float findValueForFloat (int index, float target);

private:
    template <typename Number, typename Parse>
    float findValue (int index, Number target, float step, Parse parse);

    LibraryEffect* effect = nullptr;
    std::unique_ptr<DspLoader> loader;
    juce::String libraryPath, libraryName;
    int numParameters = 0;
    std::vector<std::unique_ptr<PrmPropLib>> parameterProperties;

    JUCE_DECLARE_NON_COPYABLE (JVSTEffect)
};
