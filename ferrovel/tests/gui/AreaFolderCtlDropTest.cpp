/*
 * Drives whole drags of movie tiles from a thumbnail field onto rows of the folder tree, then
 * checks the cursor shown, the files on disk and the folder requests that follow. The fixture puts
 * both components in one window, over a fake device tree with a mounted recorder and a media
 * folder with two generated movies. Mouse events enter through the window's peer, so JUCE's own
 * drag and drop code carries them from tile to tree. ApplicationState and the recorder singleton
 * are shared by the whole process, so the set-up brings both into a known state before the panel
 * is built.
 */
#include "gui/DialogTestSupport.h"
#include "gui/FolderPanelTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/thumbnails/FvThumbnailSuite.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "shell/widgets/JCursors.h"
#include "support/MovieFixtureFiles.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
/** The thumbnail page's side of the field: only what a drag needs. */
struct DropTilePage : ThumbnailFieldListener
{
    void thumbnailFileSelected (const String& name) override { ApplicationState::setCurrentFileName (name); }
    void openFileInPlayer() override {}
    void showThumbnailMenu() override {}
    void thumbnailFilesChanged() override {}
    void scrollToShow (int, int) override {}
};

// JUCE looks for a DragAndDropContainer among the parents of the component a drag starts in, so
// the common parent of the field and the panel has to be one.
struct DropContent : Component, DragAndDropContainer {};


/** A thumbnail field of two movies beside the folder panel in one window, a recorder attached. */
class AreaFolderCtlDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto usb = FakeDeviceTree::usbDevicePath ("2-4");
        devices.addUsbDevice ("2-4", "2e4b", "0c53", "0120");
        // The same 8:97 stands in the mount line below, which ties this disk to /media/user/REC.
        devices.addDisk ({ "sdw", usb + "/2-4:1.0/host8/target8:0:0/8:0:0:0", "JEXA    ", "R7VX            ", "0100", "1",
                           "8:97", "15523840" });
        devices.file ("/media/user/REC/DCIM/100_JEXA").createDirectory();
        devices.setMountTable ({ FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                                 FakeDeviceTree::mountLine (95, "8:97", "/media/user/REC", "vfat", "/dev/sdw1") });
        // Comes after the devices and mounts are in place and before the panel is built, so that
        // the tree finds the recorder when it makes its entries.
        TargetDriveAcquire::getInstance()->acquire();

        // A drop moves files, so the leftovers of an earlier test, such as t0.mov in birthday,
        // would change the outcome of the next.
        media().deleteRecursively();
        const auto tiles = media().getChildFile ("Tiles");
        tiles.createDirectory();
        media().getChildFile ("birthday").createDirectory();
        MovieFixtures::Recipe recipe;
        recipe.videoCodec = "libx264";
        for (auto name : { "t0.mov", "t1.mov" })
            movieFixture (tiles, name, recipe);

        ApplicationState::setSelectFolderInTree (false);
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        ApplicationState::setCurrentFolder (tiles);
        ApplicationState::setCurrentFileName ("");

        area = std::make_unique<AreaFolderCtl>();
        area->setRequestListener (&requests);
        window.setUsingNativeTitleBar (false);
        // The window does not own the content, which is a member of the fixture; the tear-down
        // detaches it again.
        window.setContentNonOwned (&content, false);
        window.setBounds (20, 20, 760, 480);
        content.setBounds (0, 0, 760, 460);
        content.addAndMakeVisible (field);
        content.addAndMakeVisible (*area);
        area->setBounds (0, 0, 220, 460);
        field.setListener (&page);
        field.setBounds (230, 0, 520, 460);
        window.setVisible (true);
        field.loadFolder();
        // An empty field has no loading tile either, so the loop alone would pass too early; the
        // count of 2 at the end rules that out.
        ASSERT_TRUE (MovieTest::waitFor ([this] {
            for (int i = 0; i < field.getNumTiles(); ++i)
                if (field.getTile (i)->isLoading())
                    return false;
            return field.getNumTiles() == 2;
        }, 60000));
        handlePostedMessages();
    }

    void TearDown() override
    {
        // The order runs from user to used: the field drops its tiles, the window lets go of the
        // content, and the panel goes while the recorder singleton still exists.
        field.clear();
        window.clearContentComponent();
        area.reset();
        TargetDriveAcquire::deleteInstance();
        setModalDialogResponder (nullptr);
    }

    static File media() { return File (getMediaFolderPath()); }

    FVTreeViewItem* itemWithPath (const File& folder) const
    {
        return FerrovelTest::findFolderItem (area->getTreeView(), folder);
    }

    Point<int> rowInContent (TreeViewItem& item) const
    {
        // Adds the offsets of the panel, the tree and the row. With panel and tree at (0, 0), a
        // row at (20, 48) and an item height of 24, the point is (60, 60).
        auto row = item.getItemPosition (true);
        return area->getBounds().getPosition()
               + Point<int> (area->getTreeView().getX() + row.getX() + 40, area->getTreeView().getY() + row.getY() + item.getItemHeight() / 2);
    }

    /** Presses on a tile, drags it over the item's row and tells what cursor the tile shows there,
        then releases it (the drop). */
    MouseCursor dragTileOnto (int tile, TreeViewItem& item)
    {
        auto* peer = window.getPeer();
        // Keeps the pointer position, the global modifiers and the event in step, since code that
        // runs during a drag may ask the desktop or ModifierKeys instead of the event.
        const auto send = [peer, this] (Point<int> inContent, bool down)
        {
            const auto screen = content.localPointToGlobal (inContent);
            Desktop::getInstance().setMousePosition (screen);
            const auto mods = down ? ModifierKeys (ModifierKeys::leftButtonModifier) : ModifierKeys();
            ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), mods,
                                    MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, Time::currentTimeMillis());
        };

        // The last drag's picture fades out before the field can start another drag.
        EXPECT_TRUE (MovieTest::waitFor ([this] { return ! content.isDragAndDropActive(); }, 10000));
        // Neither test expects this cursor, so a drag that sets none fails the comparison instead
        // of passing on what the last drag left.
        field.getTile (tile)->setMouseCursor (MouseCursor::CrosshairCursor);

        const auto start = content.getLocalPoint (field.getTile (tile), Point<int> (20, 20));
        const auto target = rowInContent (item);
        send (start, false);
        send (start, true);
        // Multiplying before dividing makes the last step land exactly on the target: a distance
        // of -200 gives -25 at step 1 and -200 at step 8.
        for (int step = 1; step <= 8; ++step)
            send (start + (target - start) * step / 8, true);
        handlePostedMessages();
        send (target, true);
        handlePostedMessages();
        // Read while the button is still down. The release below is the drop, after which the tile
        // of a moved file may be gone.
        const auto cursor = field.getTile (tile)->getMouseCursor();
        send (target, false);
        ModifierKeys::currentModifiers = {};
        handlePostedMessages();
        return cursor;
    }

    // Members are destroyed in reverse order, so the field goes before the content that holds it
    // and the page it reports to.
    FakeDeviceTree devices { "drop-devices" };
    FolderRequests requests;
    DropTilePage page;
    DocumentWindow window { "Drop", Colours::grey, 0 };
    DropContent content;
    ThumbnailField field;
    std::unique_ptr<AreaFolderCtl> area;
};

TEST_F (AreaFolderCtlDropTest, ADropOnAMediaFolderMovesTheFiles)
{
    auto* birthday = itemWithPath (media().getChildFile ("birthday"));
    ASSERT_NE (nullptr, birthday);
    const auto tilesFolder = ApplicationState::getCurrentFolder();
    ApplicationState::setCurrentFileName ("t0.mov");
    // Taken just before the drag, this is both the number of earlier requests and the index of the
    // first one the drop causes.
    const int asked = requests.asked.size();

    const auto cursor = dragTileOnto (0, *birthday);

    EXPECT_TRUE (cursor == JCursors::getInstance()->getNormalCursor());
    EXPECT_TRUE (media().getChildFile ("birthday/t0.mov").existsAsFile());
    EXPECT_FALSE (media().getChildFile ("Tiles/t0.mov").exists());
    EXPECT_TRUE (media().getChildFile ("Tiles/t1.mov").existsAsFile());
    // The moved file was the current one, so its name must not stay behind in the state.
    EXPECT_TRUE (ApplicationState::getCurrentFileName().isEmpty());
    // The current folder is asked for again, so that the page reloads.
    ASSERT_EQ (asked + 1, requests.asked.size());
    EXPECT_EQ (tilesFolder.getFullPathName(), requests.asked[asked]);
    EXPECT_EQ (nullptr, area->getDropTarget());
}

TEST_F (AreaFolderCtlDropTest, DropsOnTheSelectedFolderOrTheRecorderAreRefused)
{
    auto* tilesItem = itemWithPath (ApplicationState::getCurrentFolder());
    ASSERT_NE (nullptr, tilesItem);
    tilesItem->setSelected (true, true);
    auto* recorderFolder = itemWithPath (devices.file ("/media/user/REC/DCIM/100_JEXA"));
    ASSERT_NE (nullptr, recorderFolder);
    auto* recorderEntry = itemWithPath (devices.file ("/media/user/REC/DCIM"));
    ASSERT_NE (nullptr, recorderEntry);
    // Counted after the selection above, which may itself ask for a folder.
    const int asked = requests.asked.size();

    for (auto* item : { static_cast<TreeViewItem*> (tilesItem), static_cast<TreeViewItem*> (recorderFolder),
                        static_cast<TreeViewItem*> (recorderEntry) })
    {
        // The same tile serves all three drags, because a refused drop leaves its file where it
        // is.
        const auto cursor = dragTileOnto (1, *item);
        EXPECT_TRUE (cursor == JCursors::getInstance()->getNotAllowedCursor());
    }

    EXPECT_TRUE (media().getChildFile ("Tiles/t1.mov").existsAsFile());
    EXPECT_FALSE (devices.file ("/media/user/REC/DCIM/100_JEXA/t1.mov").exists());
    EXPECT_EQ (asked, requests.asked.size());
}
} // namespace
