#include "effects/EffectPresets.h"
#include "effects/ParseDecimalText.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlPath.h"
#include "shell/settings/ErrorLog.h"

#include <cmath>

namespace
{
/** The ranges of the values the chain turns into gains and raw parameters itself (the others are
    matched against each effect's own display, which cannot leave the effect's range). A gain of
    2147483647 dB would make every sample infinite. */
namespace PresetRange
{
constexpr juce::Range<int> gainDecibels { EffectPresets::mutedInputGain, 24 };
constexpr juce::Range<int> normalizeDecibels { -100, 0 };
constexpr juce::Range<float> rawParameter { 0.0f, 1.0f };
} // namespace PresetRange

/** The preset's values by path of child tag names ("AnalogDelay/Time"); absent paths read empty. */
class PresetValues
{
public:
    PresetValues (juce::XmlElement& presetElement, const juce::String& presetName) : preset (presetElement), name (presetName) {}

    /** The text at path; the empty path is the preset's own text (a Normalize level). */
    juce::String text (const juce::String& path) const { return path.isEmpty() ? preset.getAllSubText() : getTextByPath (path, &preset); }

    int integer (const juce::String& path) const { return text (path).getIntValue(); }
    bool flag (const juce::String& path) const { return integer (path) != 0; }

    /** The decimal at path; "nan" or "inf" (or a number too large for a float) would pass every
        clamp and reach the effects, so a value that is not finite reads as a missing one and is
        logged once. */
    float decimal (const juce::String& path) const
    {
        const auto value = parseDecimalText (text (path));
        if (std::isfinite (value))
            return value;

        logReplaced (path, "is not a finite number", juce::String (missingDecimal));
        return missingDecimal;
    }

    /** The value clamped to range; a value outside is logged once, naming the preset and the key. */
    template <typename Number>
    Number within (const juce::String& path, Number value, juce::Range<Number> range) const
    {
        const auto clamped = juce::jlimit (range.getStart(), range.getEnd(), value);
        if (clamped != value)
            logReplaced (path, "is outside " + juce::String (range.getStart()) + " .. " + juce::String (range.getEnd()),
                         juce::String (clamped));
        return clamped;
    }

private:
    /** What an absent decimal reads as (the empty text). */
    static constexpr float missingDecimal = 0.0f;

    /** One error-log line: the preset, the key, its text, what is wrong with it and what is used. */
    void logReplaced (const juce::String& path, const juce::String& fault, const juce::String& used) const
    {
        writeErrorLog ("readEffectPresets() : ERROR " + name + (path.isEmpty() ? "" : " " + path) + " = " + text (path).trim() + " "
                       + fault + ", " + used + " used");
    }

    juce::XmlElement& preset;
    juce::String name;
};

/** "Mastering preset 2 (Pop)": the group, the index and the preset's name (its "name", else its
    tag: the shipped file tags every preset "Preset"), for the error log. */
juce::String presetName (const char* group, int index, const juce::XmlElement& preset)
{
    return juce::String (group) + " preset " + juce::String (index) + " ("
           + preset.getStringAttribute ("name", preset.getTagName()) + ")";
}

juce::XmlElement* presetOf (JXMLDocument& document, const char* group, int index)
{
    auto* groupElement = document.getElementByPath (group);

    if (groupElement == nullptr)
        return nullptr;

    // Elements only: text between the presets does not count.
    for (auto* child : groupElement->getChildIterator())
        if (! child->isTextElement() && index-- == 0)
            return child;

    return nullptr;
}

void readReverb (const PresetValues& v, EffectPresets& p)
{
    p.delayOn = v.flag ("AnalogDelay/OnOff");
    p.delayTime = v.integer ("AnalogDelay/Time");
    p.delayFeedback = v.decimal ("AnalogDelay/FB");
    p.delayHiDamp = v.decimal ("AnalogDelay/HiDamp");
    p.delayMix = v.decimal ("AnalogDelay/Mix");
    p.delayPingPong = v.flag ("AnalogDelay/MonoPingpong");
    p.roomHallOn = v.flag ("RoomHall/OnOff");
    p.roomHallType = v.text ("RoomHall/Type");
    p.roomHallDecay = v.decimal ("RoomHall/Decay");
    p.roomHallPreDelay = v.decimal ("RoomHall/PreDelay");
    p.roomHallTone = v.decimal ("RoomHall/Tone");
    p.roomHallMix = v.decimal ("RoomHall/Mix");
    p.plateOn = v.flag ("Plate/OnOff");
    p.plateDecay = v.decimal ("Plate/Decay");
    p.platePreDelay = v.decimal ("Plate/PreDelay");
    p.plateTone = v.decimal ("Plate/Tone");
    p.plateMix = v.decimal ("Plate/Mix");
    p.patchLevel = v.within ("Total/PatchLevel", v.integer ("Total/PatchLevel"), PresetRange::gainDecibels);
}

void readMixer (const PresetValues& v, const juce::String& name, EffectPresets::Mixer& mixer)
{
    mixer.levelA = v.decimal (name + "/LevelA");
    mixer.levelB = v.decimal (name + "/LevelB");
    mixer.panA = v.within (name + "/PanA", v.decimal (name + "/PanA"), PresetRange::rawParameter);
    mixer.panB = v.within (name + "/PanB", v.decimal (name + "/PanB"), PresetRange::rawParameter);
}

void readMastering (const PresetValues& v, EffectPresets& p)
{
    p.monoSteOn = v.flag ("MonoSteCtl/OnOff");
    p.monoSteWidens = v.flag ("MonoSteCtl/Type");
    p.monoSteAttenuation = v.decimal ("MonoSteCtl/InputAttenuate");
    p.monoSteIntensity = v.integer ("MonoSteCtl/Intensity");
    p.inputGain = v.text ("InputGain/InputGain") == "mute"
                      ? EffectPresets::mutedInputGain
                      : v.within ("InputGain/InputGain", v.integer ("InputGain/InputGain"), PresetRange::gainDecibels);

    p.isolatorLow = v.integer ("IsolatorLow/Frequency");
    p.isolatorMid = v.integer ("IsolatorMid/Frequency");

    for (int n = 0; n < 3; ++n)
    {
        const juce::String name = "CompressorLimiter" + juce::String (n + 1) + "/";
        auto& band = p.bands[(size_t) n];
        band.on = v.flag (name + "OnOff");
        band.type = v.text (name + "Type");
        band.pram1 = v.integer (name + "Pram_1");
        band.pram2 = v.integer (name + "Pram_2");
        band.pram3 = v.decimal (name + "Pram_3");
        band.pram4 = v.integer (name + "Pram_4");
        band.pram5 = v.decimal (name + "Pram_5");
    }

    readMixer (v, "MixerMid", p.mixerMid);
    readMixer (v, "MixerLow", p.mixerLow);
    p.limiterOn = v.flag ("Limiter/OnOff");
    p.limiterThreshold = v.decimal ("Limiter/Threshold");
    p.limiterRatio = v.integer ("Limiter/Ratio");
    p.limiterLevel = v.decimal ("Limiter/Level");
}
} // namespace

bool readEffectPresets (const juce::File& presetFile, int reverb, int mastering, int normalize, EffectPresets& presets)
{
    JXMLDocument document (presetFile, JXMLDocument::dataFileLimit);

    auto* reverbPreset = presetOf (document, "Reverb", reverb);
    auto* masteringPreset = presetOf (document, "Mastering", mastering);
    auto* normalizePreset = presetOf (document, "Normalize", normalize);

    if (reverbPreset == nullptr || masteringPreset == nullptr || normalizePreset == nullptr)
        return false;

    presets = {};
    readReverb (PresetValues (*reverbPreset, presetName ("Reverb", reverb, *reverbPreset)), presets);
    readMastering (PresetValues (*masteringPreset, presetName ("Mastering", mastering, *masteringPreset)), presets);

    const PresetValues level (*normalizePreset, presetName ("Normalize", normalize, *normalizePreset));
    presets.normalizeLevel = level.text ({}) == "off" ? EffectPresets::noNormalize
                                                     : level.within ({}, level.integer ({}), PresetRange::normalizeDecibels);
    return true;
}
