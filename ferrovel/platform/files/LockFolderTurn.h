#pragma once

// platform/files: the turn that starts take, one after the other, in a lock folder.

#include <JuceHeader.h>

/** Holds the turn in a lock folder for as long as it lives: an exclusive lock on the open folder
    itself. Starts that check, clean or replace the lock file in that folder take this turn first, so
    that they do so one after the other: two never lock two different files, and none removes a file
    another one is making.

    A start holds the turn for a handful of file-system calls. One stopped (SIGSTOP) or hung while it
    holds it would keep every later start waiting, so the wait is bounded: after waitLimitMs the state
    is keptWaiting, and the caller should tell the user rather than run. A file system that locks no
    folders (an NFS home locks only files open for writing) gives no turn at all: the state is then
    unsupported, and the caller goes on without taking turns but must not remove files another start
    may be making. The turn goes with the process however it ends. Any thread; blocks up to the limit. */
class LockFolderTurn
{
public:
    /** How long a start waits for the turn. Its holder needs well under a millisecond; 5 s leaves a
        margin of thousands for a machine slowed by load, swapping or a slow network home, so that only
        a stopped or hung holder trips it, and a user kept waiting by one is told within seconds. */
    static constexpr int waitLimitMs = 5000;

    enum class State { held, keptWaiting, unsupported };

    /** Waits up to waitLimitMs for the turn in the folder open as folderDescriptor, which the caller
        keeps open for as long as this lives. */
    explicit LockFolderTurn (int folderDescriptor);

    /** Gives the turn back when it was held. */
    ~LockFolderTurn();

    State getState() const { return state; }

private:
    int descriptor;
    State state = State::unsupported;

    JUCE_DECLARE_NON_COPYABLE (LockFolderTurn)
};
