/*
 * Compares two drive roots by path, an empty path meaning no recorder, and puts the removal before
 * the addition: going from "/media/a" to "/media/b" gives 0, then 1.
 */
#include "shell/recorder/RecorderChange.h"

namespace RecorderChange
{
Array<int> messagesFor (const File& previousDriveRoot, const File& currentDriveRoot)
{
    const auto& previous = previousDriveRoot.getFullPathName();
    const auto& current = currentDriveRoot.getFullPathName();

    if (previous == current)
        return {};

    Array<int> messages;

    if (previous.isNotEmpty())
        messages.add (removeRecorderEntry);

    if (current.isNotEmpty())
        messages.add (addRecorderEntry);

    return messages;
}
} // namespace RecorderChange
