/*
 * Edits a folder's name in place and applies it to disk, thumbnail cache and tree. startRename
 * lays one text editor over the item's row; Return passes the text to commitRename, while Escape
 * or a lost focus discards it. renameItem ties the editor to its item and is cleared by
 * closeRenameEditor, so it must be read before closing. commitRename has the current folder
 * released before the disk rename, then rebuilds the item's XML and subitems, whose paths have
 * changed.
 */
#include "media/folders/AreaFolderCtl.h"
#include "platform/files/Folders.h"

#include "media/folders/FolderMenuRules.h"
#include "platform/files/FileTransfer.h"
#include "platform/files/FolderRemoval.h"
#include "shell/l10n/UIFont.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FolderModel.h"

void AreaFolderCtl::startRename (FVTreeViewItem* item)
{
    if (item == nullptr || item->getXmlElement() == nullptr || ! isInTree (item))
        return;

    // The editor is made on demand because closeRenameEditor lets it be deleted afterwards.
    if (renameEditor == nullptr)
    {
        renameEditor = std::make_unique<FVTextEditor>();
        renameEditor->setFont (getUIFont ("Area/FolderCtl").withHeight (0.7f * (float) item->getItemHeight()));
        renameEditor->addListener (this);
        renameEditor->setListener (this);
    }

    // Ends an edit still under way. Its queued deletion does no harm here, since the editor is
    // added again below and the callback spares one that has this parent.
    closeRenameEditor();
    tree->scrollToKeepItemVisible (item);
    renameEditor->setText (item->getText(), false);
    renameEditor->followTextFont();
    addAndMakeVisible (renameEditor.get());

    // Over the item's row, from its left edge to the right edge of the tree's visible part.
    const auto row = item->getItemPosition (true);
    const auto& scrollBar = tree->getViewport()->getVerticalScrollBar();
    // With a width of 300 and a visible bar of 12, right is 288; a row starting at 40 then gets
    // 248. A deeply indented row beyond the edge gets 0, not a negative width.
    const int right = getWidth() - (scrollBar.isVisible() ? scrollBar.getWidth() : 0);
    const int left = tree->getX() + row.getX();
    renameEditor->setBounds (left, tree->getY() + row.getY(), jmax (0, right - left), item->getItemHeight());

    // Set after closeRenameEditor, which would clear it.
    renameItem = item;
    renameEditor->grabKeyboardFocus();
    renameEditor->selectAll();
    repaint();
    renameEditor->enterModalState (true);
}

void AreaFolderCtl::closeRenameEditor()
{
    // Makes repeated calls harmless: a focus loss reported after the removal finds the editor
    // without this parent and stops here.
    if (renameEditor == nullptr || renameEditor->getParentComponent() != this)
        return;

    renameItem = nullptr;
    repaint();
    renameEditor->exitModalState (0);
    removeChildComponent (renameEditor.get());

    // A living editor makes the toolkit ask for the pointer ten times a second: it goes once the
    // calls under way (this may run inside its own callbacks) and its queued reports are over.
    MessageManager::callAsync ([safe = SafePointer<AreaFolderCtl> (this)]
    {
        if (safe != nullptr && safe->renameEditor != nullptr && safe->renameEditor->getParentComponent() != safe.getComponent())
            safe->renameEditor.reset();
    });

    if (tree->isShowing())
        tree->grabKeyboardFocus();
}

void AreaFolderCtl::textEditorTextChanged (TextEditor& editor)
{
    // Putting the caret where it is scrolls it into view.
    editor.setCaretPosition (editor.getCaretPosition());
}

void AreaFolderCtl::textEditorReturnKeyPressed (TextEditor& editor)
{
    // Item and text are copied before closing, as closing clears renameItem.
    forgetItemsNotInTree();
    auto* item = renameItem;
    const auto typed = editor.getText();

    // Whatever happens, the editor goes first, so that message boxes and folder changes find it gone.
    closeRenameEditor();

    if (item != nullptr && item->getXmlElement() != nullptr)
        commitRename (*item, typed);
}

void AreaFolderCtl::textEditorEscapeKeyPressed (TextEditor&)
{
    closeRenameEditor();
}

void AreaFolderCtl::textEditorFocusLost (TextEditor&)
{
    closeRenameEditor();
}

// Reacts to a click outside the modal editor, and closes it just when the mouse is over the layout
// resizer.
void AreaFolderCtl::textEditorInputAttemptWhenModal (FVTextEditor* editor)
{
    if (editor != nullptr && requestListener != nullptr && requestListener->isMouseOverLayoutResizer())
        closeRenameEditor();
}

void AreaFolderCtl::commitRename (FVTreeViewItem& item, const String& typed)
{
    // A leading or trailing space drops the rename silently, without a message.
    if (typed.startsWithChar (' ') || typed.endsWithChar (' '))
        return;

    if (typed != File::createLegalFileName (typed))
    {
        showMessageBox ("Area/FolderCtl/ErrorDialog/IllegalTextMessage", "ERROR");
        return;
    }

    const File folder (item.getPath());
    const auto target = folder.getSiblingFile (typed);
    const auto oldName = folder.getFileName();

    // An existing target is accepted if it differs from the old name by case alone: where the file
    // system ignores case, "clips" already exists as "Clips" itself.
    if (typed.isEmpty() || target.getFileName() == oldName || target.getParentDirectory() != folder.getParentDirectory()
        || (target.exists() && ! target.getFileName().equalsIgnoreCase (oldName)))
        return;

    // The folder's own cache, and nothing may hold files of the folder while it is renamed.
    const auto formerCurrent = ApplicationState::getCurrentFolder();
    const auto cache = folderOperationThumbnailCache (folder);
    // The cache keeps its parent and takes the folder's new name.
    const auto newCache = cache != File() ? cache.getSiblingFile (target.getFileName()) : File();

    if (requestListener != nullptr && ! requestListener->requestChangeCurrentFolder (File()))
        return;

    if (! FileTransfer::renameWithoutReplacing (folder, target))
    {
        if (requestListener != nullptr)
            requestListener->requestChangeCurrentFolder (formerCurrent);
        return;
    }

    if (! isInTree (&item))
        return;

    // Subitems go before the elements they were built on, and the children are then read anew from
    // the renamed folder.
    const bool wasOpen = item.isOpen();
    item.clearSubItems();
    forgetItemsNotInTree();

    auto* element = item.getXmlElement();
    element->deleteAllChildElements();
    element->setTagName (target.getFileName());
    element->setAttribute (FolderModel::pathAttribute, target.getFullPathName());
    element->addTextElement (typed);
    addFolderElements (element, target, false);

    // The toolkit reports openness only when it changes, so closing first makes an open item
    // report its opening again.
    item.setOpen (false);
    item.setOpen (wasOpen);
    item.sortSiblings();

    const bool sameFolder = target.getFullPathName().equalsIgnoreCase (formerCurrent.getFullPathName());

    if (requestListener != nullptr && (! sameFolder || ApplicationState::getCurrentMode() != ModeType::thumbnail))
    {
        if (Folders::isFolder (cache))
        {
            // The rename below does not replace, so a leftover cache of the new name would block
            // it.
            removeFolderTree (newCache);

            FileTransfer::renameWithoutReplacing (cache, newCache);
        }

        requestListener->requestChangeCurrentFolder (target);
    }

    treeViewItemSelected (&item);
}
