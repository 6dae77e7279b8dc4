#include "platform/files/LockTable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace LockTableTests
{
// Lines as the kernel writes them: the file is "major:minor:inode", the numbers of the device in
// hexadecimal. A process waiting for a lock ("->") does not hold it.
TEST (LockTable, ALockOfAnyKindOnTheSameDeviceAndInodeCountsAndAWaiterDoesNot)
{
    const auto device = makedev (0xfe, 0x01);
    const ino_t inode = 10953410;

    struct Case { const char* what; const char* table; bool locked; };
    const Case cases[] {
        { "an flock", "1: FLOCK  ADVISORY  WRITE 19050 fe:01:10953410 0 EOF\n", true },
        { "a read lock among others", "1: POSIX  ADVISORY  WRITE 7 08:01:12 0 EOF\n2: FLOCK  ADVISORY  READ  9 fe:01:10953410 0 EOF\n", true },
        { "an open-file lock", "3: OFDLCK ADVISORY  WRITE -1 fe:01:10953410 0 EOF\n", true },
        { "a waiter only", "1: -> FLOCK  ADVISORY  WRITE 19051 fe:01:10953410 0 EOF\n", false },
        { "another inode", "1: FLOCK  ADVISORY  WRITE 19050 fe:01:109534100 0 EOF\n", false },
        { "another device", "1: FLOCK  ADVISORY  WRITE 19050 fe:00:10953410 0 EOF\n", false },
        { "the numbers in decimal", "1: FLOCK  ADVISORY  WRITE 19050 254:01:10953410 0 EOF\n", false },
        { "an empty table", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.locked, LockTable::isLockedIn (c.table, device, inode));
    }
}

// The machine's own table shows a file while a descriptor holds it locked, and not once it is let go.
TEST (LockTable, TheMachinesTableShowsAFileWhileItIsLocked)
{
    const auto file = FerrovelTest::TestEnvironment::get().makeScratchFolder ("lock-table").getChildFile ("held");
    ASSERT_TRUE (file.replaceWithText (""));
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (descriptor, 0);
    struct stat info;
    ASSERT_EQ (0, ::fstat (descriptor, &info));

    EXPECT_EQ (std::optional<bool> (false), LockTable::isLocked (info.st_dev, info.st_ino));
    ASSERT_EQ (0, ::flock (descriptor, LOCK_EX));
    EXPECT_EQ (std::optional<bool> (true), LockTable::isLocked (info.st_dev, info.st_ino));
    ::close (descriptor);
    EXPECT_EQ (std::optional<bool> (false), LockTable::isLocked (info.st_dev, info.st_ino));
}
} // namespace LockTableTests
