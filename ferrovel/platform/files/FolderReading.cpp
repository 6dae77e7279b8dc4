/*
 * Answers which sub-folders a folder has from a cache keyed by device and inode. subFoldersOf()
 * takes names and ids from listingOf() and joins the names to the path it was given, so two paths
 * to one real folder share a listing. A folder that cannot be opened is not cached and is tried
 * again at the next ask.
 */
#include "platform/files/FolderReading.h"
#include "platform/files/FolderEntries.h"

#include <sys/stat.h>

bool FolderId::of (const File& path, FolderId& id)
{
    struct stat info;

    if (path.getFullPathName().isEmpty() || ::stat (path.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    id = { info.st_dev, info.st_ino };
    return true;
}

const std::vector<FolderReading::Entry>& FolderReading::listingOf (const File& folder)
{
    static const std::vector<Entry> none;
    FolderId id;

    if (! FolderId::of (folder, id))
        return none;

    if (const auto known = listings.find (id); known != listings.end())
        return known->second;

    FolderEntries entries (folder);

    if (! entries.isOpen())
        return none;

    // The folder may have been replaced between the look and the opening: what was opened counts.
    if (const auto known = listings.find (entries.getFolderId()); known != listings.end())
        return known->second;

    // Creates the listing even if no sub-folder follows, so an empty result is cached too.
    auto& listing = listings[entries.getFolderId()];

    while (entries.next())
        if (entries.leadsToFolder())
            listing.push_back ({ entries.getName(), entries.getLeadsToId() });

    return listing;
}

std::vector<FolderReading::SubFolder> FolderReading::subFoldersOf (const File& folder)
{
    std::vector<SubFolder> found;

    for (const auto& entry : listingOf (folder))
        found.push_back ({ FolderEntries::childOf (folder, entry.name), entry.id });

    return found;
}
