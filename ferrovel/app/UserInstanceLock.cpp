#include "app/UserInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The folder that $XDG_RUNTIME_DIR names, or an invalid File when it names none. */
File runtimeFolder()
{
    const char* value = std::getenv ("XDG_RUNTIME_DIR");
    const auto path = value != nullptr ? String::fromUTF8 (value) : String();
    return File::isAbsolutePath (path) ? File (path) : File();
}

/** "~/.local/state/Ferrovel", made for the user alone when it is missing. */
File homeStateFolder()
{
    const auto folder = File::getSpecialLocation (File::userHomeDirectory).getChildFile (".local/state/Ferrovel");
    folder.getParentDirectory().createDirectory();
    ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
    return folder;
}
} // namespace

bool UserInstanceLock::isFolderOfUserAlone (const File& folder)
{
    struct stat info;

    return folder != File()
        && ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISDIR (info.st_mode)
        && info.st_uid == ::getuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

File UserInstanceLock::getLockFolder()
{
    const auto runtime = runtimeFolder();

    if (isFolderOfUserAlone (runtime))
        return runtime;

    const auto home = homeStateFolder();
    return isFolderOfUserAlone (home) ? home : File();
}

File UserInstanceLock::getLockFile()
{
    const auto folder = getLockFolder();
    return folder != File() ? folder.getChildFile ("Ferrovel.lock") : File();
}

UserInstanceLock::UserInstanceLock()
{
    const auto file = getLockFile();

    if (file == File())
        return;

    // Never through a link; never passed on to the programs this one starts, which would otherwise
    // keep the lock after it has ended.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (descriptor < 0)
        return;

    int result;

    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    first = result == 0 || errno != EWOULDBLOCK;
}

UserInstanceLock::~UserInstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}
