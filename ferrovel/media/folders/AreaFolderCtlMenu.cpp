/*
 * Shows the folder tree's context menu and carries out the chosen entry: new folder, rename,
 * delete or property. showFolderMenu enables the entries, waits for the choice and hands it to
 * runFolderMenuEntry, which passes it on. Menus, dialogs and folder changes can let the tree
 * change underneath, so item pointers are looked up or tested again after such steps. The XML
 * element behind an item has to change along with the item, and the disk operation comes first, so
 * a failed one leaves the tree as it was.
 */
#include "media/folders/AreaFolderCtl.h"

#include "media/folders/FolderMenuRules.h"
#include "media/folders/FolderPropertyDialog.h"
#include "platform/files/FolderRemoval.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FolderModel.h"

namespace AreaFolderCtlMenuParts
{
String text (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

// Holds the replaceable delete function in a function-local static, so it is created on first use
// and shared by every caller in the process.
AreaFolderCtl::FolderDeleter& folderDeleter()
{
    static AreaFolderCtl::FolderDeleter deleter;
    return deleter;
}

bool deleteFolderWithContents (const File& folder)
{
    // An empty deleter means the default, removeFolderTree; setting an empty one therefore brings
    // the default back.
    if (auto& deleter = folderDeleter())
        return deleter (folder);

    return removeFolderTree (folder);
}
} // namespace AreaFolderCtlMenuParts

void AreaFolderCtl::setFolderDeleter (FolderDeleter deleter)
{
    AreaFolderCtlMenuParts::folderDeleter() = std::move (deleter);
}

// messagePath is a key for the localized text, while title is passed on as it is given.
void AreaFolderCtl::showMessageBox (const String& messagePath, const String& title)
{
    runModalDialog (AreaFolderCtlMenuParts::text (messagePath), "", title, okBox, nullptr, false);
}

void AreaFolderCtl::showFolderMenu (FVTreeViewItem* item)
{
    using namespace AreaFolderCtlMenuParts;
    forgetItemsNotInTree();

    // Without an item the type and recorder arguments are placeholders, since the rules return
    // before reading them.
    const auto state = item != nullptr
                           ? folderMenuStateFor (true, item->getType(), item->isOnRecorder(), ApplicationState::getCurrentMode())
                           : folderMenuStateFor (false, {}, false, ApplicationState::getCurrentMode());
    PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (FolderMenuEntry::newFolder, text ("Area/FolderCtl/ContextMenuNew"), state.newFolder);
    menu.addItem (FolderMenuEntry::rename, text ("Area/FolderCtl/ContextMenuRename"), state.rename);
    menu.addItem (FolderMenuEntry::remove, text ("Area/FolderCtl/ContextMenuDelete"), state.remove);
    menu.addItem (FolderMenuEntry::property, text ("Area/Work/Thumbnail/Menu/Property"), state.property);

    // The item may leave the tree while the menu runs (a recorder message): it is looked up again.
    const auto itemId = item != nullptr ? item->getItemIdentifierString() : String();
    const int chosen = menu.showMenu (PopupMenu::Options().withMousePosition());

    // The toolkit returns 0 when the menu is dismissed without a choice, which is why the entry
    // identifiers start at 1.
    if (chosen == 0)
        return;

    auto* chosenItem = item != nullptr ? dynamic_cast<FVTreeViewItem*> (tree->findItemFromIdentifierString (itemId)) : nullptr;

    // Tells an item that vanished during the menu from a menu opened without one; acting on the
    // old pointer could touch a deleted item.
    if (item != nullptr && chosenItem == nullptr)
        return;

    runFolderMenuEntry (chosen, chosenItem);
}

// Property is handled apart because it changes nothing in the tree. The other entries need an item
// and have its parents opened first, so that its row can be shown.
void AreaFolderCtl::runFolderMenuEntry (int entry, FVTreeViewItem* item)
{
    if (entry == FolderMenuEntry::property)
    {
        // Without an item there is no folder to show.
        if (item != nullptr)
            showFolderProperty (File (item->getPath()), item->getType() == "PC" ? AreaFolderCtlMenuParts::text ("Area/FolderCtl/IconMovieFolder")
                                                                               : File (item->getPath()).getFileName(),
                                topFolderOf (*item));
        return;
    }

    if (item == nullptr)
        return;

    item->openParents();

    if (entry == FolderMenuEntry::newFolder)
        createNewFolder (item);
    else if (entry == FolderMenuEntry::rename)
        startRename (item);
    else if (entry == FolderMenuEntry::remove)
        deleteFolder (item);
}

// Makes the folder on disk, then its XML node, then the tree item built on that node, and finally
// asks for it to become the current folder.
void AreaFolderCtl::createNewFolder (FVTreeViewItem* item)
{
    if (item == nullptr || item->getXmlElement() == nullptr)
        return;

    const auto name = AreaFolderCtlMenuParts::text ("Area/FolderCtl/NewFolderName");
    File wanted;

    // An empty name would make no new folder but point at the item's own one.
    if (name.trim().isNotEmpty())
        wanted = File (File::createLegalPathName (File (item->getPath()).getChildFile (name).getFullPathName()));

    // A taken name gets a number from the toolkit, so "New" becomes "New (2)" when "New" exists,
    // rather than the existing folder being adopted.
    if (wanted != File() && wanted.exists())
        wanted = wanted.getNonexistentSibling (true);

    // The parent test rejects a localized name that leads elsewhere: "a/b" would have the parent
    // "a" instead of the item's folder.
    if (wanted == File() || wanted.getParentDirectory() != File (item->getPath()) || ! wanted.createDirectory().wasOk())
    {
        showMessageBox ("Other/Dialog/ErrFolder", "ERROR");
        return;
    }

    // Taken from the final path, so the node shows the number if one was added.
    const auto folderName = wanted.getFileName();
    auto* element = FolderModel::appendNode (*item->getXmlElement(), folderName, "Folder", wanted.getFullPathName(), folderName);
    auto* newItem = makeItem (element);
    item->addSubItem (newItem);
    newItem->setSelected (true, true);
    tree->scrollToKeepItemVisible (newItem);
    newItem->sortSiblings();

    // No request is needed when the thumbnail mode already shows this folder, for instance because
    // selecting the new item led there.
    if (requestListener != nullptr
        && (wanted != ApplicationState::getCurrentFolder() || ApplicationState::getCurrentMode() != ModeType::thumbnail))
        requestListener->requestChangeCurrentFolder (wanted);

    if (isInTree (item))
        item->setOpen (true);

    repaint();
}

void AreaFolderCtl::deleteFolder (FVTreeViewItem* item)
{
    if (item == nullptr || item->getXmlElement() == nullptr)
        return;

    auto* parent = dynamic_cast<FVTreeViewItem*> (item->getParentItem());

    if (parent == nullptr || parent->getXmlElement() == nullptr)
        return;

    tree->scrollToKeepItemVisible (item);

    // The tree test runs after the dialog has closed, because the item may have gone while the
    // question was open.
    if (runModalDialog (AreaFolderCtlMenuParts::text ("Other/Dialog/FolderDeleteNotify"), "",
                        AreaFolderCtlMenuParts::text ("Other/Dialog/Title"), okCancelBox, nullptr, false) != 1
        || ! isInTree (item))
        return;

    // Path and cache are worked out while the item and its folder still exist; both are needed
    // after the deletion.
    const File folder (item->getPath());
    const auto cache = folderOperationThumbnailCache (folder);
    parent->setSelected (true, true);

    // The visible mode refused to leave the folder: it may hold its files, so it stays.
    if (requestListener != nullptr && ApplicationState::getCurrentFolder() == folder)
        return;

    if (AreaFolderCtlMenuParts::deleteFolderWithContents (folder) && isInTree (item))
    {
        // The element is fetched first because removeSubItem deletes the item. The XML node goes
        // last, so no living item is left pointing at a deleted element.
        auto* element = item->getXmlElement();
        forgetItemsIn (*item);
        parent->removeSubItem (item->getIndexInParent(), true);
        parent->getXmlElement()->removeChildElement (element, true);

        if (cache != File())
            removeFolderTree (cache);
    }

    repaint();
}

// Climbs to the ancestor directly below the root: for root > A > B > C, item C gives A's path.
// This is the boundary the property box counts within. If that ancestor is no FVTreeViewItem, the
// item's own path is used.
File AreaFolderCtl::topFolderOf (const FVTreeViewItem& item) const
{
    const TreeViewItem* top = &item;

    while (top->getParentItem() != nullptr && top->getParentItem() != rootItem.get())
        top = top->getParentItem();

    auto* entry = dynamic_cast<const FVTreeViewItem*> (top);
    return entry != nullptr ? File (entry->getPath()) : File (item.getPath());
}

void AreaFolderCtl::showFolderProperty (const File& folder, const String& name, const File& within)
{
    FolderPropertyDialog box;
    box.show (folder, name, within);
}
