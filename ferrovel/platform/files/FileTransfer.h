#pragma once

// platform/files: copying and moving single files the way the system's own tools do it (in-kernel
// copies, renames that never replace), for the workers that copy recordings between folders.

#include <JuceHeader.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/types.h>

namespace FileTransfer
{
/** Told the bytes copied so far after each chunk of a copy; false stops the copy there (it then
    fails and leaves nothing behind). Called on the copying thread. */
using ChunkProgress = std::function<bool (int64 copiedBytes)>;

/** Copies the regular file source to destination, which must not exist: an existing file is never
    replaced. The bytes go to a temporary name in the destination's folder (hidden, never a
    recording's extension) in large chunks, by the kernel where it can (copy_file_range, else
    sendfile, else read and write); the modification time is kept; the data is flushed to the disk
    and only then renamed to the destination. A copy that fails, is stopped or is killed never
    leaves anything under the destination's name; the first two remove their temporary, and a
    temporary left by a killed copy is removed by the next copy into that folder. Any thread; one
    call blocks until the whole file is copied. */
bool copyFileExclusive (const File& source, const File& destination, const ChunkProgress& progress = {});

/** A copy whose bytes all lie in its temporary beside the destination, neither flushed nor named
    yet (the first half of copyFileExclusive). The temporary stays locked while this object lives, so
    no other copy takes it for abandoned; destroying it unnamed removes the temporary. One thread
    at a time. */
class UnnamedCopy
{
public:
    ~UnnamedCopy();

    /** Keeps the source's times, flushes the bytes to the disk and only then renames the
        temporary to the destination, never replacing what lies there. True when the file now lies
        under the destination's name; otherwise the temporary is removed. Blocks; call it once. */
    bool name();

    const File& getDestination() const { return destination; }

private:
    friend std::unique_ptr<UnnamedCopy> copyToTemporary (const File&, const File&, const ChunkProgress&);
    UnnamedCopy (int descriptor, std::string temporaryPath, const File& destination, const struct timespec times[2], mode_t mode);

    int fd;
    std::string temporary;
    const File destination;
    struct timespec sourceTimes[2];
    mode_t sourceMode;
    bool named = false;

    JUCE_DECLARE_NON_COPYABLE (UnnamedCopy)
};

/** Copies the bytes of the regular file source into a new temporary beside destination (see
    copyFileExclusive); null, and nothing left behind, when that fails, is stopped, or something
    lies at destination already. */
std::unique_ptr<UnnamedCopy> copyToTemporary (const File& source, const File& destination, const ChunkProgress& progress = {});

/** The naming of an UnnamedCopy (its flush and rename) under way on a thread of its own, so that a
    worker copying several files copies the next one meanwhile. A default one, or one given no copy,
    has nothing under way and counts as done. wait() and the destructor block until the naming has
    ended. One owning thread. */
class BackgroundNaming
{
public:
    BackgroundNaming() = default;
    explicit BackgroundNaming (std::unique_ptr<UnnamedCopy> copy);
    BackgroundNaming (BackgroundNaming&& other) noexcept;
    /** Waits for this one's naming first. */
    BackgroundNaming& operator= (BackgroundNaming&& other);
    ~BackgroundNaming();

    /** Waits for the naming: true when the file lies under its name (or nothing was under way),
        false when it failed (its temporary is then gone). Asked again, gives the same answer. */
    bool wait();

    /** The destination of the naming under way; a default File when there is none. */
    File getDestination() const { return destination; }

private:
    std::future<bool> outcome;
    File destination;
    bool done = true;
    bool named = true;
};

/** Has the system start reading the file in the background, so that a copy of several files
    reads the next one while the current one is flushed to the disk (the disk then reads and writes
    at once, as it does for a copy left to the cache). Does nothing when the file cannot be opened.
    Any thread; does not wait for the reading. */
void readAhead (const File& file);

/** Whether the file's name is exactly that of the temporary of a copy (".fvcopy-", eight
    lower-case hexadecimal digits, ".part"), under way or ended part-way. The name alone. */
bool isCopyTemporary (const File& file);

/** The same for the temporary of a save (SaveTemporary, ".fvsave-"). */
bool isSaveTemporary (const File& file);

/** Whether the file is a regular file (not a link, FIFO or anything else) named as the temporary
    of a copy or save: a part-made file of this program, never one of the user's, and not to be
    counted with them. */
bool isTransferTemporary (const File& file);

/** Removes the temporaries of copies and saves directly in folder that ended part-way: regular
    files named exactly as this program names them, that no running copy or save (of this process
    or another) holds. Links, FIFOs, sockets, devices and folders under such names are left alone
    and never opened; nothing is read, and nothing waits on a name. Any thread. */
void removeAbandonedCopies (const File& folder);

/** The file a save writes before it takes the destination's name: hidden, beside the destination,
    with an extension no recording or sound file has (no tool takes it for media), created
    exclusively and locked while this object lives, so that the next save or copy into the folder
    tells it from the temporary of a save that was killed (which it removes; creating one removes
    those first). The writer may open the file again by its name (the lock stays). Destroyed before
    replaceDestination() succeeded, it removes the file. One thread at a time. */
class SaveTemporary
{
public:
    explicit SaveTemporary (const File& destination);
    ~SaveTemporary();

    /** False when the temporary could not be created (no folder, no permission). */
    bool isValid() const { return fd >= 0; }
    const File& getFile() const { return file; }
    int getDescriptor() const { return fd; }

    /** Renames the temporary over the destination (replacing a file there), so the destination
        only ever holds a whole file; the bytes are not waited for on the disk (see the source).
        False when that fails; the temporary is then removed and the destination untouched. Call
        it once. */
    bool replaceDestination();

private:
    int fd = -1;
    File file;
    const File destination;
    bool replaced = false;

    JUCE_DECLARE_NON_COPYABLE (SaveTemporary)
};

/** Puts the finished file in place of destination (replacing a file there) and removes it: a
    rename within one file system, else a copy through a SaveTemporary beside destination. The
    destination holds either what it held or the whole file. False when nothing changed. */
bool moveReplacing (const File& finished, const File& destination);

enum class MoveResult
{
    renamed,   // the name changed within one file system; no byte was copied
    copied,    // another file system: copied exclusively, then the source removed
    failed     // nothing changed (a copy that was made is removed again)
};

/** Moves source to destination without ever replacing what lies at destination: a rename that
    refuses an existing target, or across file systems an exclusive copy (as copyFileExclusive)
    followed by removing the source (when the source cannot be removed, the copy is removed again
    and the move fails). */
MoveResult moveFileNoReplace (const File& source, const File& destination);

/** Renames a file or folder within its file system, refusing when anything lies at destination
    (a change of letter case only is a rename like any other). False when nothing changed. */
bool renameWithoutReplacing (const File& source, const File& destination);
} // namespace FileTransfer
