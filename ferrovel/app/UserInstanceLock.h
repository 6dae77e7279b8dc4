#pragma once

#include <JuceHeader.h>

/** One running Ferrovel per user: an exclusive lock on "Ferrovel.lock" in the user's private
    temporary folder (getPrivateTempRoot: TMPDIR when it is set, else a folder of this user's own
    below /tmp), beside the application's temporary folder that two copies would share.

    The toolkit's own single-instance lock is a file in /var/tmp shared by every account of the
    machine, so that another user's copy (or a test run's) would stop this one from starting; this
    lock takes its place. It is held by the open file, so it goes with the process however the
    process ends, and it is not passed to the programs the application starts. */
class UserInstanceLock
{
public:
    /** Tries to take the lock, without waiting. */
    UserInstanceLock();

    /** Releases the lock. */
    ~UserInstanceLock();

    /** False when another process of this user holds the lock. True also when no lock can be had
        at all (the folder cannot be made, the file is not ours): the program then runs as it would
        without one rather than not at all. */
    bool isFirstInstance() const { return first; }

    /** The lock file of the running user. */
    static File getLockFile();

private:
    int descriptor = -1;
    bool first = true;

    JUCE_DECLARE_NON_COPYABLE (UserInstanceLock)
};
