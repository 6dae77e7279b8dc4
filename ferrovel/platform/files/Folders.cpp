/*
 * Tests the whole file type that stat() reports, and filters the toolkit's folder search with the
 * same test.
 */
#include "platform/files/Folders.h"

#include <sys/stat.h>

bool Folders::isFolder (const File& file)
{
    struct stat info;
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISDIR (info.st_mode);
}

Array<File> Folders::findSubFolders (const File& folder, File::FollowSymlinks followLinks)
{
    if (! isFolder (folder))
        return {};

    auto found = folder.findChildFiles (File::findDirectories, false, "*", followLinks);
    // A socket's type, 0140000, contains the folder bit 0040000; comparing the whole type drops
    // it.
    found.removeIf ([] (const File& entry) { return ! isFolder (entry); });
    return found;
}
