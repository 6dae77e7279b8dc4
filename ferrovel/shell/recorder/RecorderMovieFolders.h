#pragma once

#include <JuceHeader.h>

/** The recorder's movie folders: the folders of its "DCIM" folder named like "100_JEXA" (three
    digits from 100, then "_JEXA"), sorted by name. Empty when no recorder is attached. */
int findRecorderMovieFolders (OwnedArray<File>& result);

/** The same listing for a given "DCIM" folder. */
int findRecorderMovieFoldersIn (const File& dcimFolder, OwnedArray<File>& result);
