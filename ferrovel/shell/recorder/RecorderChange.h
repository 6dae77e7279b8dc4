#pragma once

#include <JuceHeader.h>

/** What the folder tree is told after a rescan for the recorder: 0 remove the recorder entry,
    1 add the entry of the recorder now attached. Nothing when the recorder stayed the same. */
namespace RecorderChange
{
enum
{
    removeRecorderEntry = 0,
    addRecorderEntry = 1
};

Array<int> messagesFor (const File& previousDriveRoot, const File& currentDriveRoot);
} // namespace RecorderChange
