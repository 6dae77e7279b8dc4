/*
 * Checks the small rules around thumbnails: which cache folder mirrors a media folder, which names
 * may become cache files, how a time is written, which menu items a selection enables and when an
 * upload is refused. Most tests feed a table of cases to a plain function. The recorder test
 * instead builds a fake device tree and goes through a shared drive instance, which is deleted
 * before the tree is scanned and again afterwards.
 */
#include "shell/settings/ThumbnailCacheFolder.h"
#include "media/thumbnails/ThumbnailMenuRules.h"
#include "media/thumbnails/ThumbnailTimeText.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

TEST (ThumbnailCacheFolder, MapsMediaFoldersTheDesktopAndOutsiders)
{
    const File media (getMediaFolderPath());
    const File cacheMedia (getThumbnailMediaFolderPath());
    const auto desktop = File::getSpecialLocation (File::userDesktopDirectory);

    EXPECT_EQ (cacheMedia, thumbnailCacheFolderFor (media));
    EXPECT_EQ (cacheMedia.getChildFile ("X"), thumbnailCacheFolderFor (media.getChildFile ("X")));
    // The desktop is not mirrored below the media cache: it gets a folder of its own name directly
    // in the thumbnail folder.
    EXPECT_EQ (File (getThumbnailFolderPath()).getChildFile (desktop.getFileName()), thumbnailCacheFolderFor (desktop));

    EXPECT_TRUE (isUsableThumbnailCacheFolder (thumbnailCacheFolderFor (media.getChildFile ("X"))));
    // A folder beside the media folder would mirror outside the cache: it gets none.
    EXPECT_FALSE (isUsableThumbnailCacheFolder (thumbnailCacheFolderFor (File ("/"))));
    EXPECT_FALSE (isUsableThumbnailCacheFolder (thumbnailCacheFolderFor (media.getParentDirectory().getParentDirectory())));
}

TEST (ThumbnailCacheFolder, RecorderMovieFoldersGoBelowRecorder)
{
    FerrovelTest::FakeDeviceTree tree ("thumbnail-recorder");
    const auto usb = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3");
    const auto scsi = usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0";
    tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
    tree.addDisk ({ "sdx", scsi, "JEXA    ", "R7VX            ", "0100", "1", "8:81", "15523840" });
    // The number 8:81 stands on both the disk and its mount line and ties the two together. A
    // mount table writes a space as \040, so the path used below has a plain space.
    tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC\\040X", "vfat", "/dev/sdx1") });
    const File root = tree.file ("/media/user/REC X");
    root.getChildFile ("DCIM/100_JEXA").createDirectory();
    TargetDriveAcquire::deleteInstance();   // scan the fake tree afresh

    ASSERT_TRUE (TargetDriveAcquire::getInstance()->isConnected());
    // Only the last part of the path is kept: DCIM drops out and 100_JEXA stands directly below
    // the recorder folder.
    EXPECT_EQ (File (getThumbnailRecorderFolderPath()).getChildFile ("100_JEXA"),
               thumbnailCacheFolderFor (root.getChildFile ("DCIM/100_JEXA")));
    TargetDriveAcquire::deleteInstance();
}

TEST (ThumbnailCacheFolder, OnlyPlainNamesAreCacheFileNames)
{
    // Dots are refused only when they are the whole name, so "..x.mov" passes while ".." does not.
    // A slash of either kind makes a name unfit, as it could lead to another folder.
    const struct { const char* name; bool plain; } cases[] = {
        { "A.MOV", true }, { "a b.mp3", true }, { "..x.mov", true },
        { "", false }, { ".", false }, { "..", false }, { "../x.mov", false }, { "a/b.mov", false }, { "a\\b.mov", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.plain, isPlainCacheFileName (c.name)) << c.name;
}

TEST (ThumbnailTimeText, TwelveHourClockWithEnglishMonths)
{
    // Months count from zero, so 0 is January and 11 December. Hours 0 and 12 both read 12, as am
    // and pm, and 13 becomes 1; minutes and seconds keep two digits.
    const struct { int year, month, day, hour, minute, second; const char* text; } cases[] = {
        { 2014, 0, 4, 13, 2, 3, "4 Jan 2014 1:02:03 pm" },
        { 2014, 11, 31, 0, 0, 9, "31 Dec 2014 12:00:09 am" },
        { 2020, 5, 15, 12, 30, 0, "15 Jun 2020 12:30:00 pm" },
        { 1999, 8, 1, 11, 59, 59, "1 Sep 1999 11:59:59 am" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (String (c.text), formatThumbnailTimeText (Time (c.year, c.month, c.day, c.hour, c.minute, c.second, 0, true)));
}

TEST (ThumbnailMenuRules, EnabledItemsBySelection)
{
    using I = ThumbnailMenuItem;
    // The mixed-case extensions show that case does not count; sounds lose only the upload item.
    // With several files selected, or one without a picture, just copy and delete remain.
    const File movie ("/m/A.MOV"), sound ("/m/b.Mp3"), wav ("/m/c.WAV");
    // edit, effect, upload, copy, delete, property
    const struct { int selected; bool noPicture; File file; bool expected[6]; } cases[] = {
        { 0, false, File(), { false, false, false, false, false, false } },
        { 1, false, movie, { true, true, true, true, true, true } },
        { 1, false, sound, { true, true, false, true, true, true } },
        { 1, false, wav, { true, true, false, true, true, true } },
        { 1, true, movie, { false, false, false, true, true, false } },
        { 3, false, File(), { false, false, false, true, true, false } },
    };
    const I items[] = { I::edit, I::effect, I::upload, I::copy, I::remove, I::property };
    for (const auto& c : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (c.expected[i], isThumbnailMenuItemEnabled (items[i], c.selected, c.noPicture, c.file))
                << c.selected << " " << c.file.getFileName() << " item " << (i + 1);
}

TEST (ThumbnailMenuRules, UploadLimitsAtTheirEdges)
{
    const int64 size = 2000000000;
    EXPECT_EQ (UploadLimitResult::allowed, checkUploadLimits (900.0, size, 900, size));
    // The length may run over by a little: 900.009 passes and 900.02 does not. The size has no
    // such slack, and one more than the limit is refused.
    EXPECT_EQ (UploadLimitResult::allowed, checkUploadLimits (900.009, size, 900, size));
    EXPECT_EQ (UploadLimitResult::tooLong, checkUploadLimits (900.02, size, 900, size));
    EXPECT_EQ (UploadLimitResult::tooBig, checkUploadLimits (900.0, size + 1, 900, size));
    // Both limits are exceeded here, and the length is the one reported.
    EXPECT_EQ (UploadLimitResult::tooLong, checkUploadLimits (1000.0, size + 1, 900, size));
}
