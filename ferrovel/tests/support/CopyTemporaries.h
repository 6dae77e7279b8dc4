#pragma once

// What copies leave in a folder while they run: their temporaries.

#include "platform/files/FileTransfer.h"

namespace FerrovelTest
{
/** The copy temporaries lying in the folder (not in its sub-folders). */
inline int countCopyTemporaries (const File& folder)
{
    int count = 0;
    for (const auto& f : folder.findChildFiles (File::findFiles, false, "*"))
        count += FileTransfer::isCopyTemporary (f) ? 1 : 0;
    return count;
}
} // namespace FerrovelTest
