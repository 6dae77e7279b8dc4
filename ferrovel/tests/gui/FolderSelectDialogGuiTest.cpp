/*
 * Drives the copy dialog's folder tree and buttons with mouse input while the dialog is open, then
 * checks which folder and destination paths it gives. Showing the dialog blocks until it closes,
 * so the user's steps are set up beforehand and run from within that call. What a step observes is
 * stored in a local variable and checked once the dialog has returned.
 */
#include "gui/DialogTestSupport.h"
#include "gui/PeerMouse.h"
#include "shell/dialogs/FvFolderSelectDialogCopy.h"
#include "shell/settings/AppFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
/** The item of the dialog's tree showing text, searched depth first among the open items. */
FVTreeViewItem* findShownItem (TreeViewItem& parent, const String& text)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        auto* item = dynamic_cast<FVTreeViewItem*> (parent.getSubItem (i));

        // An item matches by its label or by its type, and is tested before its children, so a
        // parent wins over a child of the same name.
        if (item != nullptr && (item->getText() == text || item->getType() == text))
            return item;

        // Closed items are passed over because their children have no row to click.
        if (item != nullptr && item->isOpen())
            if (auto* found = findShownItem (*item, text))
                return found;
    }

    return nullptr;
}

/** Clicks the row of the item shown as text in the dialog's tree, through the window. */
void clickRow (FvFolderSelectDialogCopy& dialog, const String& text)
{
    auto& tree = dialog.getTreeView();
    auto* item = findShownItem (*tree.getRootItem(), text);
    ASSERT_NE (nullptr, item) << text;
    // Taken relative to the visible part of the tree, so that scrolling is allowed for.
    const auto row = item->getItemPosition (true);
    PeerMouse mouse (tree);
    // A row at x 20, y 40 and 20 high is clicked at 50, 50.
    const Point<int> at (row.getX() + 30, row.getCentreY());
    mouse.move (at);
    mouse.press (at);
    mouse.release (at);
}

// Can be called by each test in turn, since creating a folder that exists already succeeds.
File makeMediaFolders()
{
    File media (getMediaFolderPath());
    media.getChildFile ("trips").createDirectory();
    media.getChildFile ("birthday").createDirectory();
    return media;
}

TEST (FolderSelectDialogWindow, CopyToAClickedFolder)
{
    auto media = makeMediaFolders();
    // Takes the name b.mov in the destination, so the copy needs another one.
    media.getChildFile ("trips/b.mov").create();
    FvFolderSelectDialogCopy dialog;
    bool okWasEnabledOnDesktop = false;

    // Desktop is clicked first only to see whether OK is enabled there; the click on trips then
    // replaces that selection.
    ModalScript user ({ [&] (Component&) { clickRow (dialog, "Desktop"); okWasEnabledOnDesktop = dialog.getOkButton().isEnabled(); return true; },
                        [&] (Component&) { clickRow (dialog, "trips"); return true; },
                        [&] (Component& modal) { clickButtonNamed ("DialogOK") (dynamic_cast<DialogWindow&> (modal)); return true; } });

    EXPECT_TRUE (dialog.showDialog());
    EXPECT_TRUE (user.isDone());
    EXPECT_TRUE (okWasEnabledOnDesktop);

    OwnedArray<File> sources;
    // Just a path: the test creates no such file.
    sources.add (new File ("/card/b.mov"));
    StringArray destinations;
    ASSERT_TRUE (dialog.getDestinationPaths (destinations, 1, { ".mov" }, sources));
    ASSERT_EQ (1, destinations.size());
    // With b.mov taken, the first free name is b~(1).mov.
    EXPECT_EQ (media.getChildFile ("trips/b~(1).mov").getFullPathName(), destinations[0]);
}

TEST (FolderSelectDialogWindow, CancelGivesFalse)
{
    makeMediaFolders();
    FvFolderSelectDialogCopy dialog;
    WhenDialogShows user (clickButtonNamed ("DialogCancel"));
    EXPECT_FALSE (dialog.showDialog());
    // Makes sure that the false came from the pressed Cancel button.
    EXPECT_TRUE (user.hasActed());
    EXPECT_FALSE (dialog.wasOkPressed());
}

TEST (FolderSelectDialogWindow, DesktopIsTheDestinationWhenClicked)
{
    makeMediaFolders();
    FvFolderSelectDialogCopy dialog;
    ModalScript user ({ [&] (Component&) { clickRow (dialog, "Desktop"); return true; },
                        [&] (Component& modal) { clickButtonNamed ("DialogOK") (dynamic_cast<DialogWindow&> (modal)); return true; } });

    ASSERT_TRUE (dialog.showDialog());
    // The selection can still be read after the dialog has closed.
    auto* selected = dialog.getSelectedFolderItem();
    ASSERT_NE (nullptr, selected);
    EXPECT_EQ (File::getSpecialLocation (File::userDesktopDirectory).getFullPathName(), selected->getPath());
}
} // namespace
