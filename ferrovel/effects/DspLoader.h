#pragma once

#include "effects/FxInstance.h"

#include <memory>

/** Binds the effect of a DSP library: calls the entry with the host callback and checks the
    record it leads to. The effect belongs to the library and is closed through its record. */
class DspLoader
{
public:
    explicit DspLoader (const juce::String& libraryPath);
    virtual ~DspLoader();

    LibraryEffect* getEffect() const { return effect; }

private:
    std::unique_ptr<FxInstance> instance;
    LibraryEffect* effect = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DspLoader)
};
