#include "effects/ModeEffect.h"
#include "effects/EffectChain.h"
#include "shell/settings/AppFolders.h"
#include "shell/modes/FileOperationType.h"

ModeEffect::ModeEffect()
{
    setName ("ModeEffect");
}

int ModeEffect::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

void ModeEffect::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (38.0f / 255.0f));
}

bool ModeEffect::applyEffectChain (const String& wavPath, bool skipNormalize)
{
    EffectChain::Selection selection;
    selection.reverb = selectedPresets[0];
    selection.mastering = selectedPresets[1];
    selection.normalize = selectedPresets[2];
    selection.soundBitsPerSample = soundBitsPerSample;
    return EffectChain (File (getResourcesFolderPath())).run (wavPath, skipNormalize, selection);
}
