#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>

#include "platform/files/FileTransfer.h"
#include "shell/dialogs/FVProgressWindowListener.h"

/** Copies the thumbnail page's selected files to their destinations on its own thread while the
    progress window watches it (the window's listener). Destination i belongs to source i; both
    arrays are the caller's and must outlive the thread. A copy never replaces an existing file
    (a destination equal to its source counts as copied, untouched) and leaves nothing behind when
    it fails; each failure is written to the error log with both paths and counted. A file's flush
    and rename run while the next file is copied; a file is named only once its bytes are on the
    disk, and its failure is counted before the next file's.

    Threads: run on the thread; the listener calls on the message thread. Counters and flags are
    atomic. cancel only asks: the run stops before the next file and the window waits for
    isFinished. stopNow (the application quits while the window is up) stops the copy under way
    too, removing its temporary, starts no other and counts it as no failure. Stop the thread
    (stopThread (-1), which waits for the copy under way) before deleting it. */
class ThumCopyThread : public Thread,
                       public FVProgressWindowListener
{
public:
    ThumCopyThread (const OwnedArray<File>& sources, const OwnedArray<File>& destinations);
    ~ThumCopyThread() override;

    void run() override;

    /** 0.005 outside a copy; during copy k, as if a million bytes were copied per tick of the
        window, measured against that file: (1 / its size) x 1,000,000 / number of files. An empty
        file fills the bar at once (1). */
    float getProgressStep() override;
    /** Copies begun / number of files (1 when there are none). */
    float getProgress() override;
    void cancel() override;
    /** Stops within the file under way (its temporary removed); no further file. Any thread. */
    void stopNow() { stopped = true; }
    bool isFinished() override { return finished; }
    void start() override {}

    int getStartedCount() const { return started; }
    int getFailedCount() const { return failed; }

    /** Copies one file's bytes into its temporary (FileTransfer::copyToTemporary), going on while
        keepGoing says so; null when that failed or was stopped. The thread names each file on a
        second thread while it copies the next. */
    using CopyFunction = std::function<std::unique_ptr<FileTransfer::UnnamedCopy> (const File& source, const File& destination,
                                                                                   const FileTransfer::ChunkProgress& keepGoing)>;
    /** Replaces the copy of one file (tests; set before the thread starts). */
    void setCopyFunction (CopyFunction function) { copyFunction = std::move (function); }

    /** The copy the thread makes (FileTransfer::copyFileExclusive): written under a temporary name
        and renamed into place once complete, never replacing an existing file; a failed or killed
        copy leaves nothing under the destination's name. */
    static bool copyWithoutReplacing (const File& source, const File& destination);

    /** The page's Copy after the destinations are chosen: starts the thread, shows the progress
        window (Cancel hidden for one file, lingering), stops the thread when the window has closed,
        and shows "Other/Dialog/ErrCopy" when a copy failed. Returns the number of failed copies. */
    static int runCopy (const OwnedArray<File>& sources, const OwnedArray<File>& destinations);

private:
    /** Counts and logs the failed copy of file index. */
    void reportFailure (int index);

    const OwnedArray<File>& sources;
    const OwnedArray<File>& destinations;
    std::atomic<int> started { 0 };
    std::atomic<int> failed { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> stopped { false };
    CopyFunction copyFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumCopyThread)
};
