#pragma once

#include <JuceHeader.h>

/** The folder menu's entries by their identifiers. */
namespace FolderMenuEntry
{
enum
{
    newFolder = 1,
    rename = 2,
    remove = 3,
    property = 4
};
} // namespace FolderMenuEntry

/** Which entries of the folder menu can be chosen. */
struct FolderMenuState
{
    bool newFolder = false, rename = false, remove = false, property = false;
};

/** The entries for an item of this "type", on the recorder or not, in this mode; without an item
    only Property is enabled. New needs a "PC" or "Folder" item off the recorder in the thumbnail
    mode; Rename and Delete need that and a "Folder"; Property needs anything but "Desktop" and
    "Recorder", in any mode. */
FolderMenuState folderMenuStateFor (bool hasItem, const String& type, bool onRecorder, int mode);

/** The thumbnail cache folder of a folder whose cache the folder operations move or delete: the
    cache rule's recorder and media-folder cases only (the desktop has none here); a non-existent
    File when there is no usable cache folder. Any thread. */
File folderOperationThumbnailCache (const File& folder);
