#include "media/edit/ModeEdit.h"
#include "shell/settings/ErrorLog.h"
#include "shell/modes/FileOperationType.h"

ModeEdit::ModeEdit()
{
    setName ("ModeEdit");
}

void ModeEdit::windowActivityChanged (bool) {}

int ModeEdit::manageFile (int fileOperationType, const String&)
{
    if (! FileOperationType::isKnown (fileOperationType))
        writeErrorLog ("ModeEdit::manageFile() : ERROR FileOperationType");

    return FileOperationType::notHandled;
}

void ModeEdit::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (38.0f / 255.0f));
}
