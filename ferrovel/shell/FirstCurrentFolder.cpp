/*
 * Picks the starting folder: the first recorder movie folder, else the media folder's first sorted
 * subfolder, else the media folder itself.
 */
#include "shell/FirstCurrentFolder.h"
#include "shell/FileSorting.h"

File chooseFirstCurrentFolder (const OwnedArray<File>& recorderMovieFolders, const File& mediaFolder)
{
    if (! recorderMovieFolders.isEmpty())
        return *recorderMovieFolders.getFirst();

    OwnedArray<File> mediaSubFolders;
    findChildFilesSorted ("*", File::findDirectories, mediaSubFolders, mediaFolder);

    return mediaSubFolders.isEmpty() ? mediaFolder : *mediaSubFolders.getFirst();
}
