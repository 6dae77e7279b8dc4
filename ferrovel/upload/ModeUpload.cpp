#include "upload/ModeUpload.h"
#include "shell/modes/FileOperationType.h"

ModeUpload::ModeUpload()
{
    setName ("ModeUpload");
}

void ModeUpload::showCurrentPage() {}

void ModeUpload::windowActivityChanged (bool) {}

int ModeUpload::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

void ModeUpload::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (38.0f / 255.0f));
}
