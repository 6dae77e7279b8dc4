#include "platform/files/LockFilePlacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr mode_t lockFileMode = S_IRUSR | S_IWUSR;
constexpr int maxAsideNames = 100;
constexpr int maxTemporaryTries = 16;

/** Whether the status is that of a regular file of the running user, readable and writable by the
    user and writable by no one else: a file only this user's starts can lock or remove. */
bool isUsableLockFile (const struct stat& info)
{
    return S_ISREG (info.st_mode) && info.st_uid == ::getuid()
           && (info.st_mode & lockFileMode) == lockFileMode && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/** The lock on the folder that makes starts check and replace the lock file one after the other. */
class FolderTurn
{
public:
    explicit FolderTurn (int folder) : descriptor (folder)
    {
        while (::flock (descriptor, LOCK_EX) != 0 && errno == EINTR) {}
    }

    ~FolderTurn() { ::flock (descriptor, LOCK_UN); }

private:
    int descriptor;
};

/** The file at name when it is usable as it is, opened without following a link and without
    waiting on a FIFO; -1 otherwise (missing, or anything else). */
int openUsable (int folder, const char* name)
{
    struct stat atName;

    if (::fstatat (folder, name, &atName, AT_SYMLINK_NOFOLLOW) != 0 || ! isUsableLockFile (atName))
        return -1;

    const int descriptor = ::openat (folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;

    if (descriptor >= 0 && ::fstat (descriptor, &opened) == 0 && opened.st_dev == atName.st_dev
        && opened.st_ino == atName.st_ino && isUsableLockFile (opened))
        return descriptor;

    if (descriptor >= 0)
        ::close (descriptor);

    return -1;
}

/** Clears a folder standing at name: removed when empty, else renamed aside (never replacing
    anything). False when it stays. */
bool clearFolderAt (int folder, const char* name)
{
    if (::unlinkat (folder, name, AT_REMOVEDIR) == 0)
        return true;

    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;

    for (int i = 1; i <= maxAsideNames; ++i)
    {
        const auto aside = std::string (name) + ".aside" + (i > 1 ? "-" + std::to_string (i) : std::string());

        if (::renameat2 (folder, name, folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EEXIST)
            return false;
    }

    return false;
}

/** A fresh lock file put in place of whatever stands at name (a folder having been cleared
    first); -1 when that fails, leaving nothing new behind. */
int putFreshFile (int folder, const char* name)
{
    struct stat atName;

    if (::fstatat (folder, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (atName.st_mode)
        && ! clearFolderAt (folder, name))
        return -1;

    for (int attempt = 0; attempt < maxTemporaryTries; ++attempt)
    {
        const auto temporary = std::string (name) + ".new-"
                               + String::toHexString (Random::getSystemRandom().nextInt()).toStdString();
        const int descriptor = ::openat (folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockFileMode);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return -1;
        }

        // The process's umask may have taken bits away: the file must be the user's to read and write.
        if (::fchmod (descriptor, lockFileMode) == 0 && ::renameat (folder, temporary.c_str(), folder, name) == 0)
            return descriptor;

        ::unlinkat (folder, temporary.c_str(), 0);
        ::close (descriptor);
        return -1;
    }

    return -1;
}
} // namespace

int LockFilePlacement::openOrReplace (int folderDescriptor, const char* name)
{
    const FolderTurn turn (folderDescriptor);

    if (const int usable = openUsable (folderDescriptor, name); usable >= 0)
        return usable;

    return putFreshFile (folderDescriptor, name);
}
