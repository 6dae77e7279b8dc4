#pragma once

#include "platform/files/FileTransfer.h"
#include "shell/dialogs/FVProgressWindowListener.h"

#include <JuceHeader.h>

#include <atomic>

/** The worker behind a thumbnail drop on a folder: copies the recordings that lie on a removable
    drive (the recorder) into the destination folder and moves all others there, in list order,
    stopping at the first file that fails. A copy's flush and rename run while the next file is
    copied; a file is named only once its bytes are on the disk and the file before it made it. Never replaces a file: every destination gets a free
    "~(n)" name and is created exclusively; a move renames without replacing. The result code:
        0 still running, 1 all done, 2 all done with the cancel flag set,
        3 a copy failed, a source lies in the destination folder already, or the destination is on
          a removable drive, 4 no destination name, 5 a move failed, 6 a source does not exist.
    The progress window polls it from the message thread while it runs; progress, result and flags
    are atomic. The sources are the caller's and must stay unchanged until the worker has ended.
    Asked to stop (signalThreadShouldExit: the application quits meanwhile), the worker stops within
    the file under way, whose temporary is removed, handles no further file and ends with 2. The
    destructor waits for the worker to end. */
class ThreadCopyVid : public Thread,
                      public FVProgressWindowListener
{
public:
    ThreadCopyVid (const OwnedArray<File>& sources, const File& destinationFolder);
    ~ThreadCopyVid() override;

    void run() override;

    float getProgress() override;
    /** Sets the cancel flag and returns; the files are handled all the same (the result says 2). */
    void cancel() override;
    bool isFinished() override;

    int getResult() const { return result.load(); }

    /** Copies one file's bytes into its temporary (FileTransfer::copyToTemporary), going on while
        keepGoing says so; null when that failed or was stopped. */
    using CopyFunction = std::function<std::unique_ptr<FileTransfer::UnnamedCopy> (const File& source, const File& destination,
                                                                                   const FileTransfer::ChunkProgress& keepGoing)>;
    /** Replaces the copy of one file (tests; set before the worker starts). */
    void setCopyFunction (CopyFunction function) { copyFunction = std::move (function); }
    /** Whether at least one file was moved (the caller then clears the current file name). */
    bool hasMovedFiles() const { return movedFiles.load(); }

private:
    /** Handles one source; its failure code, or 0. A copy is left naming in naming (the flush and
        rename of the copy before it are waited for first); a move waits for it before it renames. */
    int handle (const File& source, FileTransfer::BackgroundNaming& naming);

    const OwnedArray<File>& sources;
    const File destination;
    std::atomic<float> progress { 0.0f };
    std::atomic<int> result { 0 };
    std::atomic<bool> cancelFlag { false };
    std::atomic<bool> movedFiles { false };
    CopyFunction copyFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadCopyVid)
};

/** Copies or moves the files into destination under the progress window (no Cancel button; the
    window shows the full bar a moment after the end) and returns the worker's result code. When the
    application is asked to quit meanwhile, the window closes at once and the worker is stopped
    (result 2, which shows no box). After a
    move the current file name is cleared, on the message thread, once the worker has ended. The
    progress text says copying when the first source lies on a removable drive, else moving. Message
    thread. */
int copyFilesToFolder (const OwnedArray<File>& sources, const File& destination);
