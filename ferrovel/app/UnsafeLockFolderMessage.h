#pragma once

#include <JuceHeader.h>

/** The message of a start that can take no single-instance lock (see UserInstanceLock): a message
    box titled "Ferrovel" that says why and names the folder or file in the way, shown before any
    window. The caller then ends the start; running unlocked would let a second copy write the same
    settings. The toolkit's message loop must be running. */
namespace UnsafeLockFolderMessage
{
/** The lock folder is not the user's alone or cannot be made. Returns when the user has closed the box. */
void show (const File& lockFolder);

/** No lock file could be put in place of what stands at its name in the (safe) lock folder, the file
    system refuses to lock it, or another start stopped while it checked that file kept this one
    waiting too long. Returns when the user has closed the box. */
void showLockFile (const File& lockFile);
} // namespace UnsafeLockFolderMessage
