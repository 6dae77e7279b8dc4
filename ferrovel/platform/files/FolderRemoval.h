#pragma once

#include <JuceHeader.h>

/** Removes folder with everything below it, never following a link: a link, at folder's own path
    or anywhere below it, is removed itself and what it leads to is left as it is. FIFOs, sockets
    and devices are removed by name (never opened). Goes on past what cannot be removed and removes
    all it can. True when nothing is left at folder's path (also when nothing was there); false
    when something could not be removed (no permission, a folder in use as a mount point). Blocks
    for the length of the walk; any thread. */
bool removeFolderTree (const File& folder);
