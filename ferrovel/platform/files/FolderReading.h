#pragma once

// platform/files: reading a user's folders without following them anywhere on their own: one
// level of sub-folders at a time (here), what lies below a folder (FolderContents) and removing a
// folder with what it holds (FolderRemoval). None of them follows a link on its own way down, and
// none opens anything but a folder, so a FIFO, a socket or a device never blocks them.

#include <JuceHeader.h>

#include <map>
#include <sys/types.h>
#include <vector>

/** A real folder: its device and inode, the same whatever path or link leads to it. */
struct FolderId
{
    dev_t device = 0;
    ino_t inode = 0;

    /** The real folder that path leads to, links followed; false (and id left as it was) when it
        leads to none: missing, a dangling link, a file, a FIFO, a socket or a device. Looks the
        path up only; never opens it. Any thread. */
    static bool of (const File& path, FolderId& id);

    bool operator== (const FolderId& other) const { return device == other.device && inode == other.inode; }
    bool operator!= (const FolderId& other) const { return ! (*this == other); }
    bool operator< (const FolderId& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

/** The listings of one walk over folders, one level at a time: the walk asks for the sub-folders
    of each folder it visits and decides itself how deep it goes. Each real folder is listed at most
    once, however many paths and links lead to it: a later ask for the same real folder is answered
    from the first listing, under the path asked for. A walk that makes a new FolderReading reads
    the disk again. One thread at a time. */
class FolderReading
{
public:
    /** A sub-folder found: its path below the folder asked for (a link keeps its own name), and the
        real folder it leads to. */
    struct SubFolder
    {
        File file;
        FolderId id;
    };

    /** The sub-folders directly in folder: real folders and links that lead to folders (no files,
        FIFOs, sockets, devices or dangling links), hidden ones included, in the order the system
        lists them. Empty when folder is no folder or cannot be listed (no permission, gone). */
    std::vector<SubFolder> subFoldersOf (const File& folder);

    /** How many real folders this reading has listed from the disk. */
    int getFoldersListed() const { return (int) listings.size(); }

private:
    struct Entry
    {
        String name;
        FolderId id;
    };

    const std::vector<Entry>& listingOf (const File& folder);

    std::map<FolderId, std::vector<Entry>> listings;
};
