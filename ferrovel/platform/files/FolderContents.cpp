#include "platform/files/FolderContents.h"
#include "platform/files/FolderEntries.h"

#include <climits>
#include <cstdlib>
#include <set>

namespace
{
String realPathOf (const File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? String::fromUTF8 (resolved) : String();
}

/** Counts one entry of a folder being walked; a real folder not entered yet is handed to enter. */
void countEntry (FolderEntries& entries, const File& folder, FolderContents& contents,
                 const std::function<bool (const File&)>& leaveOut, const std::function<void (const File&)>& enter)
{
    struct stat status;

    if (! entries.statusOfEntry (status))
        return;   // gone meanwhile

    if (S_ISLNK (status.st_mode))
    {
        ++(entries.leadsToFolder() ? contents.folders : contents.files);
        return;
    }

    const auto file = FolderEntries::childOf (folder, entries.getName());

    if (S_ISDIR (status.st_mode))
    {
        ++contents.folders;
        enter (file);
        return;
    }

    if (S_ISREG (status.st_mode) && leaveOut && leaveOut (file))
        return;

    ++contents.files;

    if (S_ISREG (status.st_mode))
        contents.bytes += (int64) status.st_size;
}
} // namespace

bool FolderContents::liesInside (const File& folder, const File& within)
{
    const auto real = realPathOf (folder), top = realPathOf (within);

    if (real.isEmpty() || top.isEmpty())
        return false;

    return real == top || real.startsWith (top.endsWithChar ('/') ? top : top + "/");
}

FolderContents FolderContents::below (const File& folder, const File& within, const std::function<bool (const File&)>& leaveOut)
{
    FolderContents contents;

    if (within != File() && ! liesInside (folder, within))
        return contents;

    // Folders still to walk, and the real folders met so far (a folder mounted twice is walked once).
    // Below the first, a folder that became a link since it was looked at is not followed.
    Array<File> pending { folder };
    std::set<FolderId> entered;

    for (bool first = true; ! pending.isEmpty(); first = false)
    {
        const auto current = pending.removeAndReturn (pending.size() - 1);
        FolderEntries entries (current, first);

        if (! entries.isOpen() || ! entered.insert (entries.getFolderId()).second)
            continue;

        while (entries.next())
            countEntry (entries, current, contents, leaveOut, [&pending] (const File& sub) { pending.add (sub); });
    }

    return contents;
}
