#pragma once

// platform/files: taking a program's lock file in a folder that is the user's alone.

#include <JuceHeader.h>

/** Takes the lock of a single-instance lock: an exclusive flock on "name" in the already opened
    folder folderDescriptor, which the caller has found to be the user's alone (see UserInstanceLock).

    A file at that name that some process holds locked is a running copy's: it is never replaced or
    removed, whatever its mode or owner has become meanwhile (read-only, unreadable, given to someone
    else), and the result is heldElsewhere. Whether it is held is found by trying the lock on it
    through a descriptor open for reading only (no write permission needed), or, where it cannot be
    opened or locked that way, from the kernel's table of locks (LockTable); when even that cannot
    tell, nothing is replaced and the result is notPlaced.

    A link at the name (or a chain of links) that leads to a regular file some process holds locked
    counts as that file: a running copy's lock file may have been moved elsewhere and linked to. The
    link is then left as it is and the result is heldElsewhere. It is followed only to look at the
    file and to test its lock through a descriptor open for reading, never to change anything. When
    what it leads to cannot even be looked at (a folder on the way that this user may not search),
    nothing is replaced and the result is notPlaced. It is followed outside the folder's turn (below),
    so that a start waiting for its target keeps no other start waiting, and for at most
    LockFolderTurn::waitLimitMs: a target on a mount that has stopped answering (a network or FUSE
    mount whose server is gone) gives notPlaced then too. The call left blocked in the kernel cannot
    be called off: it stays on a thread of its own, holding nothing of the folder, until the mount
    answers or the process ends (where a mount does not even let a killed process go, the process
    lingers until it answers).

    What no one holds is kept when it is a regular file of the running user that no one else can write
    into (the user's to read and write); anything else is put aside and a fresh lock file (mode 0600)
    takes its place, without ever writing through a link: a link (dangling, or to a folder or a file no
    one holds), a FIFO, a socket or a device is replaced by the new file and a link's target is left
    as it is; an unusable regular file
    is replaced; an empty folder is removed; a folder with something in it is renamed "<name>.aside"
    (or "<name>.aside-2", ...) in the same folder, so that nothing of what it holds is lost. A fresh
    file is made as "<name>.new-<hex>", locked and renamed into place; the leftovers of a start ended
    between those steps (regular files of the user by that pattern) are removed by the next start.

    Starts take turns (LockFolderTurn) for all of this but following a link, so that two never lock two
    different files and none removes a file another one is making; a link found changed in the turn
    since it was followed is followed anew. When another start keeps the turn too long (it was
    stopped), nothing is done and the result is folderBusy.

    Any thread; blocks at most LockFolderTurn::waitLimitMs for the turn and as long again for what a
    link leads to (a few times over only while the link at the name is changed meanwhile). */
namespace LockFilePlacement
{
enum class Outcome
{
    locked,        ///< the descriptor holds the lock on the file now at the name
    heldElsewhere, ///< another process holds the file at the name locked; it was left as it is
    notPlaced,     ///< no lock file could be put in place (a read-only folder, something that cannot be moved)
    notLockable,   ///< the file system does not lock files: no copy could tell that another runs
    folderBusy     ///< another start kept the folder's turn beyond the limit; nothing was done
};

struct Result
{
    Outcome outcome;
    int descriptor = -1; ///< open (not passed to started programs) when locked, the caller's to close; else -1
};

Result lockOrReplace (int folderDescriptor, const char* name);
} // namespace LockFilePlacement
