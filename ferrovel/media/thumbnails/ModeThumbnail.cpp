#include "media/thumbnails/ModeThumbnail.h"
#include "shell/settings/ErrorLog.h"
#include "shell/modes/FileOperationType.h"

ModeThumbnail::ModeThumbnail()
{
    setName ("ModeThumbnail");
}

int ModeThumbnail::manageFile (int fileOperationType, const String&)
{
    if (! FileOperationType::isKnown (fileOperationType))
        writeErrorLog ("ModeThumbnail::manageFile() : ERROR FileOperationType");

    return FileOperationType::notHandled;
}

void ModeThumbnail::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (38.0f / 255.0f));
}
