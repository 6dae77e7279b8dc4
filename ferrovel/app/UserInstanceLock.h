#pragma once

#include <JuceHeader.h>

/** One running Ferrovel per user: an exclusive lock on "Ferrovel.lock" in "~/.local/state/Ferrovel"
    (getLockFolder), a folder that only this user can write.

    Every start of the user meets the same lock, whatever the session says: the folder depends on
    neither TMPDIR nor XDG_RUNTIME_DIR (a start from a terminal without the one and a start from the
    desktop with it would otherwise take different locks and both run). The toolkit's own
    single-instance lock is a file in /var/tmp shared by every account of the machine, so that
    another user's copy would stop this one from starting; this lock takes its place.

    The folder is made for the user alone when it is missing. It is refused when it is a link, is
    not the user's own, or others (group or anyone) can write into it: whoever made it could remove
    or hold the lock. Then no lock can be had (hasSafeFolder is false) and the start ends with a
    message instead of running unlocked. In a safe folder, a file at the lock file's name that a
    running copy holds is never replaced, whatever its mode or owner has become, nor is a link there
    that leads to such a file (moved elsewhere); anything else there that is not a lock file of this
    user alone (another link, a folder, a read-only file, a file of someone else) is put aside for a
    fresh one (LockFilePlacement). Where that cannot be done, a link there leads into a mount that does
    not answer within a few seconds, or a start stopped while it held the folder's turn keeps this one
    waiting beyond a few seconds (LockFolderTurn), hasLockFile is false and the start ends with a
    message too. The lock is held by the open file, so it goes with the
    process however the process ends, and it is not passed to the programs the application starts. */
class UserInstanceLock
{
public:
    /** Tries to take the lock without waiting for a running copy; waits only for another start's turn
        in the lock folder, at most LockFolderTurn::waitLimitMs, and as long again for what a link at
        the lock file's name leads to. */
    UserInstanceLock();

    /** Releases the lock. */
    ~UserInstanceLock();

    /** True when this process holds the lock: false when another process of this user holds it,
        and when no lock could be had at all (see hasSafeFolder and hasLockFile). */
    bool isFirstInstance() const { return first; }

    /** False when the lock folder was refused or could not be made: no lock can be had. */
    bool hasSafeFolder() const { return safeFolder; }

    /** False when, in a safe folder, no lock file could be put in place of what stands at its name
        (see LockFilePlacement), the file system refuses to lock it, or another start kept the folder's
        turn too long (wasKeptWaiting): no lock can be had. */
    bool hasLockFile() const { return lockFile; }

    /** True when another start held the lock folder's turn beyond LockFolderTurn::waitLimitMs (it was
        stopped or hung): this start took no lock and changed nothing. */
    bool wasKeptWaiting() const { return keptWaiting; }

    /** "~/.local/state/Ferrovel" of the running user, made for the user alone when it is missing;
        returned whether it is acceptable or not. */
    static File getLockFolder();

    /** "Ferrovel.lock" in the lock folder. */
    static File getLockFile();

    /** Whether the folder is a real folder (not a link) of the running user that no one else can
        write into. */
    static bool isFolderOfUserAlone (const File& folder);

private:
    int descriptor = -1;
    bool first = false;
    bool safeFolder = false;
    bool lockFile = false;
    bool keptWaiting = false;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
