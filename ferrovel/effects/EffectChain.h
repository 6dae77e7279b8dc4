#pragma once

#include "effects/EffectPresets.h"

#include <JuceHeader.h>

/** Turns a WAV file into its processed form, in place: the stereo-width stage, the three-band
    dynamics section, the final limiter, delay and reverbs of the chosen presets, the output
    level, then normalisation and a fade-out. Runs synchronously on the calling thread. */
class EffectChain
{
public:
    /** Which presets, and the bit depth the sound had before it was extracted (24 keeps 24 bits). */
    struct Selection
    {
        int reverb = 0, mastering = 0, normalize = 0;
        int soundBitsPerSample = 0;
    };

    /** resourcesFolder holds "PresetEFX.jml" and the libraries EFX1..EFX8. */
    explicit EffectChain (juce::File resourcesFolder);

    /** True when the file was processed, normalised (unless skipped) and faded. On false the file
        is as it was before the run, unless a step after the replacement (normalising or fading)
        failed; every failure is written to the error log. */
    bool run (const juce::String& wavPath, bool skipNormalize, const Selection& selection);

    static constexpr int blockSize = 2000;
    static constexpr int primingFrames = 4800;
    static constexpr int primingPasses = 10;

private:
    juce::File resources;
};
