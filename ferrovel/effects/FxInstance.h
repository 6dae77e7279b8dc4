#pragma once

#include "effects/EffectFramework.h"

#include <JuceHeader.h>

/** A loaded DSP library and its entry point ("JTypeIF", else "getinterface"). */
class FxInstance
{
public:
    explicit FxInstance (const juce::String& libraryPath);
    virtual ~FxInstance();

    EffectEntryProc getEntry() const { return entry; }
    const juce::String& getLibraryName() const { return libraryName; }

private:
    EffectEntryProc entry = nullptr;
    juce::String libraryName;
    juce::String libraryPath;
    juce::DynamicLibrary module;

    JUCE_DECLARE_NON_COPYABLE (FxInstance)
};
