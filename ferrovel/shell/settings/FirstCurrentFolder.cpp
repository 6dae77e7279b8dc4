#include "shell/settings/FirstCurrentFolder.h"
#include "shell/util/FileSorting.h"

File chooseFirstCurrentFolder (const OwnedArray<File>& recorderMovieFolders, const File& mediaFolder)
{
    if (! recorderMovieFolders.isEmpty())
        return *recorderMovieFolders.getFirst();

    OwnedArray<File> mediaSubFolders;
    findChildFilesSorted ("*", File::findDirectories, mediaSubFolders, mediaFolder);

    return mediaSubFolders.isEmpty() ? mediaFolder : *mediaSubFolders.getFirst();
}
