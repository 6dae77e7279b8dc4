#pragma once

#include <JuceHeader.h>

#include <array>

/** The values of one Reverb, one Mastering and one Normalize preset of "PresetEFX.jml". */
struct EffectPresets
{
    struct Band
    {
        bool on = false;
        juce::String type;
        int pram1 = 0, pram2 = 0, pram4 = 0;
        float pram3 = 0.0f, pram5 = 0.0f;
    };

    struct Mixer
    {
        float levelA = 0.0f, levelB = 0.0f, panA = 0.0f, panB = 0.0f;
    };

    // Reverb
    bool delayOn = false, delayPingPong = false;
    int delayTime = 0;
    float delayFeedback = 0.0f, delayHiDamp = 0.0f, delayMix = 0.0f;
    bool roomHallOn = false;
    juce::String roomHallType;
    float roomHallDecay = 0.0f, roomHallPreDelay = 0.0f, roomHallTone = 0.0f, roomHallMix = 0.0f;
    bool plateOn = false;
    float plateDecay = 0.0f, platePreDelay = 0.0f, plateTone = 0.0f, plateMix = 0.0f;
    int patchLevel = 0;

    // Mastering
    bool monoSteOn = false, monoSteWidens = false;
    float monoSteAttenuation = 0.0f;
    int monoSteIntensity = 0;
    int inputGain = 0; // dB; "mute" reads as -100
    int isolatorLow = 0, isolatorMid = 0;
    std::array<Band, 3> bands;
    Mixer mixerMid, mixerLow;
    bool limiterOn = false;
    float limiterThreshold = 0.0f, limiterLevel = 0.0f;
    int limiterRatio = 0;

    // Normalize: a level in dB, or noNormalize for "off"
    static constexpr int noNormalize = 999;
    static constexpr int mutedInputGain = -100;
    int normalizeLevel = noNormalize;

    bool anyBandOn() const { return bands[0].on || bands[1].on || bands[2].on; }
};

/** Reads preset reverb of "Reverb", mastering of "Mastering" and normalize of "Normalize" (the
    index counts child elements only). Values are found by paths of tag names, which compare
    ignoring case as everywhere the application reads XML; the texts themselves compare exactly.
    Missing values read as empty texts; a decimal that is not a finite number ("nan", "inf") reads
    as a missing one, and a gain, a pan or a Normalize level outside its range is clamped, each
    with one line in the error log. A file that cannot be parsed, a missing group or a missing
    preset gives false. */
bool readEffectPresets (const juce::File& presetFile, int reverb, int mastering, int normalize, EffectPresets& presets);
