#pragma once

#include <JuceHeader.h>

/** The first of "tmp0" .. "tmp9999" that does not exist in the folder, as a full path;
    an empty text when every one of them exists. */
juce::String makeTemporaryName (const juce::String& folder);
