/*
 * Checks how free destination names are found and how the copy and save dialogs offer them for the
 * folder selected in their tree. The name rules are tested first on plain folders; the dialog
 * tests then expect the same rules applied to the selected folder, and no path when nothing is
 * selected. The dialog tests share one media folder, so each empties it before it builds its
 * dialog, whose tree shows what is there.
 */
#include "support/TestEnvironment.h"
#include "shell/dialogs/FvFolderSelectDialogCopy.h"
#include "shell/dialogs/FvFolderSelectDialogSave.h"
#include "shell/dialogs/UniqueDestinationPath.h"
#include "shell/settings/AppFolders.h"

#include <gtest/gtest.h>

namespace
{
// One row of the name table: files and folders are what already exists in the destination, source
// is the bare name of the file to copy, and expected is the bare name that should come out.
struct NameCase
{
    const char* what;
    StringArray files, folders;
    const char* source;
    const char* extension;
    const char* expected;
};

TEST (UniqueDestinationPath, NameRuleTable)
{
    // A taken name gets "~(n)" before the extension. A number already in the name is counted on
    // from there: 9 gives 10, and 03 gives 04 with its width kept. When the digits are too many to
    // read as a number, as with 12345678901, they count as part of the name and a new "~(1)"
    // follows them.
    const NameCase cases[] = {
        { "free name stays", {}, {}, "clip.mov", ".mov", "clip.mov" },
        { "first copy", { "a.mov" }, {}, "a.mov", ".mov", "a~(1).mov" },
        { "next free number", { "a.mov", "a~(1).mov" }, {}, "a.mov", ".mov", "a~(2).mov" },
        { "own number kept when free", {}, {}, "a~(7).mov", ".mov", "a~(7).mov" },
        { "own number counts on", { "a~(9).mov" }, {}, "a~(9).mov", ".mov", "a~(10).mov" },
        { "leading zero kept", { "a~(03).mov" }, {}, "a~(03).mov", ".mov", "a~(04).mov" },
        { "other case is another name here", { "A.MOV" }, {}, "a.mov", ".mov", "a.mov" },
        { "a folder of the name is taken", {}, { "a.mov" }, "a.mov", ".mov", "a~(1).mov" },
        { "tested with the source's extension", { "clip.mov" }, {}, "clip.mov", ".wav", "clip~(1).wav" },
        { "other extension does not block", { "clip.wav" }, {}, "clip.mov", ".wav", "clip.wav" },
        { "a number too long to read", { "c~(12345678901).mov" }, {}, "c~(12345678901).mov", ".mov", "c~(12345678901)~(1).mov" },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        // Each row gets its own numbered folder, so names created for one row cannot block those
        // of another.
        auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("names-" + String (n++));
        for (auto& name : c.files)
            ASSERT_TRUE (folder.getChildFile (name).create().wasOk());
        for (auto& name : c.folders)
            ASSERT_TRUE (folder.getChildFile (name).createDirectory().wasOk());

        String result;
        makeUniqueDestinationPath (File ("/elsewhere").getChildFile (c.source), folder.getFullPathName(), result, c.extension);
        EXPECT_EQ (folder.getChildFile (c.expected).getFullPathName(), result) << c.what;
    }
}

// Nothing is created on disk here, so the handed-out list alone makes the names differ. The first
// b.mov is free, the second becomes b~(1).mov, and the third source, itself called b~(1).mov,
// finds that name taken and counts on to b~(2).mov.
TEST (UniqueDestinationPath, NamesHandedOutInOneCallAreTaken)
{
    auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("names-handed-out");
    StringArray handedOut;
    String first, second, third;
    makeUniqueDestinationPath (File ("/x/b.mov"), folder.getFullPathName(), first, ".mov", handedOut);
    makeUniqueDestinationPath (File ("/y/b.mov"), folder.getFullPathName(), second, ".mov", handedOut);
    makeUniqueDestinationPath (File ("/y/b~(1).mov"), folder.getFullPathName(), third, ".mov", handedOut);
    EXPECT_EQ (folder.getChildFile ("b.mov").getFullPathName(), first);
    EXPECT_EQ (folder.getChildFile ("b~(1).mov").getFullPathName(), second);
    EXPECT_EQ (folder.getChildFile ("b~(2).mov").getFullPathName(), third);
}

/** The media folder, empty: folders other tests of this program left there would come first in
    the tree. */
File dialogMediaFolder()
{
    File media (getMediaFolderPath());
    media.deleteRecursively();
    media.createDirectory();
    return media;
}

TEST (FolderSelectDialog, SelectsTheMediaFolderAndGivesOnePathPerSource)
{
    auto media = dialogMediaFolder();
    // With a subfolder present, the test shows that the media folder itself is selected at the
    // start and not its first child.
    media.getChildFile ("trips").createDirectory();

    FvFolderSelectDialogCopy dialog;
    EXPECT_EQ (360, dialog.getWidth());
    EXPECT_EQ (320, dialog.getHeight());
    auto* selected = dialog.getSelectedFolderItem();
    ASSERT_NE (nullptr, selected);
    EXPECT_EQ (String ("PC"), selected->getType());
    EXPECT_EQ (media.getFullPathName(), selected->getPath());
    EXPECT_TRUE (dialog.getOkButton().isEnabled());

    OwnedArray<File> sources;
    sources.add (new File ("/card/one/b.mov"));
    sources.add (new File ("/card/two/b.mov"));
    // The old entry must not survive: the two paths have to be at index 0 and 1.
    StringArray destinations { "left over" };
    ASSERT_TRUE (dialog.getDestinationPaths (destinations, 2, { ".mov", ".mov" }, sources));
    ASSERT_EQ (2, destinations.size());
    EXPECT_EQ (media.getChildFile ("b.mov").getFullPathName(), destinations[0]);
    EXPECT_EQ (media.getChildFile ("b~(1).mov").getFullPathName(), destinations[1]);

    // Fewer extensions than sources: no paths at all.
    EXPECT_FALSE (dialog.getDestinationPaths (destinations, 2, { ".mov" }, sources));
    // The list still held two paths from the successful call, so a refused call has to clear it;
    // otherwise a caller could go on with paths meant for other sources.
    EXPECT_TRUE (destinations.isEmpty());

    dialog.getTreeView().clearSelectedItems();
    EXPECT_FALSE (dialog.getDestinationPaths (destinations, 2, { ".mov", ".mov" }, sources));
    EXPECT_TRUE (destinations.isEmpty());
}

TEST (FolderSelectDialog, SaveDialogPathAndSoundOnlyToggle)
{
    auto media = dialogMediaFolder();
    media.getChildFile ("clip.mov").create();

    FvFolderSelectDialogSave dialog;
    // clip.wav does not exist, but the name is tested with the source's extension, and clip.mov is
    // there. That is why the sound file gets the number 1.
    EXPECT_EQ (media.getChildFile ("clip~(1).wav").getFullPathName(), dialog.getDestinationPath (File ("/card/clip.mov"), ".wav"));

    // Disabling the toggle also switches it on, so that sound only is then the fixed choice.
    // Enabling it again frees the toggle but leaves it on; it does not return to the earlier
    // state.
    EXPECT_FALSE (dialog.isOnlySaveAudio());
    dialog.setOnlySaveAudioEnabled (false);
    EXPECT_TRUE (dialog.isOnlySaveAudio());
    EXPECT_FALSE (dialog.getOnlySaveAudioToggle().isEnabled());
    dialog.setOnlySaveAudioEnabled (true);
    EXPECT_TRUE (dialog.isOnlySaveAudio());
    EXPECT_TRUE (dialog.getOnlySaveAudioToggle().isEnabled());
    dialog.hideOnlySaveAudioToggle();
    EXPECT_FALSE (dialog.getOnlySaveAudioToggle().isVisible());

    dialog.getTreeView().clearSelectedItems();
    EXPECT_TRUE (dialog.getDestinationPath (File ("/card/clip.mov"), ".mov").isEmpty());
    media.getChildFile ("clip.mov").deleteFile();
}

/** Runs the message loop until everything posted before this call was handled. */
void runPostedDialogMessages()
{
    // Posted messages are handled in order, so once this marker has run, those posted earlier have
    // run too. The lambda writes to a local variable, so the function must not return before that,
    // which the loop ensures.
    bool reached = false;
    MessageManager::callAsync ([&reached] { reached = true; });
    while (! reached)
        MessageManager::getInstance()->runDispatchLoopUntil (5);
}

TEST (FolderSelectDialog, ClosingTheMediaFolderMovesTheSelectionOutOfIt)
{
    auto media = dialogMediaFolder();
    media.getChildFile ("trips/alps").createDirectory();

    FvFolderSelectDialogCopy dialog;
    auto* pc = dialog.getSelectedFolderItem();
    ASSERT_NE (nullptr, pc);
    auto* trips = dynamic_cast<FVTreeViewItem*> (pc->getSubItem (0));
    ASSERT_NE (nullptr, trips);
    // The folder is opened before its child is asked for, since deeper levels of the tree are read
    // when an item opens.
    trips->setOpen (true);
    auto* alps = trips->getSubItem (0);
    ASSERT_NE (nullptr, alps);
    // The second argument deselects the other items first, so the selection moves from the media
    // folder to alps instead of growing to two.
    alps->setSelected (true, true);
    EXPECT_TRUE (dialog.getOkButton().isEnabled());

    // Closing a folder beside the selection leaves it alone.
    auto* desktop = dialog.getTreeView().getRootItem()->getSubItem (0);
    desktop->setOpen (false);
    runPostedDialogMessages();
    EXPECT_EQ (alps, dialog.getSelectedFolderItem());

    // The selected alps lies two levels below the folder being closed. The selection is expected
    // on the closed folder itself, not on trips, which is hidden as well.
    pc->setOpen (false);
    runPostedDialogMessages();
    EXPECT_EQ (pc, dialog.getSelectedFolderItem());
    EXPECT_EQ (1, dialog.getTreeView().getNumSelectedItems());
}

// The destination tree with links to "/" and to "/proc" in the media folder reads only the media
// folder's first level and one below; a linked folder opens, and can be chosen, as any other.
TEST (FolderSelectDialog, LinkedFoldersOpenWhenTheUserOpensThem)
{
    auto media = dialogMediaFolder();
    ASSERT_TRUE (File ("/").createSymbolicLink (media.getChildFile ("to-root"), true));
    ASSERT_TRUE (File ("/proc").createSymbolicLink (media.getChildFile ("to-proc"), true));

    FvFolderSelectDialogCopy dialog;
    auto* pc = dialog.getSelectedFolderItem();
    ASSERT_NE (nullptr, pc);
    // The items are sorted by name, so to-proc comes first and to-root is at index 1.
    ASSERT_EQ (2, pc->getNumSubItems());
    auto* toRoot = dynamic_cast<FVTreeViewItem*> (pc->getSubItem (1));
    ASSERT_NE (nullptr, toRoot);
    EXPECT_EQ (String ("to-root"), toRoot->getText());
    // An unopened link has no items yet but still says it may contain some, so the user can open
    // it. Its content is read at that moment, which keeps "/" from being walked when the dialog is
    // built.
    EXPECT_EQ (0, toRoot->getNumSubItems());
    EXPECT_TRUE (toRoot->mightContainSubItems());

    toRoot->setOpen (true);
    FVTreeViewItem* usr = nullptr;
    // What "/" holds differs between machines, so usr is looked up by its text and not by a fixed
    // index.
    for (int i = 0; i < toRoot->getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<FVTreeViewItem*> (toRoot->getSubItem (i)); sub != nullptr && sub->getText() == "usr")
            usr = sub;
    ASSERT_NE (nullptr, usr);
    EXPECT_EQ (0, usr->getNumSubItems());

    usr->setSelected (true, true);
    EXPECT_TRUE (dialog.getOkButton().isEnabled());
    // The path runs through the link as the user opened it; it is not resolved to /usr.
    EXPECT_EQ (media.getChildFile ("to-root/usr").getFullPathName(), dialog.getSelectedFolderItem()->getPath());
}
} // namespace
