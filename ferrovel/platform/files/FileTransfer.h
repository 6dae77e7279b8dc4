#pragma once

// platform/files: copying and moving single files the way the system's own tools do it (in-kernel
// copies, renames that never replace), for the workers that copy recordings between folders.

#include <JuceHeader.h>

#include <functional>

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

/** Has the system start reading the file in the background, so that a copy of several files
    reads the next one while the current one is flushed to the disk (the disk then reads and writes
    at once, as it does for a copy left to the cache). Does nothing when the file cannot be opened.
    Any thread; does not wait for the reading. */
void readAhead (const File& file);

/** Whether the file is the temporary of a copy under way or of one that ended part-way. */
bool isCopyTemporary (const File& file);

/** Removes the temporaries of copies into folder that ended part-way (no running copy holds them). */
void removeAbandonedCopies (const File& folder);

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
