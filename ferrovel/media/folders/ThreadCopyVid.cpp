#include "media/folders/ThreadCopyVid.h"

#include "platform/device/RemovableDrive.h"
#include "platform/files/FileTransfer.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/UniqueDestinationPath.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ApplicationState.h"

namespace ThreadCopyVidCodes
{
enum
{
    running = 0,
    done = 1,
    doneCancelled = 2,
    copyFailed = 3,
    noDestinationName = 4,
    moveFailed = 5,
    sourceMissing = 6
};
} // namespace ThreadCopyVidCodes

ThreadCopyVid::ThreadCopyVid (const OwnedArray<File>& sourceFiles, const File& destinationFolder)
    : Thread ("ThreadCopyVid"), sources (sourceFiles), destination (destinationFolder),
      copyFunction ([] (const File& s, const File& d, const FileTransfer::ChunkProgress& keepGoing)
                    { return FileTransfer::copyToTemporary (s, d, keepGoing); })
{
}

ThreadCopyVid::~ThreadCopyVid()
{
    waitForThreadToExit (-1);
}

float ThreadCopyVid::getProgress()
{
    return progress.load();
}

void ThreadCopyVid::cancel()
{
    cancelFlag = true;
}

bool ThreadCopyVid::isFinished()
{
    return result.load() != ThreadCopyVidCodes::running;
}

int ThreadCopyVid::handle (const File& source, FileTransfer::BackgroundNaming& naming)
{
    using namespace ThreadCopyVidCodes;

    if (! source.existsAsFile())
        return sourceMissing;

    String path;
    makeUniqueDestinationPath (source, destination.getFullPathName(), path, source.getFileExtension());

    // The file before is not under its name yet: one of the same name waits for it, then numbers.
    if (path.isNotEmpty() && File (path) == naming.getDestination())
    {
        if (! naming.wait())
            return copyFailed;

        makeUniqueDestinationPath (source, destination.getFullPathName(), path, source.getFileExtension());
    }

    if (path.isEmpty())
        return noDestinationName;

    const File target (path);

    if (source.getParentDirectory() == target.getParentDirectory() || DeviceLayer::isOnRemovableDrive (destination))
        return copyFailed;

    if (DeviceLayer::isOnRemovableDrive (source))
    {
        // Copied while the file before is flushed; named only when that one made it.
        auto copy = copyFunction (source, target, [this] (int64) { return ! threadShouldExit(); });

        if (! naming.wait())
            return copyFailed;

        if (copy == nullptr)
            return threadShouldExit() ? doneCancelled : copyFailed;

        naming = FileTransfer::BackgroundNaming (std::move (copy));
        return running;
    }

    if (! naming.wait())
        return copyFailed;

    if (FileTransfer::moveFileNoReplace (source, target) == FileTransfer::MoveResult::failed)
        return moveFailed;

    movedFiles = true;
    return running;
}

void ThreadCopyVid::run()
{
    using namespace ThreadCopyVidCodes;
    progress = 1.0f;
    FileTransfer::BackgroundNaming naming;   // the copy before, flushed and named while the next is copied

    for (int i = 0; i < sources.size(); ++i)
    {
        // Stopped (the application quits): no further file; the one before is still named.
        if (threadShouldExit())
        {
            result = naming.wait() ? doneCancelled : copyFailed;
            return;
        }

        // The next recording is read from the card while this one is flushed.
        if (i + 1 < sources.size() && DeviceLayer::isOnRemovableDrive (*sources[i + 1]))
            FileTransfer::readAhead (*sources[i + 1]);

        if (const int failure = handle (*sources[i], naming); failure != running)
        {
            // The file before comes first: its failure is the one to report.
            result = naming.wait() ? failure : copyFailed;
            return;
        }
    }

    result = ! naming.wait() ? copyFailed : cancelFlag.load() ? doneCancelled : done;
}

int copyFilesToFolder (const OwnedArray<File>& sources, const File& destination)
{
    const bool fromRemovable = ! sources.isEmpty() && DeviceLayer::isOnRemovableDrive (*sources.getFirst());
    const auto text = LocalizeManager::getInstance()->getMessage (fromRemovable ? "Area/FolderCtl/CopyDialog/Message"
                                                                                : "Area/FolderCtl/MoveDialog/Message");
    ThreadCopyVid worker (sources, destination);
    worker.startThread();
    runProgressWindow (&worker, true, text, {}, {}, true);

    // The window refuses to close while the work runs: it ends early only when the application
    // quits, and then the copy under way stops too (a finished worker is not affected).
    worker.signalThreadShouldExit();
    worker.waitForThreadToExit (-1);

    if (worker.hasMovedFiles())
        ApplicationState::setCurrentFileName ({});

    return worker.getResult();
}
