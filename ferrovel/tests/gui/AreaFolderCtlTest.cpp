/*
 * Exercises the folder panel through clicks and keys sent to the window's peer, posted recorder
 * messages and direct calls of menu entries. The checks compare the tree's items, the current
 * folder in ApplicationState, the requests the listener recorded and the folders on disk. The
 * fixture's set-up makes folders and state, and open then builds the panel from them, so whatever
 * the first reading should find has to exist before that call. Much of the panel's work finishes
 * in posted messages, which is why the queue is run before results are checked. The last test
 * takes the menu rules alone, without a panel.
 */
#include "gui/DialogTestSupport.h"
#include "gui/FolderPanelTestSupport.h"
#include "gui/PeerMouse.h"
#include "media/folders/AreaFolderCtl.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeType.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/TestEnvironment.h"
#include "support/UnixSocketFile.h"
#include "unit/FakeDeviceTree.h"
#include "media/folders/FolderMenuRules.h"
#include "shell/l10n/LocalizeManager.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
/** A recorder on a fake device tree, the media folder with a few folders, and the panel in a window. */
class AreaFolderCtlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto usb = FakeDeviceTree::usbDevicePath ("2-3");
        tree.addUsbDevice ("2-3", "2e4b", "0c53", "0120");
        tree.addDisk ({ "sdx", usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0", "JEXA    ", "R7VX            ", "0100", "1",
                        "8:81", "15523840" });
        // Each test starts from its own folders, also when several run in one process.
        media().deleteRecursively();
        // The rename and delete tests look at cache folders, so the caches of an earlier test have
        // to go as well.
        File (getThumbnailFolderPath()).deleteRecursively();
        recorder().getChildFile ("DCIM/100_JEXA").createDirectory();
        recorder().getChildFile ("DCIM/101_JEXA").createDirectory();
        // trips has a sub-folder and birthday has none; the tests on closing and on renaming rely
        // on alps being inside trips.
        media().getChildFile ("trips/alps").createDirectory();
        media().getChildFile ("birthday").createDirectory();
        // Comes after the recorder's folders are made, so that they are there when the recorder is
        // acquired.
        attach (true);

        // Off by default, so that the test that follows the current folder can switch it on and
        // see it cleared.
        ApplicationState::setSelectFolderInTree (false);
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        ApplicationState::setCurrentFolder (media());
    }

    void TearDown() override
    {
        // The window was given a reference to the panel, so it has to go first.
        window.reset();
        area.reset();
        TargetDriveAcquire::deleteInstance();
        setModalDialogResponder (nullptr);
    }

    // Rewrites the mount table and has the recorder singleton read it again, but does not tell the
    // panel. A test posts the matching message itself, and can so pile up several changes before
    // the panel handles the first. The mount line of "/" stays in both cases.
    void attach (bool attached)
    {
        StringArray lines { FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs") };
        if (attached)
            lines.add (FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1"));
        tree.setMountTable (lines);
        TargetDriveAcquire::getInstance()->acquire();
    }

    // Builds the panel from the folders and state as they are now, and runs the queue so that work
    // posted while it was built is done before the test goes on.
    void open()
    {
        area = std::make_unique<AreaFolderCtl>();
        area->setRequestListener (&requests);
        window = std::make_unique<TestWindow> (*area, 240, 420);
        handlePostedMessages();
    }

    File recorder() const { return tree.file ("/media/user/REC"); }
    static File media() { return File (getMediaFolderPath()); }

    StringArray topLevelTypes() const
    {
        StringArray types;
        auto* root = area->getTreeView().getRootItem();
        // The types come in the order of the rows, so comparing the array checks the order of the
        // entries too.
        for (int i = 0; i < root->getNumSubItems(); ++i)
            types.add (static_cast<FVTreeViewItem*> (root->getSubItem (i))->getType());
        return types;
    }

    // Closing and reopening a folder reads its items anew, so a pointer from an earlier call may
    // be stale after that; ask again instead of keeping it.
    FVTreeViewItem* itemWithPath (const File& folder) const
    {
        return FerrovelTest::findFolderItem (area->getTreeView(), folder);
    }

    /** The centre of an item's row in the panel's coordinates. */
    Point<int> rowCentre (TreeViewItem& item) const
    {
        // The item's position covers its open sub-items too: its own row is the top one.
        auto row = item.getItemPosition (true);
        // For a tree at (0, 0), a row at (20, 48) and an item height of 24 this gives (60, 60): 40
        // to the right of the row's start and halfway down its own height.
        return { area->getTreeView().getX() + row.getX() + 40, area->getTreeView().getY() + row.getY() + item.getItemHeight() / 2 };
    }

    void clickItem (TreeViewItem& item)
    {
        // The tree lays its rows out when it gets to it: let it first.
        handlePostedMessages();
        PeerMouse mouse (*area);
        const auto at = rowCentre (item);
        mouse.move (at);
        mouse.press (at);
        mouse.release (at);
        handlePostedMessages();
    }

    /** Clicks the open/close button in front of the item's row. */
    void clickOpenCloseButton (TreeViewItem& item)
    {
        // As in clickItem, the rows have to be laid out before their positions can be used.
        handlePostedMessages();
        PeerMouse mouse (*area);
        auto row = item.getItemPosition (true);
        const int indent = area->getTreeView().getIndentSize();
        // JUCE draws the button in the indent to the left of the row's content. With an indent of
        // 24 the click lands 12 pixels before the row's start.
        const Point<int> at (area->getTreeView().getX() + row.getX() - indent / 2,
                             area->getTreeView().getY() + row.getY() + item.getItemHeight() / 2);
        mouse.move (at);
        mouse.press (at);
        mouse.release (at);
        handlePostedMessages();
    }

    // Members are destroyed in reverse order: the window before the panel it shows, and the panel
    // before its listener and the device tree.
    FakeDeviceTree tree { "folder-panel-devices" };
    FolderRequests requests;
    std::unique_ptr<AreaFolderCtl> area;
    std::unique_ptr<TestWindow> window;
};

// Takes the recorder away and brings it back, checking both times which entries the tree has and
// which folder becomes the current one.
TEST_F (AreaFolderCtlTest, EntriesFollowTheRecorder)
{
    open();
    EXPECT_EQ (StringArray ({ "Recorder", "Desktop", "PC" }), topLevelTypes());
    auto* recorderEntry = static_cast<FVTreeViewItem*> (area->getTreeView().getRootItem()->getSubItem (0));
    EXPECT_EQ (2, recorderEntry->getNumSubItems());
    EXPECT_TRUE (static_cast<FVTreeViewItem*> (recorderEntry->getSubItem (0))->isOnRecorder());
    // Fixes the layout of the entry's XML: type first, path second and nothing else.
    // NewFoldersGetNumberedNames expects the same of an item made later.
    EXPECT_EQ (String ("type"), recorderEntry->getXmlElement()->getAttributeName (0));
    EXPECT_EQ (String ("path"), recorderEntry->getXmlElement()->getAttributeName (1));
    EXPECT_EQ (2, recorderEntry->getXmlElement()->getNumAttributes());

    auto* desktop = static_cast<FVTreeViewItem*> (area->getTreeView().getRootItem()->getSubItem (1));
    // The Desktop entry is a leaf: it offers nothing to open.
    EXPECT_FALSE (desktop->mightContainSubItems());

    // The current folder lies on the recorder when it goes away.
    clickItem (*recorderEntry->getSubItem (0));
    EXPECT_EQ (recorder().getChildFile ("DCIM/100_JEXA"), ApplicationState::getCurrentFolder());

    attach (false);
    // The mount table has already changed when the message is posted, so the panel handles it with
    // the recorder gone.
    area->postFolderMessage (AreaFolderCtl::removeRecorderMessage);
    handlePostedMessages();
    EXPECT_EQ (StringArray ({ "Desktop", "PC" }), topLevelTypes());
    // The current folder went with the recorder, and the panel falls back to the Desktop entry, in
    // the state as well as in the tree.
    EXPECT_EQ (File::getSpecialLocation (File::userDesktopDirectory), ApplicationState::getCurrentFolder());
    ASSERT_NE (nullptr, area->getCurrentItem());
    EXPECT_EQ (String ("Desktop"), area->getCurrentItem()->getType());

    attach (true);
    area->postFolderMessage (AreaFolderCtl::addRecorderMessage);
    handlePostedMessages();
    EXPECT_EQ (StringArray ({ "Recorder", "Desktop", "PC" }), topLevelTypes());
    // The recorder's return selects its top entry, DCIM, and not the folder 100_JEXA that was
    // current before it went.
    EXPECT_EQ (recorder().getChildFile ("DCIM"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (String ("Recorder"), area->getCurrentItem()->getType());
    EXPECT_TRUE (area->getCurrentItem()->isSelected());
}

// Three changes are queued before the panel handles one, so the add message in the middle runs
// when the recorder is already gone again. The tree has to match the last state and not show an
// entry for a recorder that is no longer mounted.
TEST_F (AreaFolderCtlTest, QuickDetachAttachDetachLeavesNoRecorderEntry)
{
    open();
    attach (false);
    area->postFolderMessage (AreaFolderCtl::removeRecorderMessage);
    attach (true);
    area->postFolderMessage (AreaFolderCtl::addRecorderMessage);
    attach (false);
    area->postFolderMessage (AreaFolderCtl::removeRecorderMessage);
    handlePostedMessages();
    EXPECT_EQ (StringArray ({ "Desktop", "PC" }), topLevelTypes());
}

// The listener may turn a folder change down. The panel then has to go back to the item selected
// before, in the tree and in its own record, and leave the current folder alone.
TEST_F (AreaFolderCtlTest, ARefusedChangeRestoresTheSelection)
{
    open();
    auto* trips = itemWithPath (media().getChildFile ("trips"));
    ASSERT_NE (nullptr, trips);
    clickItem (*trips);
    EXPECT_EQ (media().getChildFile ("trips"), ApplicationState::getCurrentFolder());

    requests.refuse = true;
    auto* birthday = itemWithPath (media().getChildFile ("birthday"));
    ASSERT_NE (nullptr, birthday);
    clickItem (*birthday);

    // The listener notes the folder even when it refuses, so the last entry shows that the click
    // did ask.
    EXPECT_EQ (media().getChildFile ("birthday").getFullPathName(), requests.asked[requests.asked.size() - 1]);
    EXPECT_EQ (trips, area->getCurrentItem());
    EXPECT_TRUE (trips->isSelected());
    EXPECT_FALSE (birthday->isSelected());
    EXPECT_EQ (media().getChildFile ("trips"), ApplicationState::getCurrentFolder());

    // The selection that puts the old one back asked for nothing, and the next real one asks again.
    const int asked = requests.asked.size();
    requests.refuse = false;
    clickItem (*birthday);
    // Exactly one more: none would mean the panel was still ignoring selections after the restore,
    // two would mean the restore had asked as well.
    EXPECT_EQ (asked + 1, requests.asked.size());
    EXPECT_EQ (media().getChildFile ("birthday"), ApplicationState::getCurrentFolder());
}

// Joins the two cases above: the recorder's removal makes the panel ask for another folder, and
// that request is refused. The item it would go back to was deleted with the recorder's entry, so
// no item may be current, rather than a pointer to a deleted one.
TEST_F (AreaFolderCtlTest, ARefusalAfterTheRecorderWentAwayReselectsNothingGone)
{
    open();
    auto* recorderEntry = area->getTreeView().getRootItem()->getSubItem (0);
    clickItem (*recorderEntry->getSubItem (1));
    EXPECT_EQ (recorder().getChildFile ("DCIM/101_JEXA"), ApplicationState::getCurrentFolder());

    requests.refuse = true;
    attach (false);
    // Taken after the click on 101_JEXA, whose own request is not part of the comparison.
    const int asked = requests.asked.size();
    area->postFolderMessage (AreaFolderCtl::removeRecorderMessage);
    handlePostedMessages();

    EXPECT_EQ (StringArray ({ "Desktop", "PC" }), topLevelTypes());
    EXPECT_EQ (nullptr, area->getCurrentItem());
    EXPECT_EQ (asked + 1, requests.asked.size()) << "a refused change is asked for once";
}

TEST_F (AreaFolderCtlTest, ClosingTheCurrentFoldersAncestorSelectsIt)
{
    open();
    auto* trips = itemWithPath (media().getChildFile ("trips"));
    ASSERT_NE (nullptr, trips);
    // The item for alps is looked up after trips has been opened, so that trips has its sub-items
    // by then.
    trips->setOpen (true);
    auto* alps = itemWithPath (media().getChildFile ("trips/alps"));
    ASSERT_NE (nullptr, alps);
    clickItem (*alps);
    EXPECT_EQ (media().getChildFile ("trips/alps"), ApplicationState::getCurrentFolder());

    // The "PC" entry stands for the media folder itself, so looking up that folder finds it.
    auto* pc = itemWithPath (media());
    clickOpenCloseButton (*pc);
    EXPECT_FALSE (pc->isOpen());
    // The closed entry takes over as current, since the selected alps is no longer visible beneath
    // it.
    EXPECT_EQ (pc, area->getCurrentItem());
    EXPECT_EQ (media(), ApplicationState::getCurrentFolder());

    // Opened again, the folders are read anew and sorted; nothing points at the old items.
    clickOpenCloseButton (*pc);
    EXPECT_TRUE (pc->isOpen());
    // An ASSERT, because the next line uses the first sub-item. The two are birthday and trips, in
    // that order.
    ASSERT_EQ (2, pc->getNumSubItems());
    EXPECT_EQ (String ("birthday"), static_cast<FVTreeViewItem*> (pc->getSubItem (0))->getText());
    // The one selected item is the "PC" entry; the items read anew bring no second selection.
    EXPECT_EQ (1, area->getTreeView().getNumSelectedItems());
}

// The flag is a request for one time: the panel selects the current folder's item and clears it.
TEST_F (AreaFolderCtlTest, FollowsTheCurrentFolderWhenAsked)
{
    open();
    ApplicationState::setCurrentFolder (media().getChildFile ("birthday"));
    ApplicationState::setSelectFolderInTree (true);
    const int asked = requests.asked.size();
    area->currentFolderChanged();
    EXPECT_FALSE (ApplicationState::shouldSelectFolderInTree());
    ASSERT_NE (nullptr, area->getCurrentItem());
    EXPECT_EQ (media().getChildFile ("birthday").getFullPathName(), area->getCurrentItem()->getPath());
    // The folder is already the current one, so selecting its item must not ask the listener for
    // it again.
    EXPECT_EQ (asked, requests.asked.size());
}

TEST_F (AreaFolderCtlTest, FunctionButtonShowsWhileTheMouseIsOver)
{
    open();
    PeerMouse mouse (*area);
    mouse.move ({ 100, 200 });
    // The panel looks at the mouse on its own timer: wait (bounded) until it has looked.
    for (int i = 0; i < 1000 && ! area->getFunctionButton().isVisible(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (area->getFunctionButton().isVisible());
    // Moves the pointer without sending an event, so the panel's own look at the mouse has to
    // notice that it has left.
    Desktop::getInstance().setMousePosition ({ 1500, 1100 });
    for (int i = 0; i < 1000 && area->getFunctionButton().isVisible(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (area->getFunctionButton().isVisible());
}

/** Records the message boxes and answers them with OK. */
struct RecordedBoxes
{
    // The responder is one for the whole process and holds this object's address, so the
    // destructor has to take it away. Two of these must not be nested: the end of the inner one
    // would also remove the outer one's responder.
    RecordedBoxes()
    {
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType)
                                 {
                                     // Title and text are joined, so an illegal name's box is kept
                                     // as "ERROR: " followed by its message.
                                     boxes.add (title + ": " + message);
                                     return 1;
                                 });
    }
    ~RecordedBoxes() { setModalDialogResponder (nullptr); }
    StringArray boxes;
};

// Looks the text up the way the program does, so that the expected strings hold in whatever
// language is loaded.
String panelText (const String& path) { return LocalizeManager::getInstance()->getMessage (path); }

TEST_F (AreaFolderCtlTest, NewFoldersGetNumberedNames)
{
    open();
    auto* pc = itemWithPath (media());
    const auto name = panelText ("Area/FolderCtl/NewFolderName");
    // With an empty name getChildFile would give the media folder itself, and the first check
    // below would pass without a new folder.
    ASSERT_TRUE (name.isNotEmpty());

    area->runFolderMenuEntry (FolderMenuEntry::newFolder, pc);
    // The plain name is taken by now, so this folder gets "(2)" behind it; there is no "(1)".
    area->runFolderMenuEntry (FolderMenuEntry::newFolder, pc);

    EXPECT_TRUE (media().getChildFile (name).isDirectory());
    EXPECT_TRUE (media().getChildFile (name + "(2)").isDirectory());
    // Each new folder becomes the current one, so the second of the two is what remains.
    EXPECT_EQ (media().getChildFile (name + "(2)"), ApplicationState::getCurrentFolder());
    auto* made = itemWithPath (media().getChildFile (name + "(2)"));
    ASSERT_NE (nullptr, made);
    EXPECT_TRUE (made->isSelected());
    EXPECT_EQ (String ("type"), made->getXmlElement()->getAttributeName (0));
    EXPECT_EQ (String ("path"), made->getXmlElement()->getAttributeName (1));
    EXPECT_EQ (2, made->getXmlElement()->getNumAttributes());
}

TEST_F (AreaFolderCtlTest, ReturnCommitsARenameOnlyWhenItMayBeDone)
{
    struct Case
    {
        const char* what;
        const char* folder;
        const char* typed;
        const char* expectedName;   // the folder's name afterwards
        bool box;                   // the illegal-name box shows
    };
    // The cases run in one panel and build on each other. The refused names leave trips in place
    // for the next case, "birthday" has to be tried as a sibling before that folder becomes
    // "Birthday", and the real rename comes last because trips is gone after it.
    const Case cases[] = {
        { "leading blank", "trips", " x", "trips", false },
        { "trailing blank", "trips", "x ", "trips", false },
        { "illegal character", "trips", "a?b", "trips", true },
        { "an existing sibling", "trips", "birthday", "trips", false },
        { "the same name", "trips", "trips", "trips", false },
        { "only the letter case", "birthday", "Birthday", "Birthday", false },
        { "a new name", "trips", "journeys", "journeys", false },
    };

    open();
    for (const auto& c : cases)
    {
        // A fresh recorder for each case, so that the count below belongs to this case alone.
        RecordedBoxes boxes;
        auto* item = itemWithPath (media().getChildFile (c.folder));
        ASSERT_NE (nullptr, item) << c.what;
        clickItem (*item);
        area->startRename (item);
        auto* editor = area->getRenameEditor();
        ASSERT_NE (nullptr, editor);
        ASSERT_TRUE (editor->isShowing()) << c.what;
        EXPECT_EQ (String (c.folder), editor->getText());
        editor->setText (c.typed);
        pressKeyThroughPeer (*editor, KeyPress (KeyPress::returnKey));
        handlePostedMessages();

        // Return closes the editor whether or not the rename was done.
        EXPECT_EQ (nullptr, area->getRenameEditor()) << c.what;
        EXPECT_TRUE (media().getChildFile (c.expectedName).isDirectory()) << c.what;
        // On a file system that ignores letter case, "Birthday" would be found even if the folder
        // were still "birthday". The names are therefore read from the listing and compared with
        // case, which is what the false below asks for.
        StringArray names;
        for (const auto& entry : RangedDirectoryIterator (media(), false, "*", File::findDirectories))
            names.add (entry.getFile().getFileName());
        EXPECT_TRUE (names.contains (c.expectedName, false)) << c.what;
        EXPECT_EQ (c.box ? 1 : 0, boxes.boxes.size()) << c.what;
        if (c.box)
            EXPECT_EQ ("ERROR: " + panelText ("Area/FolderCtl/ErrorDialog/IllegalTextMessage"), boxes.boxes[0]);
    }

    // Left by the last case: the renamed folder was the selected one, so the current folder
    // follows it to the new name, and alps has moved along inside it.
    EXPECT_EQ (media().getChildFile ("journeys"), ApplicationState::getCurrentFolder());
    EXPECT_TRUE (media().getChildFile ("journeys/alps").isDirectory());
    ASSERT_NE (nullptr, itemWithPath (media().getChildFile ("journeys")));
}

TEST_F (AreaFolderCtlTest, RenameMovesTheFoldersCacheButNotForALetterCaseChange)
{
    open();
    const auto tripsCache = folderOperationThumbnailCache (media().getChildFile ("trips"));
    // An empty File would mean that the folder has no cache, and the checks below would then say
    // nothing.
    ASSERT_NE (File(), tripsCache);
    // JUCE's create also makes the missing parent folders, so this line makes the cache folder
    // itself.
    tripsCache.getChildFile ("index.xml").create();
    const auto birthdayCache = folderOperationThumbnailCache (media().getChildFile ("birthday"));
    birthdayCache.getChildFile ("index.xml").create();

    // The ASSERT in here leaves the lambda and not the test, so after a failure the checks that
    // follow still run.
    const auto rename = [this] (const char* folder, const char* typed)
    {
        auto* item = itemWithPath (media().getChildFile (folder));
        ASSERT_NE (nullptr, item);
        clickItem (*item);
        area->startRename (item);
        area->getRenameEditor()->setText (typed);
        pressKeyThroughPeer (*area->getRenameEditor(), KeyPress (KeyPress::returnKey));
        handlePostedMessages();
    };

    rename ("trips", "journeys");
    EXPECT_FALSE (tripsCache.exists());
    // A folder's cache carries the folder's name, so the one for journeys stands beside the place
    // where the one for trips was.
    EXPECT_TRUE (tripsCache.getSiblingFile ("journeys").getChildFile ("index.xml").existsAsFile());

    rename ("birthday", "BIRTHDAY");
    EXPECT_TRUE (media().getChildFile ("BIRTHDAY").isDirectory());
    // The folder has its new spelling, but its cache stays at the path it had under "birthday".
    EXPECT_TRUE (birthdayCache.getChildFile ("index.xml").existsAsFile());
    EXPECT_EQ (media().getChildFile ("BIRTHDAY"), ApplicationState::getCurrentFolder());
}

// Types the name key by key instead of setting the text, once ended with Escape and once with
// Return, so that focus and the editor's first selection are tested too.
TEST_F (AreaFolderCtlTest, TypedRenameWithReturnAndEscape)
{
    open();
    auto* birthday = itemWithPath (media().getChildFile ("birthday"));
    clickItem (*birthday);
    area->startRename (birthday);
    auto* editor = area->getRenameEditor();
    // The keys go to the peer, which passes them to the focused component; without the focus they
    // would never reach the editor.
    ASSERT_TRUE (editor->hasKeyboardFocus (true));
    // The result expected further down is "party" and not "birthdayparty", so the first key has to
    // replace the whole old name, which means it starts out selected.
    for (auto c : String ("party"))
        pressKeyThroughPeer (*editor, KeyPress (0, ModifierKeys(), c));
    pressKeyThroughPeer (*editor, KeyPress (KeyPress::escapeKey));
    handlePostedMessages();
    EXPECT_EQ (nullptr, area->getRenameEditor());
    EXPECT_TRUE (media().getChildFile ("birthday").isDirectory());
    EXPECT_FALSE (media().getChildFile ("party").exists());

    birthday = itemWithPath (media().getChildFile ("birthday"));
    area->startRename (birthday);
    // The first editor ended with Escape, so the pointer has to be fetched again for the new one.
    editor = area->getRenameEditor();
    ASSERT_TRUE (editor->hasKeyboardFocus (true));
    for (auto c : String ("party"))
        pressKeyThroughPeer (*editor, KeyPress (0, ModifierKeys(), c));
    pressKeyThroughPeer (*editor, KeyPress (KeyPress::returnKey));
    handlePostedMessages();
    EXPECT_TRUE (media().getChildFile ("party").isDirectory());
    EXPECT_FALSE (media().getChildFile ("birthday").exists());
    EXPECT_EQ (media().getChildFile ("party"), ApplicationState::getCurrentFolder());
}

// Two ways a click ends the editing, told apart by the listener's answer on whether the mouse is
// over the resizer bar. Neither of them may rename the folder.
TEST_F (AreaFolderCtlTest, AClickOutsideTakesTheEditorAwayOnlyOverTheResizerBar)
{
    open();
    auto* trips = itemWithPath (media().getChildFile ("trips"));
    area->startRename (trips);
    auto* editor = area->getRenameEditor();
    PeerMouse mouse (*area);

    // Elsewhere the click leaves the editor where it is; the focus going to the panel then closes
    // it, without renaming.
    requests.overResizer = false;
    editor->setText ("elsewhere");
    mouse.press ({ 10, 10 });
    // Checked between press and release, before the queue runs: the editor is still on screen but
    // no longer modal, so it doesn't block the panel.
    EXPECT_TRUE (editor->isShowing());
    EXPECT_FALSE (editor->isCurrentlyModal());
    mouse.release ({ 10, 10 });
    handlePostedMessages();
    EXPECT_EQ (nullptr, area->getRenameEditor());

    // Over the resizer bar the click itself takes the editor away.
    area->startRename (trips);
    // The press may delete the editor, and a SafePointer turns null then. The check after the
    // press accepts a deleted editor as well as a hidden one.
    Component::SafePointer<FVTextEditor> second (area->getRenameEditor());
    requests.overResizer = true;
    second->setText ("resized");
    mouse.press ({ 10, 10 });
    EXPECT_TRUE (second == nullptr || ! second->isShowing());
    mouse.release ({ 10, 10 });
    handlePostedMessages();
    // Neither of the typed texts became a name: closing by a click drops what was typed.
    EXPECT_TRUE (media().getChildFile ("trips").isDirectory());
    EXPECT_FALSE (media().getChildFile ("elsewhere").exists());
    EXPECT_FALSE (media().getChildFile ("resized").exists());
}

// The edited folder is not on the recorder, yet the message that changes the entries still ends
// the editing.
TEST_F (AreaFolderCtlTest, RecorderMessagesCloseTheRenameEditor)
{
    open();
    area->startRename (itemWithPath (media().getChildFile ("trips")));
    attach (false);
    area->postFolderMessage (AreaFolderCtl::removeRecorderMessage);
    handlePostedMessages();
    EXPECT_EQ (nullptr, area->getRenameEditor());
}

TEST_F (AreaFolderCtlTest, AFailedDeleteKeepsFolderItemAndCache)
{
    open();
    auto* trips = itemWithPath (media().getChildFile ("trips"));
    clickItem (*trips);
    const auto cache = folderOperationThumbnailCache (media().getChildFile ("trips"));
    cache.getChildFile ("index.xml").create();

    {
        RecordedBoxes boxes;
        // The deleter is static and outlives the panel, so it is put back with an empty function
        // right after the one call that needs it.
        AreaFolderCtl::setFolderDeleter ([] (const File&) { return false; });
        area->runFolderMenuEntry (FolderMenuEntry::remove, trips);
        AreaFolderCtl::setFolderDeleter ({});
        // One box, answered with OK; the delete that works, in
        // DeletingAFolderRemovesItsLinksNeverWhatTheyLeadTo, shows the same number.
        EXPECT_EQ (1, boxes.boxes.size());
    }

    EXPECT_TRUE (media().getChildFile ("trips").isDirectory());
    EXPECT_TRUE (cache.getChildFile ("index.xml").existsAsFile());
    // The same pointer as before: the item was kept, not removed and made again.
    EXPECT_EQ (trips, itemWithPath (media().getChildFile ("trips")));
    // The current folder has moved from trips to its parent and stays there although the delete
    // failed. This is why trips is clicked again below.
    EXPECT_EQ (media(), ApplicationState::getCurrentFolder());

    {
        RecordedBoxes boxes;
        clickItem (*trips);
        // With the usual deleter back in place, the folder, its cache and its item all go.
        area->runFolderMenuEntry (FolderMenuEntry::remove, trips);
    }
    EXPECT_FALSE (media().getChildFile ("trips").exists());
    EXPECT_FALSE (cache.exists());
    EXPECT_EQ (nullptr, itemWithPath (media().getChildFile ("trips")));
    EXPECT_EQ (media(), ApplicationState::getCurrentFolder());
}

TEST_F (AreaFolderCtlTest, RightClickMenuAndFunctionButtonRunTheChosenEntry)
{
    open();
    auto* pc = itemWithPath (media());
    handlePostedMessages();
    const auto name = panelText ("Area/FolderCtl/NewFolderName");

    // A right click on "PC" opens the menu; New is chosen in it.
    {
        // Set up before the click, as it has to answer a menu that opens while the click is being
        // handled. Leaving the modal state with an entry's number chooses that entry.
        ModalScript user ({ [] (Component& modal) { modal.exitModalState (FolderMenuEntry::newFolder); return true; } });
        auto* peer = area->getPeer();
        const auto screen = area->localPointToGlobal (rowCentre (*pc)).toFloat();
        Desktop::getInstance().setMousePosition (screen.roundToInt());
        auto time = Time::currentTimeMillis();
        // Pointer without buttons, right button down, button up: the changing modifiers make the
        // press and the release. Each event is 20 ms later than the last, so their times rise.
        for (auto mods : { ModifierKeys(), ModifierKeys (ModifierKeys::rightButtonModifier), ModifierKeys() })
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen), mods,
                                    MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time += 20);
        handlePostedMessages();
        EXPECT_TRUE (user.isDone());
    }
    EXPECT_TRUE (media().getChildFile (name).isDirectory());

    // The "Function" button's menu works on the selected folder; a dismissed menu does nothing.
    {
        // A result of 0 is what JUCE gives for a menu closed without a choice.
        ModalScript user ({ [] (Component& modal) { modal.exitModalState (0); return true; } });
        // The button otherwise shows only while the panel sees the mouse over it, so the test
        // shows it directly and need not wait for the timer.
        area->getFunctionButton().setVisible (true);
        clickThroughPeer (area->getFunctionButton());
        handlePostedMessages();
        EXPECT_TRUE (user.isDone());
    }
    EXPECT_FALSE (media().getChildFile (name + "(2)").exists());
}

TEST_F (AreaFolderCtlTest, PropertyShowsTheFoldersBoxAndNothingWithoutAnItem)
{
    open();
    RecordedBoxes boxes;
    // Without an item the call does nothing, although the rules leave the property entry enabled
    // in that case.
    area->runFolderMenuEntry (FolderMenuEntry::property, nullptr);
    EXPECT_TRUE (boxes.boxes.isEmpty());

    area->runFolderMenuEntry (FolderMenuEntry::property, itemWithPath (media()));
    area->runFolderMenuEntry (FolderMenuEntry::property, itemWithPath (media().getChildFile ("trips")));
    ASSERT_EQ (2, boxes.boxes.size());
    // Ends with the ": " that RecordedBoxes puts between title and text, so comparing the whole
    // string also requires the box's text to be empty.
    const auto title = [] (const String& name)
    {
        return panelText ("Area/Work/Thumbnail/PropertyDialog/Title1") + name + panelText ("Area/Work/Thumbnail/PropertyDialog/Title2") + ": ";
    };
    // The "PC" entry appears under its localised label, while an ordinary folder appears under its
    // own name.
    EXPECT_EQ (title (panelText ("Area/FolderCtl/IconMovieFolder")), boxes.boxes[0]);
    EXPECT_EQ (title ("trips"), boxes.boxes[1]);
}

// Links in the media folder to "/", to "/proc" and to a folder elsewhere show as closed folders
// that can be opened; the start read none of what they lead to, and a click on an entry's
// button shows it.
TEST_F (AreaFolderCtlTest, TheTreeOpensLinkedFoldersWhenTheUserOpensThem)
{
    const auto elsewhere = TestEnvironment::get().makeScratchFolder ("linked-elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("summer/beach").createDirectory().wasOk());
    // JUCE calls this on the target and takes the link as the argument: the new link is to-root
    // and it leads to "/".
    ASSERT_TRUE (File ("/").createSymbolicLink (media().getChildFile ("to-root"), true));
    ASSERT_TRUE (File ("/proc").createSymbolicLink (media().getChildFile ("to-proc"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (media().getChildFile ("to-elsewhere"), true));
    open();

    struct Case { const char* link; const char* shows; };
    // Each link is paired with an entry its target is sure to have: the folder made above, and on
    // Linux /proc and /proc/self.
    for (const auto& c : { Case { "to-elsewhere", "summer" }, Case { "to-root", "proc" }, Case { "to-proc", "self" } })
    {
        SCOPED_TRACE (c.link);
        const auto linked = media().getChildFile (c.link);
        auto* item = itemWithPath (linked);
        ASSERT_NE (nullptr, item);
        EXPECT_FALSE (item->isOpen());
        EXPECT_TRUE (item->mightContainSubItems());
        // Nothing is read ahead. Through to-root the media folder comes up again, and to-root
        // within it, so a tree that read everything at the start would find no end.
        EXPECT_EQ (0, item->getNumSubItems());

        clickOpenCloseButton (*item);
        EXPECT_TRUE (item->isOpen());
        auto* shown = itemWithPath (linked.getChildFile (c.shows));
        ASSERT_NE (nullptr, shown) << "opening " << c.link << " did not show " << c.shows;
        EXPECT_EQ (item, shown->getParentItem());

        // Closed again, so that the entries of this target don't push the row of the next link out
        // of view.
        clickOpenCloseButton (*item);
        EXPECT_FALSE (item->isOpen());
    }
}

// A delete removes the links in the folder and in its thumbnail cache, and a linked folder's own
// entry loses only its link; nothing they lead to is touched. A socket in the folder is removed
// like any file.
TEST_F (AreaFolderCtlTest, DeletingAFolderRemovesItsLinksNeverWhatTheyLeadTo)
{
    const auto elsewhere = TestEnvironment::get().makeScratchFolder ("delete-elsewhere");
    const auto kept = elsewhere.getChildFile ("kept");
    // The file that has to survive. The links to the folder kept and to this file would each lead
    // a delete that followed them here.
    ASSERT_TRUE (kept.getChildFile ("clip.mov").create().wasOk());
    const auto trips = media().getChildFile ("trips");
    // The links cover a folder, a file and "/", at the top of trips and one level down. The link
    // made directly in the media folder is deleted as an entry of its own in the second round.
    ASSERT_TRUE (kept.createSymbolicLink (trips.getChildFile ("to-kept"), true));
    ASSERT_TRUE (kept.getChildFile ("clip.mov").createSymbolicLink (trips.getChildFile ("alps/clip.mov"), true));
    ASSERT_TRUE (File ("/").createSymbolicLink (trips.getChildFile ("alps/to-root"), true));
    ASSERT_TRUE (makeSocket (trips.getChildFile ("alps/sock")));
    ASSERT_TRUE (kept.createSymbolicLink (media().getChildFile ("to-kept"), true));
    open();

    const auto cache = folderOperationThumbnailCache (trips);
    ASSERT_TRUE (cache.createDirectory().wasOk());
    ASSERT_TRUE (kept.createSymbolicLink (cache.getChildFile ("to-kept"), true));

    // First a real folder with links inside, then an entry that is itself a link; both go through
    // the same menu entry.
    for (const auto& folder : { trips, media().getChildFile ("to-kept") })
    {
        SCOPED_TRACE (folder.getFileName());
        auto* item = itemWithPath (folder);
        ASSERT_NE (nullptr, item);
        clickItem (*item);
        {
            RecordedBoxes boxes;
            area->runFolderMenuEntry (FolderMenuEntry::remove, item);
            EXPECT_EQ (1, boxes.boxes.size());
        }
        // exists follows a link, so it also says false for one whose target is gone. The second
        // question makes sure that the link itself has been removed.
        EXPECT_FALSE (folder.exists() || folder.isSymbolicLink());
        EXPECT_EQ (nullptr, itemWithPath (folder));
        EXPECT_TRUE (kept.getChildFile ("clip.mov").existsAsFile());
    }
    EXPECT_FALSE (cache.exists() || cache.isSymbolicLink());
    EXPECT_TRUE (File ("/proc/self").isDirectory());
}

// A rename whose new name's thumbnail cache is taken by a stale one removes that one's links, not
// what they lead to, and moves the folder's own cache in with its links as they are.
TEST_F (AreaFolderCtlTest, RenameReplacesAStaleCacheWithoutFollowingItsLinks)
{
    const auto elsewhere = TestEnvironment::get().makeScratchFolder ("rename-elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("kept/clip.jpg").create().wasOk());
    open();

    const auto cache = folderOperationThumbnailCache (media().getChildFile ("birthday"));
    // The name the folder is about to get, so its cache has to move to exactly this place.
    const auto stale = cache.getSiblingFile ("party");
    ASSERT_TRUE (cache.getChildFile ("ThumbnailInfo.xml").create().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("kept").createSymbolicLink (cache.getChildFile ("own-link"), true));
    ASSERT_TRUE (stale.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("kept").createSymbolicLink (stale.getChildFile ("stale-link"), true));

    auto* item = itemWithPath (media().getChildFile ("birthday"));
    ASSERT_NE (nullptr, item);
    clickItem (*item);
    area->startRename (item);
    area->getRenameEditor()->setText ("party");
    pressKeyThroughPeer (*area->getRenameEditor(), KeyPress (KeyPress::returnKey));
    handlePostedMessages();

    EXPECT_TRUE (media().getChildFile ("party").isDirectory());
    // Came with the folder's own cache, which shows that the move was done and not given up
    // because the place was taken.
    EXPECT_TRUE (stale.getChildFile ("ThumbnailInfo.xml").existsAsFile());
    // Moved as a link and not turned into a copy of the folder it leads to.
    EXPECT_TRUE (stale.getChildFile ("own-link").isSymbolicLink());
    // The stale cache was replaced as a whole; merging the two would have left this link behind.
    EXPECT_FALSE (stale.getChildFile ("stale-link").isSymbolicLink());
    EXPECT_TRUE (elsewhere.getChildFile ("kept/clip.jpg").existsAsFile());
}

TEST (FolderMenuRules, EnabledEntries)
{
    struct Case
    {
        bool hasItem;
        const char* type;
        bool onRecorder;
        int mode;
        bool newFolder, rename, remove, property;
    };
    // New, rename and remove need the thumbnail mode and a place off the recorder, and "PC" itself
    // can be neither renamed nor removed. Property stays on in the other modes and on the
    // recorder, and also without an item, but not for the Desktop and Recorder entries.
    const Case cases[] = {
        { true, "PC", false, ModeType::thumbnail, true, false, false, true },
        { true, "Folder", false, ModeType::thumbnail, true, true, true, true },
        { true, "Folder", true, ModeType::thumbnail, false, false, false, true },
        { true, "Folder", false, ModeType::edit, false, false, false, true },
        { true, "PC", false, ModeType::effect, false, false, false, true },
        { true, "Desktop", false, ModeType::thumbnail, false, false, false, false },
        { true, "Recorder", false, ModeType::thumbnail, false, false, false, false },
        { false, "", false, ModeType::thumbnail, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto state = folderMenuStateFor (c.hasItem, c.type, c.onRecorder, c.mode);
        EXPECT_EQ (c.newFolder, state.newFolder) << c.type << " " << c.mode;
        EXPECT_EQ (c.rename, state.rename) << c.type << " " << c.mode;
        EXPECT_EQ (c.remove, state.remove) << c.type << " " << c.mode;
        EXPECT_EQ (c.property, state.property) << c.type << " " << c.mode;
    }
}
} // namespace
