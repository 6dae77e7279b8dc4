#include "media/thumbnails/ThumCopyThread.h"

#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ErrorLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ThumCopyThreadFiles
{
constexpr size_t blockSize = 1 << 20;

/** Closes the descriptor when it goes, unless it was closed already. */
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }

    /** Closes now; false when the system reports that written data was lost. */
    bool close()
    {
        const int result = ::close (fd);
        fd = -1;
        return result == 0;
    }

    int fd;
};

bool writeAll (int fd, const char* data, ssize_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::write (fd, data, (size_t) count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

/** The rest of in copied to out: in the kernel where the file systems allow it, else in blocks. */
bool copyContents (int in, int out)
{
    for (;;)
    {
        const ssize_t copied = ::copy_file_range (in, nullptr, out, nullptr, blockSize * 64, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }

    HeapBlock<char> block (blockSize);
    for (;;)
    {
        const ssize_t got = ::read (in, block.get(), blockSize);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || ! writeAll (out, block.get(), got))
            return false;
    }
}
} // namespace ThumCopyThreadFiles

ThumCopyThread::ThumCopyThread (const OwnedArray<File>& sourceFiles, const OwnedArray<File>& destinationFiles)
    : Thread ("ThumCopyThread"), sources (sourceFiles), destinations (destinationFiles),
      copyFunction (&ThumCopyThread::copyWithoutReplacing)
{
}

ThumCopyThread::~ThumCopyThread()
{
    stopThread (-1);
}

bool ThumCopyThread::copyWithoutReplacing (const File& source, const File& destination)
{
    using namespace ThumCopyThreadFiles;
    if (source == destination)
        return source.existsAsFile();

    const Descriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.fd < 0 || ::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto path = destination.getFullPathName();
    Descriptor out (::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
    if (out.fd < 0)
        return false;

    const bool copied = copyContents (in.fd, out.fd);
    if (out.close() && copied)
        return true;

    ::unlink (path.toRawUTF8());
    return false;
}

bool ThumCopyThread::copyOne (const File& source, const File& destination)
{
    if (copyFunction (source, destination))
        return true;

    writeErrorLog ("ThumCopyThread::run() : ERROR copy " + source.getFullPathName() + " -> " + destination.getFullPathName());
    return false;
}

void ThumCopyThread::run()
{
    const int count = jmin (sources.size(), destinations.size());
    for (int i = 0; i < count && ! cancelRequested; ++i)
    {
        ++started;
        if (! copyOne (*sources[i], *destinations[i]))
            ++failed;
    }
    finished = true;
}

float ThumCopyThread::getProgressStep()
{
    const int k = started - 1;
    const int n = sources.size();
    if (k < 0 || k >= n)
        return 0.005f;

    const int64 size = sources[k]->getSize();
    if (size <= 0)
        return 1.0f;
    return (float) (1.0 / (double) size * 1000000.0 / n);
}

float ThumCopyThread::getProgress()
{
    const int n = sources.size();
    return n > 0 ? (float) (1.0 / n) * (float) started : 1.0f;
}

void ThumCopyThread::cancel()
{
    cancelRequested = true;
}

int ThumCopyThread::runCopy (const OwnedArray<File>& sourceFiles, const OwnedArray<File>& destinationFiles)
{
    ThumCopyThread thread (sourceFiles, destinationFiles);
    thread.startThread();
    runProgressWindow (&thread, sourceFiles.size() <= 1,
                       LocalizeManager::getInstance()->getMessage ("Area/Work/Thumbnail/CopyDialog/Message"), "", "", true);
    thread.stopThread (-1);

    const int failures = thread.getFailedCount();
    if (failures > 0)
        runModalDialog (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrCopy"), "", "Ferrovel", okBox, nullptr, false);
    return failures;
}
