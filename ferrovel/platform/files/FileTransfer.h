#pragma once

// platform/files: copying and moving single files the way the system's own tools do it (in-kernel
// copies, renames that never replace), for the workers that copy recordings between folders.

#include <JuceHeader.h>

namespace FileTransfer
{
/** Copies the regular file source to destination, which is created exclusively: when anything
    already lies there, nothing is written and the call fails. The bytes are copied by the kernel
    (copy_file_range), else in large blocks; the modification time is kept. On any failure the
    partly written destination is removed, so a failed copy leaves nothing behind. Any thread; one
    call blocks until the whole file is copied. */
bool copyFileExclusive (const File& source, const File& destination);

enum class MoveResult
{
    renamed,   // the name changed within one file system; no byte was copied
    copied,    // another file system: copied exclusively, then the source removed
    failed     // nothing changed (a copy that was made is removed again)
};

/** Moves source to destination without ever replacing what lies at destination: a rename that
    refuses an existing target, or across file systems an exclusive copy followed by removing the
    source (when the source cannot be removed, the copy is removed again and the move fails). */
MoveResult moveFileNoReplace (const File& source, const File& destination);

/** Renames a file or folder within its file system, refusing when anything lies at destination
    (a change of letter case only is a rename like any other). False when nothing changed. */
bool renameWithoutReplacing (const File& source, const File& destination);
} // namespace FileTransfer
