#pragma once

#include <JuceHeader.h>

/** The recorder's movie folders: the folders of its "DCIM" folder named like "100_JEXA" (three
    digits from 100, then "_JEXA" in any letter case, as the card's file system may show it), sorted
    by name. When the "DCIM" folder holds none, the same drive mounted again under its root's name
    + " " + k (k = 0 .. 9) is searched, up to the first that holds some. Empty when no recorder is
    attached. Message thread. */
int findRecorderMovieFolders (OwnedArray<File>& result);

/** The same search for a given "DCIM" path below a given drive root path (the retries replace the
    root at the start of the path). */
int findRecorderMovieFoldersBelow (const String& dcimPath, const String& driveRootPath, OwnedArray<File>& result);

/** The listing of one "DCIM" folder, without retries. */
int findRecorderMovieFoldersIn (const File& dcimFolder, OwnedArray<File>& result);
