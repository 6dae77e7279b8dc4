#pragma once

#include <JuceHeader.h>

/** The folder the application opens with: the first of the recorder's movie folders, else the
    first sub-folder of the media folder (by name, ignoring case), else the media folder itself. */
File chooseFirstCurrentFolder (const OwnedArray<File>& recorderMovieFolders, const File& mediaFolder);
