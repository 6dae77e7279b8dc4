#include "shell/util/FolderSize.h"
#include "platform/files/Folders.h"

#include <filesystem>
#include <set>

namespace
{
namespace fs = std::filesystem;

using LeaveOut = std::function<bool (const File&)>;

int64 sizeBelow (const fs::path& folder, std::set<fs::path>& visited, const LeaveOut& leaveOut)
{
    std::error_code error;
    const auto real = fs::canonical (folder, error);

    if (error || ! visited.insert (real).second)
        return 0;

    int64 total = 0;

    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        std::error_code entryError;
        const auto status = it->status (entryError);

        if (entryError)
            continue;

        if (fs::is_directory (status))
            total += sizeBelow (it->path(), visited, leaveOut);
        else if (fs::is_regular_file (status))
        {
            if (leaveOut && leaveOut (File (String::fromUTF8 (it->path().c_str()))))
                continue;

            const auto size = it->file_size (entryError);

            if (! entryError)
                total += (int64) size;
        }
    }

    return total;
}
} // namespace

int64 getFolderTotalSize (const File& folder, const LeaveOut& leaveOut)
{
    if (! Folders::isFolder (folder))
        return 0;

    std::set<fs::path> visited;
    return sizeBelow (fs::path (folder.getFullPathName().toStdString()), visited, leaveOut);
}
