/*
 * Feeds text in the format of Linux's mountinfo to the parser and checks the entries, the lines it
 * drops, and the lookup of the mount that holds a path. The tables come from literal strings, so
 * the results do not depend on the machine's own mounts. Entries keep the order of their lines,
 * which the lookup needs when two mounts share a mount point.
 */
#include "platform/device/MountTable.h"

#include <gtest/gtest.h>

using DeviceLayer::MountTable;

TEST (MountTable, ParsesLinesAndUndoesEscapes)
{
    // The lines carry one, two and no optional fields before the lone dash, so type and source can
    // only be found from the dash. An escape is a backslash and three octal digits: \0401 is a
    // space followed by the digit 1.
    auto table = MountTable::parse (
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "95 22 8:17 / /media/user/REC\\0401 rw,nosuid shared:50 master:3 - vfat /dev/sdb1 rw,fmask=0022\n"
        "96 22 0:48 /sub /mnt/back\\134slash\\011tab rw - cifs //server/share rw\n"
        "97 22 0:49 / /run/x rw - tmpfs tmpfs rw\n");

    ASSERT_EQ (4u, table.getEntries().size());

    auto& recorder = table.getEntries()[1];
    EXPECT_EQ (95, recorder.mountId);
    EXPECT_EQ (String ("8:17"), recorder.majorMinor);
    EXPECT_EQ (String ("/media/user/REC 1"), recorder.mountPoint);
    EXPECT_EQ (String ("vfat"), recorder.fileSystemType);
    EXPECT_EQ (String ("/dev/sdb1"), recorder.source);

    auto& share = table.getEntries()[2];
    EXPECT_EQ (String ("/sub"), share.root);
    EXPECT_EQ (String ("/mnt/back\\slash\ttab"), share.mountPoint);
    EXPECT_EQ (String ("//server/share"), share.source);

    EXPECT_EQ (String ("tmpfs"), table.getEntries()[3].fileSystemType);
}

TEST (MountTable, SkipsMalformedLines)
{
    auto table = MountTable::parse (
        "\n"
        "garbage\n"
        "22 1 259:2 / / rw,relatime shared:1 ext4 /dev/root rw\n"     // no separator
        "x 1 8:1 / /a rw - vfat /dev/sda1 rw\n"                        // id not a number
        "23 1 8:x / /b rw - vfat /dev/sda1 rw\n"                       // device number broken
        "24 1 8:1 / relative rw - vfat /dev/sda1 rw\n"                 // mount point not absolute
        "25 1 8:1 / /c rw -\n"                                         // type and source missing
        "26 1 8:1 / /media/ok rw - vfat /dev/sda1 rw\n"
        "27 1 8:1 / /trailing\\04 rw - vfat /dev/sda1 rw\n");         // a cut escape stays as it is

    // Asserted, not just expected, because the lines below index into the entries.
    ASSERT_EQ (2u, table.getEntries().size());
    EXPECT_EQ (String ("/media/ok"), table.getEntries()[0].mountPoint);
    // With only two digits after the backslash the text is kept literally, and the line still
    // counts as valid.
    EXPECT_EQ (String ("/trailing\\04"), table.getEntries()[1].mountPoint);
}

TEST (MountTable, FindsTheMountHoldingAPath)
{
    auto table = MountTable::parse (
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:17 / /media/rec rw - vfat /dev/sdb1 rw\n"
        "3 1 8:33 / /media/rec rw - vfat /dev/sdc1 rw\n"     // mounted over the one before
        "4 1 0:40 / /media/record rw - tmpfs tmpfs rw\n");

    struct Case
    {
        const char* path;
        int expectedId;
    };

    // The deepest mount point wins, and only whole path components match: /media/record/x is not
    // inside /media/rec, and /media/re falls back to the root. Of the two mounts on /media/rec,
    // the later one is found.
    for (auto c : { Case { "/", 1 }, Case { "/home/user", 1 }, Case { "/media/rec", 3 },
                    Case { "/media/rec/DCIM/100_JEXA", 3 }, Case { "/media/record/x", 4 },
                    Case { "/media/re", 1 } })
    {
        auto* mount = table.findMountContaining (c.path);
        ASSERT_NE (nullptr, mount) << c.path;
        EXPECT_EQ (c.expectedId, mount->mountId) << c.path;
    }

    // Without an entry for the root, a path can lie outside every mount, and the result is null.
    EXPECT_EQ (nullptr, MountTable::parse ("2 1 8:17 / /media/rec rw - vfat /dev/sdb1 rw\n").findMountContaining ("/home"));
}
