#include "media/thumbnails/ThumCopyThread.h"

#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ErrorLog.h"
#include "platform/files/FileTransfer.h"

ThumCopyThread::ThumCopyThread (const OwnedArray<File>& sourceFiles, const OwnedArray<File>& destinationFiles)
    : Thread ("ThumCopyThread"), sources (sourceFiles), destinations (destinationFiles),
      copyFunction ([] (const File& s, const File& d, const FileTransfer::ChunkProgress& keepGoing)
                    { return FileTransfer::copyToTemporary (s, d, keepGoing); })
{
}

ThumCopyThread::~ThumCopyThread()
{
    stopThread (-1);
}

bool ThumCopyThread::copyWithoutReplacing (const File& source, const File& destination)
{
    if (source == destination)
        return source.existsAsFile();

    // The copy under way always completes (a stop waits for it); only a failure or a killed
    // process cuts it short, and then nothing is left under the destination's name.
    return FileTransfer::copyFileExclusive (source, destination);
}

void ThumCopyThread::reportFailure (int index)
{
    ++failed;
    writeErrorLog ("ThumCopyThread::run() : ERROR copy " + sources[index]->getFullPathName() + " -> "
                   + destinations[index]->getFullPathName());
}

void ThumCopyThread::run()
{
    const int count = jmin (sources.size(), destinations.size());
    FileTransfer::BackgroundNaming naming;   // the file before, flushed and named while this one is copied
    int namingIndex = -1;

    for (int i = 0; i < count && ! cancelRequested && ! stopped; ++i)
    {
        ++started;
        // The next file is read while this one is flushed.
        if (i + 1 < count)
            FileTransfer::readAhead (*sources[i + 1]);

        const File& source = *sources[i];
        const File& destination = *destinations[i];
        auto copy = source == destination ? nullptr
                                          : copyFunction (source, destination, [this] (int64) { return ! stopped.load(); });
        const bool copied = copy != nullptr || (source == destination && source.existsAsFile());

        if (! naming.wait())
            reportFailure (namingIndex);

        // A copy stopped because the application quits is no failure to report.
        if (! copied && ! stopped)
            reportFailure (i);

        naming = FileTransfer::BackgroundNaming (std::move (copy));
        namingIndex = i;
    }

    if (! naming.wait())
        reportFailure (namingIndex);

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
    // Once the window has closed the thread has finished, unless the application quits meanwhile:
    // then the copy under way stops too.
    if (MessageManager::getInstance()->hasStopMessageBeenSent())
        thread.stopNow();
    thread.stopThread (-1);

    const int failures = thread.getFailedCount();
    if (failures > 0)
        runModalDialog (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrCopy"), "", "Ferrovel", okBox, nullptr, false);
    return failures;
}
