/*
 * Falls through three choices in turn; the recorder's list is used in the order given, and only
 * the media sub-folders are sorted here.
 */
#include "shell/settings/FirstCurrentFolder.h"
#include "platform/files/Folders.h"
#include "shell/util/FileSorting.h"

File chooseFirstCurrentFolder (const OwnedArray<File>& recorderMovieFolders, const File& mediaFolder)
{
    if (! recorderMovieFolders.isEmpty())
        return *recorderMovieFolders.getFirst();

    OwnedArray<File> mediaSubFolders;
    for (const auto& sub : Folders::findSubFolders (mediaFolder))
        mediaSubFolders.add (new File (sub));
    sortFilesByName (mediaSubFolders);

    // Returns a copy, since the array deletes its File objects on return.
    return mediaSubFolders.isEmpty() ? mediaFolder : *mediaSubFolders.getFirst();
}
