#pragma once

#include <JuceHeader.h>

#include <optional>
#include <vector>

namespace DeviceLayer
{
/** One line of the kernel's mount table ("/proc/self/mountinfo"), with its escapes undone. Paths are
    the system's own (not below the root prefix). */
struct MountEntry
{
    int mountId = 0;
    String majorMinor;     // "8:17"
    String root;           // the mounted folder of the file system
    String mountPoint;     // "/media/user/REC 1"
    String fileSystemType; // "vfat", "tmpfs", "fuse.sshfs"
    String source;         // "/dev/sdb1", "server:/export", "tmpfs"
};

/** The mount table: the entries in the kernel's order (later entries lie on top of earlier ones). */
class MountTable
{
public:
    /** Reads the mount table below the root prefix; empty when it cannot be read. */
    static MountTable read();

    /** Parses mount table text. Malformed lines are skipped. */
    static MountTable parse (const String& text);

    const std::vector<MountEntry>& getEntries() const { return entries; }

    /** The mount that holds the system path: the longest mount point that is the path or one of its
        parents, the topmost one when several are mounted on the same point. Null when none. */
    const MountEntry* findMountContaining (const String& systemPath) const;

    /** Reads the table and gives the mount that holds the system path; none when the table cannot
        be read or no mount holds it. */
    static std::optional<MountEntry> findCurrentMount (const String& systemPath);

    /** Undoes the octal escapes ("\040" for a blank) that the kernel writes into paths. */
    static String unescape (const String& field);

private:
    std::vector<MountEntry> entries;
};
} // namespace DeviceLayer
