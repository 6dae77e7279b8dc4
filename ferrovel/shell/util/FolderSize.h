#pragma once

#include <JuceHeader.h>

#include <functional>

/** The sum of the sizes of all files below folder, at any depth, hidden files included; 0 when
    folder is not a folder. Linked folders are followed, but each real folder is counted once, so
    link cycles end. A file for which leaveOut (when given) is true is not counted. */
int64 getFolderTotalSize (const File& folder, const std::function<bool (const File&)>& leaveOut = {});
