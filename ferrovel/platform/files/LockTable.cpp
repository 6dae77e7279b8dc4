#include "platform/files/LockTable.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/sysmacros.h>

namespace
{
constexpr auto tablePath = "/proc/locks";

/** A line's file as the table writes it: major and minor device numbers in hexadecimal, then the
    inode in decimal ("fe:00:10953410"). */
String fileField (dev_t device, ino_t inode)
{
    return String::toHexString ((int) major (device)).paddedLeft ('0', 2) + ":"
           + String::toHexString ((int) minor (device)).paddedLeft ('0', 2) + ":" + String ((uint64) inode);
}

/** A line of the table: "<n>: FLOCK  ADVISORY  WRITE <pid> <file> <start> <end>", or with "->"
    after the number for a process that waits for that lock rather than holding it. */
bool holds (const String& line, const String& file)
{
    const auto fields = StringArray::fromTokens (line, " \t", "");
    return fields.size() > 5 && fields[1] != "->" && fields.contains (file);
}
} // namespace

bool LockTable::isLockedIn (const String& table, dev_t device, ino_t inode)
{
    const auto file = fileField (device, inode);

    for (const auto& line : StringArray::fromLines (table))
        if (holds (line, file))
            return true;

    return false;
}

std::optional<bool> LockTable::isLocked (dev_t device, ino_t inode)
{
    // Read as a stream: the kernel gives the table a size of 0.
    std::ifstream stream (tablePath);

    if (! stream)
        return {};

    const std::string text { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };

    if (stream.bad())
        return {};

    return isLockedIn (String::fromUTF8 (text.c_str()), device, inode);
}
