#pragma once

#include <JuceHeader.h>

/** One running Ferrovel per user: an exclusive lock on "Ferrovel.lock" in a folder that only this
    user can write (getLockFolder), whatever TMPDIR says.

    The toolkit's own single-instance lock is a file in /var/tmp shared by every account of the
    machine, so that another user's copy (or a test run's) would stop this one from starting; this
    lock takes its place. A folder in a place every user can write (such as /tmp) is not used: another
    user could make it first and so defeat the lock. The lock is held by the open file, so it goes
    with the process however the process ends, and it is not passed to the programs the application
    starts. */
class UserInstanceLock
{
public:
    /** Tries to take the lock, without waiting. */
    UserInstanceLock();

    /** Releases the lock. */
    ~UserInstanceLock();

    /** False when another process of this user holds the lock. True also when no lock can be had
        at all (no acceptable folder, the file is not ours): the program then runs as it would
        without one rather than not at all. */
    bool isFirstInstance() const { return first; }

    /** The folder of the lock: $XDG_RUNTIME_DIR when it is set to an absolute path, else (or when
        that folder is refused) "~/.local/state/Ferrovel", made for the user alone when missing. A
        folder is refused when it is a link, is not the user's own, or others (group or anyone) can
        write into it. An invalid File when both are refused. */
    static File getLockFolder();

    /** The lock file of the running user; an invalid File when there is no acceptable folder. */
    static File getLockFile();

    /** Whether the folder is a real folder (not a link) of the running user that no one else can
        write into. */
    static bool isFolderOfUserAlone (const File& folder);

private:
    int descriptor = -1;
    bool first = true;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
