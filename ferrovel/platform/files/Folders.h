#pragma once

#include <JuceHeader.h>

/** What is a folder. The toolkit's own test (File::isDirectory, and the folder searches built on it)
    looks at one bit of the file's type that sockets and block devices have too, so that a socket in
    the media folder would be listed and chosen as a folder. These test the whole type: a folder, or
    a link that leads to a folder, is a folder; a socket, a FIFO, a device, a file or a dangling link
    is not. Any thread. */
namespace Folders
{
/** Whether the file is a folder, following links. */
bool isFolder (const File& file);

/** The folders directly in folder (links to folders included), in the order the system lists them;
    empty when folder is not one. followLinks as for File::findChildFiles: noCycles leaves out a link
    that leads back to a folder above. */
Array<File> findSubFolders (const File& folder, File::FollowSymlinks followLinks = File::FollowSymlinks::yes);
} // namespace Folders
