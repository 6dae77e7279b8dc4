#include "app/UserInstanceLock.h"

#include "platform/files/LockFilePlacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr auto lockFolderInHome = ".local/state/Ferrovel";
constexpr auto lockFileName = "Ferrovel.lock";

/** Whether the status is that of a folder of the running user that no one else can write into. */
bool isOfUserAlone (const struct stat& info)
{
    return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/** The lock folder opened as it is on disk (never through a link), or -1 when it is missing, is a
    link or is not the user's alone. The status is taken from the open folder itself, so that the
    folder checked is the folder the lock goes into. */
int openFolderOfUserAlone (const File& folder)
{
    const int folderDescriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;

    if (folderDescriptor >= 0 && ::fstat (folderDescriptor, &info) == 0 && isOfUserAlone (info))
        return folderDescriptor;

    if (folderDescriptor >= 0)
        ::close (folderDescriptor);

    return -1;
}

/** Makes the lock folder for the user alone when it is missing; an existing one is left as it is. */
void makeFolderForUserAlone (const File& folder)
{
    folder.getParentDirectory().createDirectory();
    ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
}

} // namespace

bool UserInstanceLock::isFolderOfUserAlone (const File& folder)
{
    struct stat info;
    return folder != File() && ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && isOfUserAlone (info);
}

File UserInstanceLock::getLockFolder()
{
    const auto folder = File::getSpecialLocation (File::userHomeDirectory).getChildFile (lockFolderInHome);
    makeFolderForUserAlone (folder);
    return folder;
}

File UserInstanceLock::getLockFile()
{
    return getLockFolder().getChildFile (lockFileName);
}

UserInstanceLock::UserInstanceLock()
{
    const int folderDescriptor = openFolderOfUserAlone (getLockFolder());
    safeFolder = folderDescriptor >= 0;

    if (! safeFolder)
        return;

    // A running copy's file is left as it is; whatever else stands at the lock's name that is not a
    // lock file of this user is put aside first: opening a link, a folder or a file of someone else
    // would leave the start without a lock.
    const auto placement = LockFilePlacement::lockOrReplace (folderDescriptor, lockFileName);
    ::close (folderDescriptor);

    using Outcome = LockFilePlacement::Outcome;
    descriptor = placement.descriptor;
    first = placement.outcome == Outcome::locked;
    lockFile = first || placement.outcome == Outcome::heldElsewhere;
    keptWaiting = placement.outcome == Outcome::folderBusy;
}

UserInstanceLock::~UserInstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}
