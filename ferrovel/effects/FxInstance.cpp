#include "effects/FxInstance.h"
#include "effects/EffectHostCallback.h"
#include "effects/FpuReset.h"

FxInstance::FxInstance (const juce::String& path) : libraryPath (path)
{
    ScopedFpuReset fpu;
    raiseTimerResolutionOnce();

    const juce::File file (path);
    libraryName = file.getFileNameWithoutExtension();

    // Libraries are named without an extension, as on the platform the names come from; here
    // the file may also carry the usual ".so".
    const bool opened = (file.existsAsFile() && module.open (path))
                        || module.open (path + ".so");

    if (! opened)
        return;

    auto* symbol = module.getFunction ("JTypeIF");

    if (symbol == nullptr)
        symbol = module.getFunction ("getinterface");

    entry = reinterpret_cast<EffectEntryProc> (symbol);
}

FxInstance::~FxInstance()
{
    ScopedFpuReset fpu;
    module.close();
}
