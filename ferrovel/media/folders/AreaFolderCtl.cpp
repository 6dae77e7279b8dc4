/*
 * Shows the folders as a tree of items built over an XML model and keeps its selection in step
 * with the application's current folder. A selection goes out through requestListener, and a
 * refusal restores the former one; a folder change from outside comes in through
 * currentFolderChanged. Recorder changes and closed items arrive as posted messages, so they are
 * handled after the call that caused them. Items are raw pointers into a tree that can be rebuilt,
 * so the kept ones are cleared before a branch is deleted or checked against the tree afterwards.
 */
#include "media/folders/AreaFolderCtl.h"

#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FolderModel.h"

#include <BinaryData.h>

namespace AreaFolderCtlParts
{
constexpr int timerIntervalMs = 50;
constexpr int treeTop = 32;

/** A recorder message: only its type travels. */
struct RecorderMessage : public Message
{
    explicit RecorderMessage (int messageType) : type (messageType) {}
    const int type;
};

/** An item was closed: the item travels as its place in the tree, looked up when handled. */
struct ItemClosedMessage : public Message
{
    explicit ItemClosedMessage (const String& id) : itemId (id) {}
    const String itemId;
};

// The manager is used without a null check, so it must exist before the panel is constructed.
String text (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

/** The panel's tree takes no drags itself (the toolkit's tree takes every drag, to re-order its
    items): thumbnails dragged over it reach the panel, which finds the row under the mouse. */
struct FolderTreeView : public TreeView
{
    using TreeView::TreeView;
    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
    bool isInterestedInFileDrag (const StringArray&) override { return false; }
};
} // namespace AreaFolderCtlParts

AreaFolderCtl::AreaFolderCtl()
    : pointerWatch (*this, [this] { wakeHoverLook(); })
{
    using namespace AreaFolderCtlParts;
    setName ("AreaFolderCtl");

    functionImage = ImageCache::getFromMemory (BinaryData::folder_function_normal_png, BinaryData::folder_function_normal_pngSize);
    functionPressedImage = ImageCache::getFromMemory (BinaryData::folder_function_pressed_png, BinaryData::folder_function_pressed_pngSize);
    functionDrawable = std::make_unique<DrawableImage>();
    functionDrawable->setImage (functionImage);
    functionPressedDrawable = std::make_unique<DrawableImage>();
    functionPressedDrawable->setImage (functionPressedImage);

    // The recorder entry goes into the model first, ahead of the desktop and the media folder; one
    // attached later is inserted at row 0 by addRecorderRoot.
    if (TargetDriveAcquire::getInstance()->isConnected())
        makeRecorderElement();

    FolderModel::appendNode (model, "Desktop", "Desktop",
                             File::getSpecialLocation (File::userDesktopDirectory).getFullPathName(),
                             text ("Area/FolderCtl/IconDesktop"));
    const auto media = getMediaFolderPath();
    addFolderElements (FolderModel::appendNode (model, "PC", "PC", media, text ("Area/FolderCtl/IconMovieFolder")),
                       File (media), false);

    tree = std::make_unique<FolderTreeView> ("FolderTree");
    addAndMakeVisible (tree.get());
    rootItem = std::make_unique<FVTreeViewItem> (&model, this, this, true, false);
    tree->setRootItem (rootItem.get());
    tree->setRootItemVisible (false);
    tree->setMultiSelectEnabled (false);

    // The root is opened first, then each top entry, so the panel starts with its first level
    // unfolded.
    rootItem->setOpen (true);
    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        rootItem->getSubItem (i)->setOpen (true);

    functionButton = std::make_unique<DrawableButton> ("Function", DrawableButton::ImageRaw);
    functionButton->setImages (functionDrawable.get(), nullptr, functionPressedDrawable.get());
    functionButton->setWantsKeyboardFocus (false);
    functionButton->addListener (this);
    // Added without being made visible: timerCallback shows the button once it finds the mouse
    // inside the panel.
    addChildComponent (functionButton.get());
    setWantsKeyboardFocus (true);

    startTimer (timerIntervalMs);
}

// The tree view holds its root as a raw pointer and does not own it, so the root is detached
// before it is deleted. Left to member order, rootItem would go first and the view would still
// point at it. The kept item pointers are cleared before that for the same reason.
AreaFolderCtl::~AreaFolderCtl()
{
    stopTimer();
    closeRenameEditor();
    renameEditor.reset();
    dropTarget = currentItem = previousItem = renameItem = nullptr;
    tree->setRootItem (nullptr);
    rootItem.reset();
    draggedFiles.clear();
}

XmlElement* AreaFolderCtl::makeRecorderElement()
{
    auto* recorder = FolderModel::appendNode (model, "Recorder", "Recorder", getRecorderDcimPath(),
                                              AreaFolderCtlParts::text ("Area/FolderCtl/IconRecorderFolder"));
    // Attribute 1 is read back as the folder's path, so this depends on the order in which
    // appendNode writes the attributes.
    addFolderElements (recorder, File (recorder->getAttributeValue (1)), true);
    return recorder;
}

FVTreeViewItem* AreaFolderCtl::makeItem (XmlElement* element)
{
    return new FVTreeViewItem (element, this, this, false, false);
}

void AreaFolderCtl::currentFileChanged() {}
void AreaFolderCtl::currentModeChanged() {}

// Searches depth first and compares whole path strings. It looks only at items that exist now and
// opens nothing, so a folder whose item has not been made yet gives null.
FVTreeViewItem* AreaFolderCtl::findItemWithPath (TreeViewItem& parent, const String& path) const
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        auto* item = dynamic_cast<FVTreeViewItem*> (parent.getSubItem (i));

        if (item == nullptr)
            continue;

        if (item->getPath() == path)
            return item;

        if (item->mightContainSubItems())
            if (auto* found = findItemWithPath (*item, path))
                return found;
    }

    return nullptr;
}

void AreaFolderCtl::currentFolderChanged()
{
    if (! ApplicationState::shouldSelectFolderInTree())
        return;

    // The flag is still set while the item is selected, so the selection asks for no change.
    if (auto* item = findItemWithPath (*rootItem, ApplicationState::getCurrentFolder().getFullPathName()))
    {
        item->setSelected (true, true);
        tree->scrollToKeepItemVisible (item);
    }

    // Cleared even when no item matched; otherwise the user's next selection would be taken for a
    // followed one and would ask for no folder change.
    ApplicationState::setSelectFolderInTree (false);
}

// The candidate is only compared by address and never dereferenced, so this may be asked about a
// pointer whose item has been deleted. Null gives false; the hidden root counts as in the tree.
bool AreaFolderCtl::isInTree (const TreeViewItem* item) const
{
    if (item == nullptr)
        return false;

    std::function<bool (const TreeViewItem&)> holds = [&] (const TreeViewItem& parent)
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* sub = parent.getSubItem (i);
            if (sub == item || holds (*sub))
                return true;
        }
        return false;
    };

    return item == rootItem.get() || holds (*rootItem);
}

void AreaFolderCtl::forgetItemsNotInTree()
{
    // The loop runs over the addresses of the members, so writing through kept clears the member
    // itself.
    for (auto** kept : { &dropTarget, &currentItem, &previousItem, &renameItem })
        if (*kept != nullptr && ! isInTree (*kept))
            *kept = nullptr;
}

// Must run while the branch still exists, because it climbs from each kept item through its
// parents. The branch's own item counts as part of it.
void AreaFolderCtl::forgetItemsIn (TreeViewItem& branch)
{
    std::function<bool (const TreeViewItem*)> inBranch = [&] (const TreeViewItem* candidate)
    {
        for (auto* p = candidate; p != nullptr; p = p->getParentItem())
            if (p == &branch)
                return true;
        return false;
    };

    // isInTree has to come first: inBranch dereferences the candidate, which a pointer to a
    // deleted item would not survive.
    for (auto** kept : { &dropTarget, &currentItem, &previousItem, &renameItem })
        if (*kept != nullptr && isInTree (*kept) && inBranch (*kept))
            *kept = nullptr;
}

// With no listener there is nobody to refuse, so the answer is yes.
bool AreaFolderCtl::askForFolder (const File& folder)
{
    return requestListener == nullptr || requestListener->requestChangeCurrentFolder (folder);
}

// Records the new selection first and asks afterwards, so during the request getCurrentItem
// already gives the new item. The former pair is kept in locals to undo this on a refusal.
void AreaFolderCtl::treeViewItemSelected (FVTreeViewItem* item)
{
    // Swallows the callback caused by putting a refused selection back; without it the restored
    // item would ask for its folder in turn.
    if (ignoreNextSelection)
    {
        ignoreNextSelection = false;
        return;
    }

    auto* formerPrevious = previousItem;
    auto* formerCurrent = currentItem;
    previousItem = currentItem;
    currentItem = item;

    // The pointers are updated even when no request follows, as when currentFolderChanged made the
    // selection.
    if (ApplicationState::shouldSelectFolderInTree() || item == nullptr || requestListener == nullptr)
        return;

    const File folder (item->getPath());

    // The same folder is still requested when another mode is showing, so selecting it can lead
    // back to the thumbnails.
    if (folder == ApplicationState::getCurrentFolder() && ApplicationState::getCurrentMode() == ModeType::thumbnail)
        return;

    // Counted before the request, so a refused one counts as asked too; removeRecorderRoot relies
    // on this.
    ++selectionRequests;

    if (requestListener->requestChangeCurrentFolder (folder))
        return;

    // Refused: the tree goes back to what it showed, but never to an item that is gone.
    previousItem = isInTree (formerPrevious) ? formerPrevious : nullptr;
    currentItem = isInTree (formerCurrent) ? formerCurrent : nullptr;

    // Example: current A, previous B, and the user selects C. The pointers become C and A; on
    // refusal they return to A and B, and A is selected again with its callback ignored. The flag
    // must be set before setSelected, which triggers that callback.
    if (currentItem != nullptr && currentItem != item)
    {
        ignoreNextSelection = true;
        currentItem->setSelected (true, true);
    }
    else if (currentItem == nullptr)
    {
        // There is no former item to return to, so the refused one is just deselected, without a
        // callback.
        item->setSelected (false, false, dontSendNotification);
    }
}

void AreaFolderCtl::treeViewItemOpennessChanged (FVTreeViewItem* item, bool isNowOpen)
{
    if (isNowOpen)
    {
        // Opening re-reads the folder and makes its sub-items anew: kept pointers into the old ones
        // are dropped, and an item that selected itself leaves one selection in the tree.
        forgetItemsNotInTree();

        if (currentItem != nullptr && currentItem->isSelected())
            currentItem->setSelected (true, true, dontSendNotification);

        return;
    }

    // The closing is dealt with in handleMessage, after this callback has returned. The identifier
    // string is sent because the item may be deleted before then.
    if (item != nullptr)
        postMessage (new AreaFolderCtlParts::ItemClosedMessage (item->getItemIdentifierString()));
}

void AreaFolderCtl::treeViewItemRightClicked (FVTreeViewItem* item)
{
    showFolderMenu (item);
}

void AreaFolderCtl::treeViewItemDoubleClicked (FVTreeViewItem* item, const MouseEvent& event)
{
    if (item != nullptr && ! item->isOnRecorder() && event.mods.isLeftButtonDown())
        startRename (item);
}

// The selected row is never reported, matching canTakeDrop. Multiple selection is off, so index 0
// is the only selected item.
bool AreaFolderCtl::isTreeViewItemDropTarget (FVTreeViewItem* item)
{
    return item != nullptr && item == dropTarget && item != tree->getSelectedItem (0);
}

void AreaFolderCtl::buttonClicked (Button* button)
{
    if (button == functionButton.get())
        showFolderMenu (dynamic_cast<FVTreeViewItem*> (tree->getSelectedItem (0)));
}

// Compares the pointer with the panel's bounds, so it also counts as inside while over the tree or
// the button. The button is updated before the rest check, so the last look before the timer stops
// leaves it in the right state.
void AreaFolderCtl::timerCallback()
{
    const bool mouseInside = getLocalBounds().contains (getMouseXYRelative());

    if (functionButton->isVisible() != mouseInside)
    {
        functionButton->setVisible (mouseInside);
        repaint();
    }
    if (pointerWatch.pointerHasRested())
        stopTimer();
}

void AreaFolderCtl::wakeHoverLook()
{
    // Starting a running timer resets its countdown, so without this check moves arriving faster
    // than every 50 ms would keep putting off the look.
    if (! isTimerRunning())
        startTimer (AreaFolderCtlParts::timerIntervalMs);
}

void AreaFolderCtl::postFolderMessage (int type)
{
    // The message queue takes ownership of the message, and JUCE drops it if the panel is
    // destroyed before delivery.
    postMessage (new AreaFolderCtlParts::RecorderMessage (type));
}

void AreaFolderCtl::handleMessage (const Message& message)
{
    if (auto* recorder = dynamic_cast<const AreaFolderCtlParts::RecorderMessage*> (&message))
    {
        if (recorder->type == removeRecorderMessage)
            removeRecorderRoot();
        else if (recorder->type == addRecorderMessage)
            addRecorderRoot();

        return;
    }

    auto* closed = dynamic_cast<const AreaFolderCtlParts::ItemClosedMessage*> (&message);

    if (closed == nullptr)
        return;

    // The tree may have changed since the message was posted, and currentItem is passed to
    // containsFolderOf below, so stale pointers go first.
    forgetItemsNotInTree();
    auto* item = dynamic_cast<FVTreeViewItem*> (tree->findItemFromIdentifierString (closed->itemId));

    // Closing a folder that holds the current one moves the selection up to the closed folder,
    // which then asks for its own folder through treeViewItemSelected. An identifier no longer in
    // the tree gives null and changes nothing.
    if (item != nullptr && ! item->isRootItem() && currentItem != nullptr && item->containsFolderOf (currentItem))
        item->setSelected (true, true);
}

// Looks at the top level only and goes by the type, so a folder deeper down cannot match.
FVTreeViewItem* AreaFolderCtl::findRecorderEntry() const
{
    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<FVTreeViewItem*> (rootItem->getSubItem (i)); item != nullptr && item->getType() == "Recorder")
            return item;

    return nullptr;
}

void AreaFolderCtl::addRecorderRoot()
{
    // Ends a running rename first, since the item being renamed may lie in the entry replaced
    // below.
    closeRenameEditor();

    // One recorder entry at most: an entry left from before is replaced.
    if (auto* old = findRecorderEntry())
    {
        // The element is fetched before its item is deleted, and is itself deleted last, so that
        // no item is left pointing at a freed element.
        auto* element = old->getXmlElement();
        forgetItemsIn (*old);
        rootItem->removeSubItem (old->getIndexInParent(), true);
        model.removeChildElement (element, true);
    }

    auto* item = makeItem (makeRecorderElement());
    // The tree takes ownership of the item and shows it as the top row.
    rootItem->addSubItem (item, 0);
    item->setOpen (true);
    item->setSelected (true, true);

    const File folder (item->getPath());

    if (requestListener != nullptr && isInTree (item)
        && (folder != ApplicationState::getCurrentFolder() || ApplicationState::getCurrentMode() != ModeType::thumbnail))
        requestListener->requestChangeCurrentFolder (folder);

    repaint();
}

void AreaFolderCtl::removeRecorderRoot()
{
    closeRenameEditor();
    auto* item = findRecorderEntry();

    // With no recorder entry there is nothing to do, so a second removal message has no effect.
    if (item == nullptr || item->getXmlElement() == nullptr)
        return;

    auto* parent = dynamic_cast<FVTreeViewItem*> (item->getParentItem());

    if (parent == nullptr || parent->getXmlElement() == nullptr)
        return;

    auto* element = item->getXmlElement();
    // Same order as in addRecorderRoot: pointers forgotten, item deleted, then its element.
    forgetItemsIn (*item);
    parent->removeSubItem (item->getIndexInParent(), true);
    parent->getXmlElement()->removeChildElement (element, true);

    if (auto* first = dynamic_cast<FVTreeViewItem*> (tree->getItemOnRow (0)))
    {
        // Example: the count is 7. If selecting makes a request it becomes 8 and nothing more is
        // asked; if treeViewItemSelected returned early it is still 7, and the request is made
        // here.
        const auto asked = selectionRequests;
        first->setSelected (true, true);

        // The selection has usually asked already; asking again would put a question the user has
        // just answered (a refused save prompt) straight back on screen.
        if (requestListener != nullptr && selectionRequests == asked)
            requestListener->requestChangeCurrentFolder (File (first->getPath()));
    }

    repaint();
}

void AreaFolderCtl::paint (Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    g.fillAll (Colour::greyLevel (62.0f / 255.0f));

    // Two bands of 14 pixels form a title strip 28 high, which ends 4 pixels above the tree's top
    // at 32.
    g.setGradientFill (ColourGradient (Colour (141, 141, 141), 0.0f, 0.0f, Colour (78, 78, 78), 0.0f, 14.0f, false));
    g.fillRect (0, 0, width, 14);
    g.setColour (Colour (50, 50, 50));
    g.fillRect (0, 14, width, 14);

    g.setColour (Colour (45, 45, 45));
    g.drawRect (0, 0, width, 14, 1);
    g.drawRect (0, 0, width, height, 1);

    auto* localize = LocalizeManager::getInstance();
    g.setColour (Colours::white);
    g.setFont (localize->getFont ("Area/FolderCtl/Title"));
    g.drawFittedText (localize->getMessage ("Area/FolderCtl/Title"), 12, 2, 64, 24, Justification::centredLeft, 1);
}

void AreaFolderCtl::resized()
{
    // One pixel stays free on the right for the frame line drawn by paint: a panel 200 wide and
    // 500 high gives a tree 199 wide and 468 high.
    tree->setBounds (0, AreaFolderCtlParts::treeTop, getWidth() - 1, getHeight() - AreaFolderCtlParts::treeTop);
    functionButton->setBounds (getWidth() - 42, 4, 44, 23);
}
