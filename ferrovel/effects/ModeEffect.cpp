#include "effects/ModeEffect.h"
#include "shell/FileOperationType.h"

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
