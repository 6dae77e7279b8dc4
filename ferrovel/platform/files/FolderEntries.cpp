/*
 * Reads one folder through a single open descriptor: the constructor opens it, next() steps to an
 * entry, and the calls about the current entry answer for it until next() runs again. Statuses are
 * looked up relative to that descriptor, not by path. When opening fails, stream and entry stay
 * null, so next() returns false and nothing is reported.
 */
#include "platform/files/FolderEntries.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

FolderEntries::FolderEntries (const File& folder, bool followLink)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty())
        return;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));

    if (fd < 0)
        return;

    struct stat info;

    // Once fdopendir() succeeds the stream owns fd and closedir() releases it; on failure fd must
    // be closed here.
    if (::fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode) || (stream = ::fdopendir (fd)) == nullptr)
    {
        ::close (fd);
        return;
    }

    folderId = { info.st_dev, info.st_ino };
}

FolderEntries::~FolderEntries()
{
    if (stream != nullptr)
        ::closedir (stream);
}

bool FolderEntries::next()
{
    if (stream == nullptr)
        return false;

    while ((entry = ::readdir (stream)) != nullptr)
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            return true;

    return false;
}

String FolderEntries::getName() const
{
    return entry != nullptr ? String::fromUTF8 (entry->d_name) : String();
}

bool FolderEntries::statusOfEntry (struct stat& status) const
{
    return entry != nullptr && ::fstatat (::dirfd (stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderEntries::leadsToFolder()
{
    // Only these can be folders: the others are known without a look.
    if (entry == nullptr || (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN))
        return false;

    struct stat info;

    // Flag 0 follows a link to its target, unlike statusOfEntry(); leadsTo changes only on
    // success.
    if (::fstatat (::dirfd (stream), entry->d_name, &info, 0) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    leadsTo = { info.st_dev, info.st_ino };
    return true;
}

File FolderEntries::childOf (const File& folder, const String& name)
{
    const auto path = folder.getFullPathName();
    // Avoids a doubled slash: "/" and "a" give "/a".
    return File::createFileWithoutCheckingPath (path.endsWithChar ('/') ? path + name : path + "/" + name);
}
