/*
 * Binds the effect that a library's entry leads to, and on destruction closes that effect before
 * the library instance goes, because the effect belongs to the library.
 */
#include "effects/DspLoader.h"
#include "effects/EffectHostCallback.h"
#include "effects/FpuReset.h"

DspLoader::DspLoader (const juce::String& libraryPath)
    : instance (std::make_unique<FxInstance> (libraryPath))
{
    auto entry = instance->getEntry();

    if (entry == nullptr)
        return;

    try
    {
        ScopedFpuReset fpu;
        auto* object = entry (effectHostCallback);
        auto* record = object != nullptr ? object->record : nullptr;

        // The object field is a void pointer to an AudioEffect, so it is cast to that type first
        // and only then down to LibraryEffect.
        if (record != nullptr && record->magic == kEffectMagic)
            effect = static_cast<LibraryEffect*> (static_cast<AudioEffect*> (record->object));
    }
    catch (...)
    {
        effect = nullptr;
    }
}

DspLoader::~DspLoader()
{
    if (effect != nullptr)
    {
        try
        {
            ScopedFpuReset fpu;
            auto* record = effect->getAeffect();

            if (record != nullptr && record->magic == kEffectMagic)
                record->dispatcher (record, 1, 0, 0, nullptr, 0.0f);
        }
        catch (...)
        {
        }
    }

    effect = nullptr;
    instance.reset();
}
