#pragma once

#include <JuceHeader.h>

namespace FerrovelTest
{
/** A file system mounted on a folder whose server has stopped answering, as a network or FUSE mount
    does when its server is stopped or hangs: a FUSE mount served by this object, which answers the
    kernel's first request (the one that sets the connection up) and then reads no more. Looking at
    anything in the mount (following a link into it, say) then waits in the kernel, with its request
    queued, unread, for a server that never takes it; a process that waits so can still be killed.
    When this object goes, the connection is cut, so that every waiting look fails at once, and the
    mount is removed.

    The mount is made in a mount namespace of the calling thread's own (a copy of the machine's, in
    which the thread stays), so that only that thread, the threads it makes afterwards and the
    programs they start see it: nothing else on the machine that looks at every mount waits on it.
    A thread that has entered one already (enterPrivateMountNamespace), and started programs there,
    can have the mount made in it, so that they see it arrive.
    Mounting needs /dev/fuse and the power to mount (the superuser): isMounted says whether it was
    done, whyNot why not. The folder must be empty. Never look into the mount from the test's own
    threads while it stands: they would wait too. */
/** Moves the calling thread into a mount namespace of its own, a copy of the one it was in, whose
    mounts are seen by no one else. False, saying why, when it cannot be done here. */
bool enterPrivateMountNamespace (String& whyNot);

class StalledMount
{
public:
    enum class Namespace { ownCopy, current };

    explicit StalledMount (const File& folder, Namespace where = Namespace::ownCopy);
    ~StalledMount();

    bool isMounted() const { return ready; }
    String whyNot() const { return reason; }

    /** Waits, up to limitMs, until a look into the mount waits for the server: a request is queued
        that the server has not taken. */
    bool waitUntilALookWaits (int limitMs) const;

private:
    bool answerTheSetUp();

    File folder;
    int device = -1;
    bool mounted = false, ready = false;
    String reason;

    JUCE_DECLARE_NON_COPYABLE (StalledMount)
};
} // namespace FerrovelTest
