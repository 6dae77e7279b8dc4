/*
 * Finds out whether the recorder accepts files by creating an empty one in its root and deleting
 * it again. The outcome is kept in one flag for the whole program, which isRecorderWritable reads
 * without probing, so it is only as fresh as the last probe.
 */
#include "shell/recorder/RecorderWritability.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Atomic, so it can be read on one thread while a probe sets it on another.
std::atomic<bool> recorderWritable { false };
ProbeFileCreator probeCreatorForTesting;

// Exclusive creation: an existing file is reported, never opened, truncated or removed.
ProbeFileResult createProbeFile (const File& probeFile)
{
    if (probeCreatorForTesting)
        return probeCreatorForTesting (probeFile);

    const int fd = ::open (probeFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    // errno is read directly after the failed open, before another call can change it.
    if (fd < 0)
        return errno == EEXIST ? ProbeFileResult::alreadyExists : ProbeFileResult::failed;

    ::close (fd);
    return ProbeFileResult::created;
}

// Attempt 1 gives "test.txt", attempt 2 "test(2).txt", up to "test(100).txt".
File probeFileName (const File& root, int attempt)
{
    return root.getChildFile (attempt == 1 ? String ("test.txt") : "test(" + String (attempt) + ").txt");
}
} // namespace

void checkRecorderWritable (const String& rootPath)
{
    // An empty path leaves the last result standing, whereas a relative one below sets it to
    // false.
    if (rootPath.isEmpty())
        return;

    if (! File::isAbsolutePath (rootPath))
    {
        recorderWritable = false;
        return;
    }

    const File root (rootPath);

    // "test.txt" first; when the user has a file of that name, the next free numbered name.
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto probe = probeFileName (root, attempt);

        switch (createProbeFile (probe))
        {
            case ProbeFileResult::created:
                probe.deleteFile();
                recorderWritable = true;
                return;

            case ProbeFileResult::alreadyExists:
                // Goes on to the next attempt of the for loop.
                continue;

            case ProbeFileResult::failed:
                recorderWritable = false;
                return;
        }
    }

    // Reached when all 100 names are taken; this counts as not writable.
    recorderWritable = false;
}

bool isRecorderWritable()
{
    return recorderWritable;
}

void setProbeFileCreatorForTesting (ProbeFileCreator creator)
{
    probeCreatorForTesting = std::move (creator);
}
