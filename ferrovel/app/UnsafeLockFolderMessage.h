#pragma once

#include <JuceHeader.h>

/** The message of a start that finds no safe place for its single-instance lock (see
    UserInstanceLock): a message box titled "Ferrovel" that says so and names the folder, shown
    before any window. The caller then ends the start; running unlocked would let a second copy
    write the same settings. The toolkit's message loop must be running. */
namespace UnsafeLockFolderMessage
{
/** Shows the box and returns when the user has closed it. */
void show (const File& lockFolder);
} // namespace UnsafeLockFolderMessage
