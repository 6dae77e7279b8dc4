/*
 * Turns nodes of the folder model into tree items. The constructor picks the pictures by the
 * node's type; opening an item then builds its sub-items, from the disk for "Folder" and "PC" and
 * from the nodes already in the model for the rest. Path, text and recorder flag are read from the
 * node at each call and not copied, so child nodes and the sub-items that show them have to be
 * replaced together. Opening or closing also starts a short timer, which ends the turning picture
 * of the button.
 */
#include "shell/widgets/FVTreeViewItem.h"

#include "platform/fonts/TextFont.h"
#include "shell/widgets/FolderModel.h"
#include "shell/l10n/UIFont.h"
#include "shell/settings/ApplicationState.h"
#include "shell/util/NameQuicksort.h"

#include <BinaryData.h>

namespace FVTreeViewItemArt
{
Image load (const char* data, int size)
{
    // The cache finds a picture by the address of its data, so the items of a tree share one
    // decoded copy.
    return ImageCache::getFromMemory (data, size);
}

/** The icon of an item by the exact value of its "type"; none for other values. */
Image iconForType (const String& type)
{
    if (type == "Recorder") return load (BinaryData::tree_icon_recorder_png, BinaryData::tree_icon_recorder_pngSize);
    if (type == "PC")       return load (BinaryData::tree_icon_pc_png, BinaryData::tree_icon_pc_pngSize);
    if (type == "Folder")   return load (BinaryData::tree_icon_folder_png, BinaryData::tree_icon_folder_pngSize);
    if (type == "Desktop")  return load (BinaryData::tree_icon_desktop_png, BinaryData::tree_icon_desktop_pngSize);
    return {};
}

Font itemFont (int itemHeight, const String& text)
{
    // The height is set last, so it holds whichever face the text's letters need: an item 20
    // pixels high gets 14 pixel text. Measuring and painting both use this font, which keeps the
    // item's width right for its text.
    return fontForText (getUIFont ("Area/FolderCtl"), text).withHeight (0.7f * (float) itemHeight);
}

void fillVertically (Graphics& g, Colour top, Colour bottom, int width, int height)
{
    g.setGradientFill (ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);
}
} // namespace FVTreeViewItemArt

FVTreeViewItem::FVTreeViewItem (XmlElement* elementToShow, Component* ownerToRepaint, FVTreeViewItemListener* itemListener,
                                bool isRootItem, bool shouldNotAutoSelect)
    : element (elementToShow), owner (ownerToRepaint), listener (itemListener), isRoot (isRootItem),
      noAutoSelect (shouldNotAutoSelect)
{
    using namespace FVTreeViewItemArt;
    setLinesDrawnForSubItems (false);

    const auto type = getType();
    icon = iconForType (type);
    isFolder = type == "Folder";
    closedImage = load (BinaryData::tree_closed_png, BinaryData::tree_closed_pngSize);
    transitionImage = load (BinaryData::tree_turning_png, BinaryData::tree_turning_pngSize);
    openImage = load (BinaryData::tree_open_png, BinaryData::tree_open_pngSize);

    // A node without a folder (the model's root) never stands for the current folder, not even
    // while there is none.
    if (! noAutoSelect && element != nullptr && getPath().isNotEmpty()
        && getPath() == ApplicationState::getCurrentFolder().getFullPathName())
        setSelected (true, true);
}

FVTreeViewItem::~FVTreeViewItem()
{
    stopTimer();
}

String FVTreeViewItem::getType() const
{
    return element != nullptr ? element->getAttributeValue (0) : String();
}

String FVTreeViewItem::getPath() const
{
    return element != nullptr ? element->getAttributeValue (1) : String();
}

bool FVTreeViewItem::isOnRecorder() const
{
    // A node without the third attribute gives an empty string here and so counts as not on the
    // recorder.
    return element != nullptr && element->getAttributeValue (2) == "true";
}

String FVTreeViewItem::getText() const
{
    return element != nullptr ? FolderModel::getNodeText (*element) : String();
}

bool FVTreeViewItem::mightContainSubItems()
{
    // The text node counts as a child too: a folder without sub-folders has 1 child and gets no
    // open button, one with a single sub-folder has 2 and gets it.
    return element != nullptr && element->getFirstChildElement() != nullptr && element->getNumChildElements() > 1;
}

String FVTreeViewItem::getUniqueName() const
{
    // The tree view joins these names into the identifiers by which it finds items and restores
    // their openness.
    return element != nullptr ? element->getTagName() : String();
}

void FVTreeViewItem::addSubItemsFromModel()
{
    // The text node is the item's own name, not a sub-folder. The tree takes ownership of the new
    // items.
    for (auto* child : element->getChildIterator())
        if (! child->isTextElement())
            addSubItem (new FVTreeViewItem (child, owner, listener, false, noAutoSelect));
}

void FVTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && element != nullptr)
    {
        refreshSubFolders();

        // Reached with no sub-items by the kinds that refreshSubFolders() leaves alone, on their
        // first opening, and by an empty folder, whose node then has nothing to add.
        if (getNumSubItems() == 0)
            addSubItemsFromModel();
    }

    if (listener != nullptr)
        listener->treeViewItemOpennessChanged (this, isNowOpen);

    // Tick 1 selects the turning picture; the first timer callback raises it to 2, which brings
    // back the open or closed picture and stops the timer.
    animationTick = 1;
    startTimer (turningFrameMs);
}

void FVTreeViewItem::timerCallback()
{
    // This only asks for a repaint; the painting comes later, when the tick has already moved on.
    if (owner != nullptr)
        owner->repaint();

    if (++animationTick > 1)
        stopTimer();
}

void FVTreeViewItem::refreshSubFolders()
{
    const auto type = getType();

    if (element == nullptr || (type != "Folder" && type != "PC"))
        return;

    // Going backwards keeps the remaining indexes valid while children are removed. The text node
    // stays, as it holds the name shown.
    for (int i = element->getNumChildElements(); --i >= 0;)
        if (auto* child = element->getChildElement (i); ! child->isTextElement())
            element->removeChildElement (child, true);

    clearSubItems();

    // Sorted as the model builder sorts (the file system lists in no useful order); a sub-folder
    // that leads back to this folder or one above it in the tree is left out.
    FolderReading reading;
    // The branch is collected through the parent items, so the item must already be in its tree;
    // otherwise links to folders above it would not be recognised.
    const auto branch = FolderModel::branchOf (getBranchFolders());

    // The empty flag leaves "isOnRecorder" off the new nodes, so their items count as not on the
    // recorder.
    for (auto* child : FolderModel::appendSubFolders (*element, File (getPath()), branch, {}, reading))
        addSubItem (new FVTreeViewItem (child, owner, listener, false, noAutoSelect));
}

Array<File> FVTreeViewItem::getBranchFolders() const
{
    Array<File> folders;

    // The walk goes upwards, so inserting at the front puts the top folder first. Items without a
    // path are passed over.
    for (const TreeViewItem* item = this; item != nullptr; item = item->getParentItem())
        if (auto* folderItem = dynamic_cast<const FVTreeViewItem*> (item); folderItem != nullptr && folderItem->getPath().isNotEmpty())
            folders.insert (0, File (folderItem->getPath()));

    return folders;
}

int FVTreeViewItem::getItemWidth() const
{
    // The 27 covers the 24 pixels left of the text in paintItem() and 3 more: a text 100 pixels
    // wide makes an item of 127.
    return FVTreeViewItemArt::itemFont (getItemHeight(), getText()).getStringWidth (getText()) + 27;
}

void FVTreeViewItem::paintItem (Graphics& g, int width, int height)
{
    using namespace FVTreeViewItemArt;

    if (element == nullptr)
        return;

    g.setOpacity (1.0f);
    const bool canTakeDrop = ! isOnRecorder() && getType() != "Recorder";

    // The drop colours win over the selection colours. An item on the recorder, or the recorder
    // itself, never shows them, whatever the listener answers.
    if (listener != nullptr && listener->isTreeViewItemDropTarget (this) && canTakeDrop)
    {
        fillVertically (g, Colour (79, 120, 107), Colour (131, 190, 152), width, height);
    }
    else if (isSelected())
    {
        fillVertically (g, Colour (79, 92, 107), Colour (131, 141, 152), width, height);
        g.setColour (Colour (48, 53, 60));
        g.drawRect (0, 0, width, height, 1);
    }

    if (icon.isValid())
        g.drawImageAt (icon, 3, 3);

    g.setColour (Colours::white);
    g.setFont (itemFont (height, getText()));
    g.drawText (getText(), 24, 1, width - 4, height, Justification::centredLeft, true);
}

void FVTreeViewItem::paintOpenCloseButton (Graphics& g, const Rectangle<float>& area, Colour, bool)
{
    g.setOpacity (1.0f);
    const auto& image = animationTick == 1 ? transitionImage : (isOpen() ? openImage : closedImage);
    g.drawImageAt (image, (int) area.getX() + 12, (int) area.getY() + 5);
}

void FVTreeViewItem::itemClicked (const MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && listener != nullptr)
        listener->treeViewItemRightClicked (this);
}

void FVTreeViewItem::itemDoubleClicked (const MouseEvent& event)
{
    if (isFolder && listener != nullptr)
        listener->treeViewItemDoubleClicked (this, event);
}

void FVTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && listener != nullptr)
        listener->treeViewItemSelected (this);
}

String FVTreeViewItem::getTooltip()
{
    return {};
}

var FVTreeViewItem::getDragSourceDescription()
{
    return "TreeView Items";
}

bool FVTreeViewItem::containsFolderOf (const FVTreeViewItem* other) const
{
    if (other == nullptr)
        return false;

    const auto own = getPath();
    auto walked = File (other->getPath());

    // A quick way out: if own appears nowhere in the other path, no folder above it can match.
    if (! other->getPath().contains (own))
        return false;

    // Climbs from the other folder one parent at a time, comparing whole paths. With own "/a/b",
    // the path "/a/bc" passes the test above, does not match, and its parent "/a" is shorter than
    // own, so the answer is false; "/a/b/c" matches after one step.
    for (;;)
    {
        const auto path = walked.getFullPathName();

        if (path.length() < own.length())
            return false;

        if (path == own)
            return true;

        const auto parent = walked.getParentDirectory();

        // The root is its own parent. This ends the walk for an own path that is empty, where the
        // length test can't.
        if (parent == walked)
            return false;

        walked = parent;
    }
}

void FVTreeViewItem::openParents()
{
    for (auto* parent = getParentItem(); parent != nullptr; parent = parent->getParentItem())
        parent->setOpen (true);
}

void FVTreeViewItem::sortSiblings()
{
    auto* parent = getParentItem();

    if (parent == nullptr)
        return;

    Array<FVTreeViewItem*> siblings;

    for (int i = 0; i < parent->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<FVTreeViewItem*> (parent->getSubItem (i)))
            siblings.add (item);

    // An item of another class would be removed below and not added back, so nothing is moved
    // unless all were collected.
    if (siblings.size() != parent->getNumSubItems())
        return;

    // The sort takes the last index, not the count: 2 for three siblings.
    sortTreeViewItems (siblings.data(), siblings.size() - 1);

    // Passing false removes the items without deleting them; this item is among them, and the
    // pointers are added back in the new order.
    for (int i = parent->getNumSubItems(); --i >= 0;)
        parent->removeSubItem (i, false);

    for (auto* item : siblings)
        parent->addSubItem (item);
}

void sortTreeViewItems (FVTreeViewItem** items, int lastIndex)
{
    quicksortByName (items, lastIndex, [] (const FVTreeViewItem* a, const FVTreeViewItem* b)
                     { return a->getText().compareIgnoreCase (b->getText()); });
}
