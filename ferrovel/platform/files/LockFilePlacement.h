#pragma once

// platform/files: putting a program's lock file in place in a folder that is the user's alone.

#include <JuceHeader.h>

/** Opens the lock file of a single-instance lock, "name" in the already opened folder
    folderDescriptor, which the caller has found to be the user's alone (see UserInstanceLock).

    What stands at that name must be a regular file of the running user that no one else can write
    into. Anything else is put aside and a fresh lock file (mode 0600) takes its place, without ever
    following a link: a link (dangling or not) or a FIFO is replaced by the new file and the link's
    target is left as it is; a read-only file or a file of another owner is replaced; an empty folder
    is removed; a folder with something in it is renamed "<name>.aside" (or "<name>.aside-2", ...)
    in the same folder, so that nothing of what it holds is lost. Starts that do this at the same
    time take turns (a lock on the folder itself), and a fresh file goes in under a temporary name and
    is renamed into place, so that two starts never lock two different files.

    Returns the open lock file (read and write, not passed on to started programs), or -1 when it
    cannot be put in place (the folder is read-only, or what stands there cannot be moved: the start
    should then say so rather than run without a lock). Any thread; blocks only while another start
    replaces the file. */
namespace LockFilePlacement
{
int openOrReplace (int folderDescriptor, const char* name);
}
