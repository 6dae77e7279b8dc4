/*
 * Tries the numbered names in order and returns the first free path; creating the file is left to
 * the caller.
 */
#include "effects/TemporaryName.h"

juce::String makeTemporaryName (const juce::String& folder)
{
    const juce::File dir (folder);

    for (int i = 0; i < 10000; ++i)
    {
        auto candidate = dir.getChildFile ("tmp" + juce::String (i));

        if (! candidate.exists())
            return candidate.getFullPathName();
    }

    return {};
}
