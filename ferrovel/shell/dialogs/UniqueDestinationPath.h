#pragma once

#include <JuceHeader.h>

/** The free destination path for source in the folder folderPath: the source's file name, or when
    that is taken the name with a copy number "~(n)", counting on from the source's own number
    ("clip~(3).mov" goes on with "clip~(4)") or from 1 ("clip.mov" gives "clip~(1)"). A name is taken
    when a file of the folder has exactly that name or when the file system finds anything under it
    (a folder, a file in another letter case on a case-blind card), so the result never replaces
    anything. The name is tested with the source's own extension; result gets the name with
    extension instead. Any thread: touches only the file system. */
void makeUniqueDestinationPath (const File& source, const String& folderPath, String& result, const String& extension);

/** n for a name whose name part ends in "~(" decimal digits ")", else -1. */
int parseCopyNumber (const String& name);

/** The same rule, with the file names in handedOut (full names, with the source's extension)
    taken too; the name chosen is added to handedOut. For callers that hand out several names
    before any file is written. */
void makeUniqueDestinationPath (const File& source, const String& folderPath, String& result, const String& extension,
                                StringArray& handedOut);
