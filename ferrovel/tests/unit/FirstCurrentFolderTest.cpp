/*
 * Checks which folder becomes the current one at first start, and which folders of a recorder
 * count as movie folders. Small trees are built in scratch folders and handed to the search and
 * choice functions; the list of movie folders found by the one is the input of the other.
 */
#include "support/TestEnvironment.h"
#include "shell/settings/FirstCurrentFolder.h"
#include "shell/recorder/RecorderMovieFolders.h"

#include <gtest/gtest.h>

namespace
{
File makeTree (const String& name, const StringArray& folders, const StringArray& files = {})
{
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder (name);
    for (auto& folder : folders)
        root.getChildFile (folder).createDirectory();
    for (auto& file : files)
        root.getChildFile (file).create();
    return root;
}

TEST (FirstCurrentFolder, EmptyMediaFolderIsCurrentItself)
{
    auto media = makeTree ("media-empty", {}, { "clip.mov" });
    EXPECT_EQ (media, chooseFirstCurrentFolder ({}, media));
}

// Ignoring case, "alps" comes before "Birthday"; a plain byte comparison would put the capital B
// first and choose the wrong folder.
TEST (FirstCurrentFolder, FirstMediaSubFolderByNameIgnoringCase)
{
    auto media = makeTree ("media-sorted", { "trips", "Birthday", "alps" });
    EXPECT_EQ (media.getChildFile ("alps"), chooseFirstCurrentFolder ({}, media));
}

TEST (FirstCurrentFolder, RecorderMovieFolderComesFirst)
{
    auto media = makeTree ("media-with-recorder", { "alps" });
    // The folders are created with 101 before 100, so the expected result depends on sorting and
    // not on the order of creation.
    auto recorder = makeTree ("recorder-root", { "DCIM/101_JEXA", "DCIM/100_JEXA" });

    OwnedArray<File> movieFolders;
    ASSERT_EQ (2, findRecorderMovieFoldersIn (recorder.getChildFile ("DCIM"), movieFolders));
    EXPECT_EQ (recorder.getChildFile ("DCIM/100_JEXA"), chooseFirstCurrentFolder (movieFolders, media));
}

TEST (RecorderMovieFolders, OnlyNumberedJexaFoldersFrom100)
{
    // 099 lies below 100, 1A0 is not a number, and 100_OTHR and MISC lack the ending. 103_JEXA
    // would fit by name but is a file, so two folders remain, in ascending order.
    auto dcim = makeTree ("dcim", { "102_JEXA", "099_JEXA", "1A0_JEXA", "100_JEXA", "100_OTHR", "MISC" },
                          { "103_JEXA" });

    OwnedArray<File> folders;
    ASSERT_EQ (2, findRecorderMovieFoldersIn (dcim, folders));
    EXPECT_EQ (dcim.getChildFile ("100_JEXA"), *folders[0]);
    EXPECT_EQ (dcim.getChildFile ("102_JEXA"), *folders[1]);
}

TEST (RecorderMovieFolders, NoRecorderNoFolders)
{
    OwnedArray<File> folders;
    // The list starts with a stale entry to show that a search without result empties it instead
    // of leaving old folders in place.
    folders.add (new File ("/left/over"));
    EXPECT_EQ (0, findRecorderMovieFolders (folders));
    EXPECT_TRUE (folders.isEmpty());
}
} // namespace
