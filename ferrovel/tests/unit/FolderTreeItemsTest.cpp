/*
 * Checks the folder model, an XML tree with one element per folder, and the tree items that show
 * it, along with the search for a recorder's movie folders. The model is filled a level or two
 * deep; an item reads further levels into its element when it is opened, so many tests open items
 * and then look at both the items and the XML below them. Items point into the XML elements, so
 * the XML is declared before the tree and outlives the items. A recording listener turns what the
 * items report into text that can be compared.
 */
#include "support/TestEnvironment.h"
#include "shell/recorder/RecorderMovieFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FVTreeViewItem.h"
#include "shell/widgets/FolderModel.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// Missing parents are created along with a nested name, so "trips/Alps" gives both folders.
File makeFolderTree (const String& name, const StringArray& folders)
{
    auto root = FerrovelTest::TestEnvironment::get().makeScratchFolder (name);
    for (auto& folder : folders)
        root.getChildFile (folder).createDirectory();
    return root;
}

// Keeps the order of the attributes, which the tests compare because they also read values by
// index.
StringArray attributeNames (const XmlElement& node)
{
    StringArray names;
    for (int i = 0; i < node.getNumAttributes(); ++i)
        names.add (node.getAttributeName (i));
    return names;
}

StringArray childTags (const XmlElement& node)
{
    StringArray tags;
    for (auto* child : node.getChildIterator())
        if (! child->isTextElement())
            tags.add (child->getTagName());
    return tags;
}

/** Records what the items report. */
struct RecordingItemListener : public FVTreeViewItemListener
{
    void treeViewItemSelected (FVTreeViewItem* item) override { events.add ("selected " + item->getText()); }
    void treeViewItemRightClicked (FVTreeViewItem* item) override { events.add ("right " + item->getText()); }
    void treeViewItemDoubleClicked (FVTreeViewItem* item, const MouseEvent&) override { events.add ("double " + item->getText()); }
    void treeViewItemOpennessChanged (FVTreeViewItem* item, bool open) override
    {
        events.add ((open ? "opened " : "closed ") + item->getText());
    }

    // One text per report, in the order received, so a comparison of the whole list also catches
    // reports that should not have come.
    StringArray events;
};

// Builds a mouse event without a real click. The modifiers and the number of clicks are what the
// tests vary; position and pressure stay at zero.
MouseEvent clickWith (ModifierKeys mods, Component& on, int clicks)
{
    const auto now = Time::getCurrentTime();
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on,
                       now, {}, now, clicks, false);
}

TEST (FolderModel, SubFoldersInNameOrderWithAttributesInOrder)
{
    auto media = makeFolderTree ("model-order", { "trips/Alps", "trips/beach", "Birthday", "alps", "My Clips" });

    XmlElement pc ("PC");
    addFolderElements (&pc, media, false);

    // Each tag is the folder's name as it stands, even with a blank as in "My Clips", and the
    // order ignores case.
    EXPECT_EQ (StringArray ({ "alps", "Birthday", "My Clips", "trips" }), childTags (pc));
    auto* trips = pc.getChildByName ("trips");
    ASSERT_NE (nullptr, trips);
    EXPECT_EQ (StringArray ({ "type", "path", "isOnRecorder" }), attributeNames (*trips));
    EXPECT_EQ (String ("Folder"), trips->getAttributeValue (0));
    EXPECT_EQ (media.getChildFile ("trips").getFullPathName(), trips->getAttributeValue (1));
    EXPECT_EQ (String ("false"), trips->getAttributeValue (2));
    EXPECT_EQ (String ("trips"), FolderModel::getNodeText (*trips));
    // The children of trips are there without anything having been opened: the model reads one
    // level beyond the first.
    EXPECT_EQ (StringArray ({ "Alps", "beach" }), childTags (*trips));
}

TEST (FolderModel, LinkLoopsEndTheWalk)
{
    auto media = makeFolderTree ("model-loops", { "a/b", "x" });
    // A link back to the top, and two folders whose links lead into each other.
    ASSERT_EQ (0, ::symlink (media.getFullPathName().toRawUTF8(), media.getChildFile ("a/up").getFullPathName().toRawUTF8()));
    // Together the links form a ring: a/b/tox leads to x, and x/toa leads back to a. Followed
    // without a check, the walk would never end.
    ASSERT_EQ (0, ::symlink (media.getChildFile ("x").getFullPathName().toRawUTF8(), media.getChildFile ("a/b/tox").getFullPathName().toRawUTF8()));
    ASSERT_EQ (0, ::symlink (media.getChildFile ("a").getFullPathName().toRawUTF8(), media.getChildFile ("x/toa").getFullPathName().toRawUTF8()));

    XmlElement root ("root");
    auto* pc = FolderModel::appendNode (root, "PC", "PC", media.getFullPathName(), "Media");
    addFolderElements (pc, media, false);

    auto* a = pc->getChildByName ("a");
    ASSERT_NE (nullptr, a);
    // "up" is missing because it leads to the media folder, which is already above it in this
    // branch.
    EXPECT_EQ (StringArray ({ "b" }), childTags (*a));
    // "toa" stays, because the folder a is not above x; being linked elsewhere in the tree is no
    // reason to drop it.
    EXPECT_EQ (StringArray ({ "toa" }), childTags (*pc->getChildByName ("x")));

    // The folders below are read as their items are opened, knowing the branch above them.
    RecordingItemListener listener;
    TreeView tree;
    auto* rootItem = new FVTreeViewItem (&root, &tree, &listener, true, true);
    tree.setRootItem (rootItem);
    auto* pcItem = new FVTreeViewItem (pc, &tree, &listener, false, true);
    rootItem->addSubItem (pcItem);
    // Walks down by name from the media item and opens each item before searching its children,
    // since they may be read only then. It gives null when a name is not found, and otherwise the
    // last item, opened.
    const auto open = [&] (StringArray names)
    {
        TreeViewItem* item = pcItem;
        for (const auto& name : names)
        {
            item->setOpen (true);
            TreeViewItem* next = nullptr;
            for (int i = 0; i < item->getNumSubItems(); ++i)
                if (static_cast<FVTreeViewItem*> (item->getSubItem (i))->getText() == name)
                    next = item->getSubItem (i);
            // The cast gives this return the same type as the last one, which the lambda needs to
            // deduce its return type.
            if (next == nullptr)
                return (FVTreeViewItem*) nullptr;
            item = next;
        }
        item->setOpen (true);
        return static_cast<FVTreeViewItem*> (item);
    };

    // The branch here is media, a, b and x, the last reached through tox. The one folder in x is
    // toa, which leads to a, already in the branch, so nothing is left to show.
    auto* tox = open ({ "a", "b", "tox" });
    ASSERT_NE (nullptr, tox);
    EXPECT_TRUE (childTags (*tox->getXmlElement()).isEmpty()); // its "toa" leads back to "a"
    EXPECT_EQ (0, tox->getNumSubItems());
    auto* toa = open ({ "x", "toa" });
    ASSERT_NE (nullptr, toa);
    // Now the branch is media, x and a. Of a's children, "up" leads to media and is dropped, while
    // b is new and stays. The same folder thus shows different children depending on how it was
    // reached.
    EXPECT_EQ (StringArray ({ "b" }), childTags (*toa->getXmlElement()));
    EXPECT_TRUE (childTags (*open ({ "x", "toa", "b" })->getXmlElement()).isEmpty()); // "tox" leads back to "x"

    // The tree does not own its root item, so it has to be deleted explicitly; the sub-items go
    // with it.
    tree.deleteRootItem();
}

TEST (FolderTreeItem, RefreshedChildrenAreSortedAndCarryNoRecorderMark)
{
    auto media = makeFolderTree ("refresh", { "zeta", "Alpha", "mid/inner" });
    XmlElement root ("root");
    auto* pc = FolderModel::appendNode (root, "PC", "PC", media.getFullPathName(), "Media");
    auto* desktop = FolderModel::appendNode (root, "Desktop", "Desktop", media.getParentDirectory().getFullPathName(), "Desktop");
    addFolderElements (pc, media, false);

    RecordingItemListener listener;
    TreeView tree;
    auto* rootItem = new FVTreeViewItem (&root, &tree, &listener, true, true);
    tree.setRootItem (rootItem);
    auto* pcItem = new FVTreeViewItem (pc, &tree, &listener, false, true);
    // The desktop node was never filled with folders, so its item has nothing to open, unlike the
    // media item.
    auto* desktopItem = new FVTreeViewItem (desktop, &tree, &listener, false, true);
    rootItem->addSubItem (desktopItem);
    rootItem->addSubItem (pcItem);

    EXPECT_FALSE (desktopItem->mightContainSubItems());
    EXPECT_TRUE (pcItem->mightContainSubItems());

    // This folder is made after the model was filled, so it can appear only if opening the item
    // reads the disk again.
    media.getChildFile ("beta").createDirectory();
    pcItem->setOpen (true);

    ASSERT_EQ (4, pcItem->getNumSubItems());
    StringArray shown;
    for (int i = 0; i < pcItem->getNumSubItems(); ++i)
        shown.add (static_cast<FVTreeViewItem*> (pcItem->getSubItem (i))->getText());
    EXPECT_EQ (StringArray ({ "Alpha", "beta", "mid", "zeta" }), shown);

    auto* mid = static_cast<FVTreeViewItem*> (pcItem->getSubItem (2));
    // Nodes made by opening an item have two attributes, while those from addFolderElements have
    // "isOnRecorder" as a third. Without it, the item counts as not on the recorder.
    EXPECT_EQ (StringArray ({ "type", "path" }), attributeNames (*mid->getXmlElement()));
    EXPECT_FALSE (mid->isOnRecorder());
    // The level below a re-read folder is read as well, which is how mid knows that it can be
    // opened.
    EXPECT_EQ (StringArray ({ "inner" }), childTags (*mid->getXmlElement()));
    EXPECT_TRUE (mid->mightContainSubItems());
    EXPECT_TRUE (listener.events.contains ("opened Media"));
    EXPECT_TRUE (pcItem->isShowingTurningFrame());

    tree.deleteRootItem();
}

TEST (FolderTreeItem, SelectsItselfOnlyWhenAskedTo)
{
    auto media = makeFolderTree ("self-select", { "clips" });
    // The current folder is state shared by the whole program, so it is set before the items are
    // built and cleared again further down.
    ApplicationState::setCurrentFolder (media.getChildFile ("clips"));
    XmlElement pc ("PC");
    addFolderElements (&pc, media, false);
    auto* clips = pc.getChildByName ("clips");

    RecordingItemListener listener;
    // The two items differ in the last argument alone. With false, the item compares its path with
    // the current folder while it is built, and selects and reports itself; with true it stays
    // quiet, so one report is expected and not two.
    FVTreeViewItem automatic (clips, nullptr, &listener, false, false);
    FVTreeViewItem quiet (clips, nullptr, &listener, false, true);

    EXPECT_TRUE (automatic.isSelected());
    EXPECT_FALSE (quiet.isSelected());
    EXPECT_EQ (StringArray ({ "selected clips" }), listener.events);

    // Without a current folder, the model's root (no "path") does not take it for its own.
    ApplicationState::setCurrentFolder ({});
    XmlElement root ("root");
    FVTreeViewItem rootItem (&root, nullptr, &listener, true, false);
    EXPECT_FALSE (rootItem.isSelected());
}

TEST (FolderTreeItem, ReportsRightClicksAndFolderDoubleClicksOnly)
{
    XmlElement root ("root");
    auto* desktop = FolderModel::appendNode (root, "Desktop", "Desktop", "/home/u/Desktop", "Desktop");
    auto* folder = FolderModel::appendNode (root, "clips", "Folder", "/home/u/Media/clips", "clips", "false");

    RecordingItemListener listener;
    FVTreeViewItem desktopItem (desktop, nullptr, &listener, false, true);
    FVTreeViewItem folderItem (folder, nullptr, &listener, false, true);
    Component surface;

    desktopItem.itemClicked (clickWith (ModifierKeys (ModifierKeys::rightButtonModifier), surface, 1));
    desktopItem.itemClicked (clickWith (ModifierKeys (ModifierKeys::leftButtonModifier), surface, 1));
    desktopItem.itemDoubleClicked (clickWith (ModifierKeys (ModifierKeys::leftButtonModifier), surface, 2));
    folderItem.itemDoubleClicked (clickWith (ModifierKeys (ModifierKeys::leftButtonModifier), surface, 2));

    // Four clicks give two reports. A single left click is not reported, and neither is a double
    // click on the desktop, whose type is "Desktop" and not "Folder".
    EXPECT_EQ (StringArray ({ "right Desktop", "double clips" }), listener.events);
    EXPECT_EQ (String ("TreeView Items"), desktopItem.getDragSourceDescription().toString());
    EXPECT_TRUE (desktopItem.getTooltip().isEmpty());
}

TEST (FolderTreeItem, ContainsFolderOfByWholeNames)
{
    struct Case { const char* own; const char* other; bool contains; };
    // A folder contains itself and what lies below it. "/a/bc" begins with the characters of
    // "/a/b" but is another folder, so the comparison has to end at a separator; it also respects
    // case, as "/a/B" shows.
    const Case cases[] = {
        { "/a/b", "/a/b", true },
        { "/a/b", "/a/b/c/d", true },
        { "/a/b", "/a/bc", false },
        { "/a/b", "/a/bc/d", false },
        { "/a/b", "/a", false },
        { "/a/b", "/x/a/b", false },
        { "/a/B", "/a/b/c", false },
    };

    XmlElement root ("root");
    RecordingItemListener listener;

    for (const auto& c : cases)
    {
        // The new nodes belong to root, which keeps them until the end of the test, so the items
        // on the stack never outlive their elements.
        FVTreeViewItem own (FolderModel::appendNode (root, "own", "Folder", c.own, "own"), nullptr, &listener, false, true);
        FVTreeViewItem other (FolderModel::appendNode (root, "other", "Folder", c.other, "other"), nullptr, &listener, false, true);
        EXPECT_EQ (c.contains, own.containsFolderOf (&other)) << c.own << " / " << c.other;
    }

    FVTreeViewItem own (FolderModel::appendNode (root, "own", "Folder", "/a", "own"), nullptr, &listener, false, true);
    EXPECT_FALSE (own.containsFolderOf (nullptr));
}

TEST (FolderTreeItem, SortSiblingsOrdersByTextIgnoringCase)
{
    XmlElement root ("root");
    RecordingItemListener listener;
    TreeView tree;
    auto* rootItem = new FVTreeViewItem (&root, &tree, &listener, true, true);
    tree.setRootItem (rootItem);

    const StringArray names { "delta", "Bravo", "alpha", "Echo", "charlie", "golf", "Foxtrot", "india", "hotel", "Juliet" };
    for (auto& name : names)
        rootItem->addSubItem (new FVTreeViewItem (FolderModel::appendNode (root, name, "Folder", "/m/" + name, name), &tree, &listener, false, true));

    // Called on one child, the sort reorders all children of its parent, itself included: "delta"
    // moves from index 0 to index 3. A pointer to an item stays usable, but an index taken before
    // the call may mean another item after it.
    static_cast<FVTreeViewItem*> (rootItem->getSubItem (0))->sortSiblings();

    StringArray shown;
    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        shown.add (static_cast<FVTreeViewItem*> (rootItem->getSubItem (i))->getText());
    EXPECT_EQ (StringArray ({ "alpha", "Bravo", "charlie", "delta", "Echo", "Foxtrot", "golf", "hotel", "india", "Juliet" }), shown);

    tree.deleteRootItem();
}

TEST (RecorderMovieFolders, OnlyNumberedFoldersAndTheRetriedMountName)
{
    // REC has a DCIM folder but no numbered one in it, so the search goes on to the same mount
    // name with a number behind it. In "REC 3", 099 is too low and ABC is no number, while
    // 101_jexa counts despite its lower case. The folder in "REC 5" is not added to those of "REC
    // 3".
    auto scratch = makeFolderTree ("recorder-retry", { "REC/DCIM/MISC", "REC 3/DCIM/100_JEXA", "REC 3/DCIM/099_JEXA",
                                                       "REC 3/DCIM/ABC_JEXA", "REC 3/DCIM/101_jexa", "REC 5/DCIM/102_JEXA" });
    const auto root = scratch.getChildFile ("REC").getFullPathName();

    OwnedArray<File> folders;
    ASSERT_EQ (2, findRecorderMovieFoldersBelow (root + "/DCIM", root, folders));
    EXPECT_EQ (scratch.getChildFile ("REC 3/DCIM/100_JEXA"), *folders[0]);
    EXPECT_EQ (scratch.getChildFile ("REC 3/DCIM/101_jexa"), *folders[1]);

    // Folders on the drive itself win over the other mount names.
    scratch.getChildFile ("REC/DCIM/100_JEXA").createDirectory();
    // The same list is used again and now holds one folder, not three: each search replaces the
    // earlier result.
    ASSERT_EQ (1, findRecorderMovieFoldersBelow (root + "/DCIM", root, folders));
    EXPECT_EQ (scratch.getChildFile ("REC/DCIM/100_JEXA"), *folders[0]);

    EXPECT_EQ (0, findRecorderMovieFoldersBelow (scratch.getChildFile ("none/DCIM").getFullPathName(),
                                                 scratch.getChildFile ("none").getFullPathName(), folders));
}
} // namespace
