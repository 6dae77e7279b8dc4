/*
 * Leaves the walk to FolderContents::below and returns just its byte total.
 */
#include "shell/util/FolderSize.h"
#include "platform/files/FolderContents.h"

int64 getFolderTotalSize (const File& folder, const std::function<bool (const File&)>& leaveOut)
{
    return FolderContents::below (folder, {}, leaveOut).bytes;
}
