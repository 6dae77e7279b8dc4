#pragma once

#include "shell/modes/ModeBase.h"

/** The audio effect mode (ModeType::effect). Its page is still empty; the effect chain runs headless. */
class ModeEffect : public ModeBase
{
public:
    ModeEffect();

    int manageFile (int fileOperationType, const String& path) override;
    void paint (Graphics& g) override;

    /** Rewrites the WAV file at wavPath in place with the chosen Reverb, Mastering and Normalize
        presets (the audition skips the normalisation). False when the file could not be
        processed; the error log says why. */
    bool applyEffectChain (const String& wavPath, bool skipNormalize);

private:
    int selectedPresets[3] = { 0, 0, 0 }; // Reverb, Mastering, Normalize; entry 0 is no effect
    int soundBitsPerSample = 16;          // of the current file's sound, recorded when it is loaded

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeEffect)
};
