#include "platform/files/FolderRemoval.h"
#include "platform/files/FolderEntries.h"

#include <cerrno>
#include <unistd.h>

namespace
{
/** The names in a real folder, split into its real folders and everything else; read whole
    before anything is removed, so that no folder stays open on the way down. */
struct FolderNames
{
    StringArray folders, others;
};

FolderNames namesIn (const File& folder)
{
    FolderNames names;
    FolderEntries entries (folder, false);
    struct stat status;

    while (entries.next())
        if (entries.statusOfEntry (status))
            (S_ISDIR (status.st_mode) ? names.folders : names.others).add (entries.getName());

    return names;
}

bool removeName (const File& file)
{
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
}
} // namespace

bool removeFolderTree (const File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat status;

    if (path.isEmpty())
        return true;

    if (::lstat (path.toRawUTF8(), &status) != 0)
        return errno == ENOENT;

    if (! S_ISDIR (status.st_mode))
        return removeName (folder);

    const auto names = namesIn (folder);
    bool removedAll = true;

    for (const auto& name : names.others)
        removedAll = removeName (FolderEntries::childOf (folder, name)) && removedAll;

    for (const auto& name : names.folders)
        removedAll = removeFolderTree (FolderEntries::childOf (folder, name)) && removedAll;

    return (::rmdir (path.toRawUTF8()) == 0 || errno == ENOENT) && removedAll;
}
