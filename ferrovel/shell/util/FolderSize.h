#pragma once

#include <JuceHeader.h>

#include <functional>

/** The sum of the sizes of all files below folder, at any depth, hidden files included; 0 when
    folder is not a folder. The walk goes down folder's own real folders, each once, and follows no
    link below folder (a link adds no bytes; see FolderContents). A file for which leaveOut (when
    given) is true is not counted. */
int64 getFolderTotalSize (const File& folder, const std::function<bool (const File&)>& leaveOut = {});
