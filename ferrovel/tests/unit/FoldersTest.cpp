#include "support/TestEnvironment.h"
#include "support/UnixSocketFile.h"
#include "media/folders/FolderPropertyDialog.h"
#include "platform/files/Folders.h"
#include "shell/recorder/RecorderMovieFolders.h"
#include "shell/settings/FirstCurrentFolder.h"
#include "shell/widgets/FolderModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using FerrovelTest::makeSocket;

/** One entry of each kind in a folder; the kinds' names sort so that the odd ones come first. */
struct Kind { const char* name; bool isFolder; };
const Kind kinds[] { { "a-socket", false }, { "b-fifo", false }, { "c-file", false }, { "d-dangling-link", false },
                     { "e-link-to-file", false }, { "f-folder", true }, { "g-link-to-folder", true } };

File makeOneOfEachKind (const String& name)
{
    const auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder (name);
    const auto elsewhere = FerrovelTest::TestEnvironment::get().makeScratchFolder (name + "-elsewhere");
    const auto at = [&] (const char* entry) { return root.getChildFile (entry); };

    EXPECT_TRUE (makeSocket (at ("a-socket")));
    EXPECT_EQ (0, ::mkfifo (at ("b-fifo").getFullPathName().toRawUTF8(), 0600));
    EXPECT_TRUE (at ("c-file").replaceWithText ("a file"));
    EXPECT_TRUE (elsewhere.getChildFile ("missing").createSymbolicLink (at ("d-dangling-link"), true));
    EXPECT_TRUE (at ("c-file").createSymbolicLink (at ("e-link-to-file"), true));
    EXPECT_TRUE (at ("f-folder").createDirectory());
    EXPECT_TRUE (elsewhere.getChildFile ("target").createDirectory());
    EXPECT_TRUE (elsewhere.getChildFile ("target").createSymbolicLink (at ("g-link-to-folder"), true));
    return root;
}

StringArray folderNames (const XmlElement& parent)
{
    StringArray names;
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement())
            names.add (child->getTagName());
    return names;
}

TEST (Folders, OnlyFoldersAndLinksToThemAreFolders)
{
    const auto root = makeOneOfEachKind ("folder-kinds");

    for (const auto& kind : kinds)
        EXPECT_EQ (kind.isFolder, Folders::isFolder (root.getChildFile (kind.name))) << kind.name;

    EXPECT_FALSE (Folders::isFolder (File()));
    EXPECT_TRUE (Folders::findSubFolders (root.getChildFile ("a-socket")).isEmpty());

    StringArray found;
    for (const auto& f : Folders::findSubFolders (root))
        found.add (f.getFileName());
    found.sort (false);
    EXPECT_EQ (StringArray ({ "f-folder", "g-link-to-folder" }), found);
}

// The tree of the media folder, and the copy and move targets' dialog built on the same model, list
// the folders and the link to a folder only.
TEST (Folders, TheFolderTreeListsOnlyFolders)
{
    const auto media = makeOneOfEachKind ("tree-kinds");

    XmlElement pc ("PC");
    addFolderElements (&pc, media, false);
    EXPECT_EQ (StringArray ({ "f-folder", "g-link-to-folder" }), folderNames (pc));
}

// A first start does not open a socket that sorts before every folder (an empty grid): the first
// real folder is current; with no folder at all, the media folder itself.
TEST (Folders, TheFirstCurrentFolderIsAFolder)
{
    const auto media = makeOneOfEachKind ("first-current-kinds");
    EXPECT_EQ (media.getChildFile ("f-folder"), chooseFirstCurrentFolder ({}, media));

    ASSERT_TRUE (media.getChildFile ("f-folder").deleteRecursively());
    ASSERT_TRUE (media.getChildFile ("g-link-to-folder").deleteFile());
    EXPECT_EQ (media, chooseFirstCurrentFolder ({}, media));
}

// A socket or FIFO named like a recording session is no session folder of the recorder, and the
// property box of a folder does not count them as folders.
TEST (Folders, RecorderSessionsAndFolderPropertiesCountOnlyFolders)
{
    const auto dcim = FerrovelTest::TestEnvironment::get().makeScratchFolder ("dcim-kinds");
    ASSERT_TRUE (makeSocket (dcim.getChildFile ("100_JEXA")));
    ASSERT_EQ (0, ::mkfifo (dcim.getChildFile ("101_JEXA").getFullPathName().toRawUTF8(), 0600));
    ASSERT_TRUE (dcim.getChildFile ("102_JEXA").createDirectory());

    OwnedArray<File> sessions;
    ASSERT_EQ (1, findRecorderMovieFoldersIn (dcim, sessions));
    EXPECT_EQ (dcim.getChildFile ("102_JEXA"), *sessions[0]);
    EXPECT_EQ (0, findRecorderMovieFoldersIn (dcim.getChildFile ("100_JEXA"), sessions));

    const auto counts = FolderPropertyDialog::countContents (makeOneOfEachKind ("property-kinds"));
    EXPECT_EQ (2, counts.folders);
}
} // namespace
