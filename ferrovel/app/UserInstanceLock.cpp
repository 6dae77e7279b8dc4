#include "app/UserInstanceLock.h"

#include "shell/settings/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

File UserInstanceLock::getLockFile()
{
    return getPrivateTempRoot().getChildFile ("Ferrovel.lock");
}

UserInstanceLock::UserInstanceLock()
{
    const auto file = getLockFile();
    file.getParentDirectory().createDirectory();

    // Never through a link another user may have put in a shared folder; never passed on to the
    // programs this one starts, which would otherwise keep the lock after it has ended.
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
