#pragma once

#include <JuceHeader.h>

#include <functional>

/** What lies below a folder at any depth, hidden entries included, as a property box counts it.

    The walk goes down the folder's own real folders only and enters each real folder once. A link
    is one entry of the kind it leads to (a folder, or a file when it leads to anything else or
    nowhere) and adds no bytes: what it leads to is not walked, so a link to "/", to "/proc" or
    back up the tree costs one look. FIFOs, sockets and devices count as files of no bytes; only
    regular files add their size. A folder that cannot be read (no permission) counts but adds
    nothing below it.

    The walk starts only where the folder itself really lies inside within (when within is given):
    a folder reached through a link that leads out of that tree (the media folder's, say) is not
    walked at all, and reads as empty. Blocks for as long as the walk of that real tree takes; any
    thread. */
struct FolderContents
{
    int files = 0;
    int folders = 0;
    int64 bytes = 0;

    /** Files for which leaveOut (when given) is true count neither as files nor in the bytes. */
    static FolderContents below (const File& folder, const File& within = {},
                                 const std::function<bool (const File&)>& leaveOut = {});

    /** Whether the real path of folder (every link resolved) is that of within or lies below it. */
    static bool liesInside (const File& folder, const File& within);
};
