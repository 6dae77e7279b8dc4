#pragma once

#include <JuceHeader.h>

#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace FerrovelTest
{
/** A Unix socket bound at f, closed again (its name stays, as a dead program's would); false when
    it cannot be made (a path too long for a socket's address, among others). */
inline bool makeSocket (const File& f)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = f.getFullPathName().toStdString();
    if (path.size() >= sizeof (address.sun_path))
        return false;
    path.copy (address.sun_path, path.size());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind (fd, (const sockaddr*) &address, sizeof (address)) == 0;
    if (fd >= 0)
        ::close (fd);
    return bound;
}
} // namespace FerrovelTest
