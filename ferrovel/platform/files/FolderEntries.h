#pragma once

#include "platform/files/FolderReading.h"

#include <dirent.h>
#include <sys/stat.h>

/** The entries directly in one folder, read from the folder opened once (so that every entry
    is looked at in the folder that was listed, even if its path changes meanwhile). The folder is
    opened as a folder only, without waiting: a FIFO, socket or device at its path is never opened.
    "." and ".." are left out. The walks of FolderReading, FolderContents and FolderRemoval share it.
    One thread; the folder stays open while the object lives. */
class FolderEntries
{
public:
    /** Opens folder; a link at folder's own path is followed only when followLink is true
        (otherwise the entries stay closed). */
    explicit FolderEntries (const File& folder, bool followLink = true);
    ~FolderEntries();

    /** False when folder is no folder or cannot be read (no permission, gone). */
    bool isOpen() const { return stream != nullptr; }
    /** The real folder that was opened. */
    FolderId getFolderId() const { return folderId; }

    /** Steps to the next entry; false at the end (or when the listing fails part-way). */
    bool next();

    /** The current entry's name (from its bytes as UTF-8). */
    String getName() const;

    /** The current entry's status, the entry itself (a link is a link); false when it is gone. */
    bool statusOfEntry (struct stat& status) const;

    /** Whether the current entry is a folder or a link that leads to one; the real folder it
        leads to is then getLeadsToId(). Looks the entry up; opens nothing. */
    bool leadsToFolder();
    FolderId getLeadsToId() const { return leadsTo; }

    /** The path of the entry named name in folder, as the toolkit's own listings make it (the name
        taken as it is, even one that starts with "~"). */
    static File childOf (const File& folder, const String& name);

private:
    DIR* stream = nullptr;
    FolderId folderId;
    struct dirent* entry = nullptr;
    FolderId leadsTo;

    JUCE_DECLARE_NON_COPYABLE (FolderEntries)
};
