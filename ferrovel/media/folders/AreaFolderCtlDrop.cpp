/*
 * Handles thumbnails dragged onto the folder tree. Entering and moving keep dropTarget at the row
 * under the mouse and set the dragged tile's cursor; leaving clears both. A drop finds its row
 * anew, has copyFilesToFolder do the work, reports certain result codes in a box and then asks for
 * the current folder again. isTreeViewItemDropTarget reads the same dropTarget, hence the repaint
 * after a change.
 */
#include "media/folders/AreaFolderCtl.h"

#include "media/folders/ThreadCopyVid.h"
#include "media/thumbnails/FvThumbnailSuite.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/JCursors.h"

namespace AreaFolderCtlDropParts
{
const char* const dragDescription = "DragFromThumbnailToFolderCtl";

/** The message box of a copy-or-move result code; null for codes that show none. */
const char* messageForCode (int code)
{
    switch (code)
    {
        case 3: return "Other/Dialog/ErrCopy";
        case 4: return "Other/Dialog/ErrFolderFull";
        case 5: return "Other/Dialog/ErrMove";
        case 6: return "Other/Dialog/ErrFileDoesNotExist";
        default: return nullptr;
    }
}

// Null when the source component is gone or is of another type; callers check for it.
ThumbnailField* thumbnailFieldOf (const DragAndDropTarget::SourceDetails& details)
{
    return dynamic_cast<ThumbnailField*> (details.sourceComponent.get());
}
} // namespace AreaFolderCtlDropParts

bool AreaFolderCtl::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == AreaFolderCtlDropParts::dragDescription;
}

// With the tree's top at 32, a y of 50 asks the tree for position 18. Where there is no row the
// result is null, which canTakeDrop refuses.
FVTreeViewItem* AreaFolderCtl::findDropTargetAt (int y) const
{
    // Rows are counted from the tree's top, in the area's coordinates; the tree's scrolling counts.
    return dynamic_cast<FVTreeViewItem*> (tree->getItemAt (y - tree->getY()));
}

bool AreaFolderCtl::canTakeDrop (const FVTreeViewItem* item) const
{
    return item != nullptr && item->getType() != "Recorder" && ! item->isOnRecorder() && item != tree->getSelectedItem (0);
}

void AreaFolderCtl::updateDraggedTileCursor (const SourceDetails& details, bool canDrop)
{
    auto* field = AreaFolderCtlDropParts::thumbnailFieldOf (details);
    auto* tile = field != nullptr ? field->getDraggedTile() : nullptr;

    if (tile == nullptr)
        return;

    auto* cursors = JCursors::getInstance();
    tile->setMouseCursor (canDrop ? cursors->getNormalCursor() : cursors->getNotAllowedCursor());
}

void AreaFolderCtl::itemDragEnter (const SourceDetails& details)
{
    wakeHoverLook();   // the drag's source holds the pointer: no moves reach the panel
    // The tree may have changed since the last drag, so a stale target is dropped before the
    // comparison.
    forgetItemsNotInTree();
    auto* target = findDropTargetAt (details.localPosition.y);
    const bool changed = target != dropTarget;
    dropTarget = target;
    updateDraggedTileCursor (details, canTakeDrop (dropTarget));

    if (changed)
        repaint();
}

void AreaFolderCtl::itemDragMove (const SourceDetails& details)
{
    wakeHoverLook();
    auto* target = findDropTargetAt (details.localPosition.y);

    // Within one row nothing changes, so cursor and repaint are skipped.
    if (target == dropTarget)
        return;

    dropTarget = target;
    updateDraggedTileCursor (details, canTakeDrop (dropTarget));
    repaint();
}

void AreaFolderCtl::itemDragExit (const SourceDetails& details)
{
    wakeHoverLook();
    // Passing true restores the normal cursor, since no row is left to refuse the drop.
    updateDraggedTileCursor (details, true);
    dropTarget = nullptr;
    repaint();
}

void AreaFolderCtl::itemDropped (const SourceDetails& details)
{
    using namespace AreaFolderCtlDropParts;
    auto* target = findDropTargetAt (details.localPosition.y);
    auto* field = thumbnailFieldOf (details);
    // Cleared before the copy starts, so no row counts as the target while the work or a message
    // box runs.
    dropTarget = nullptr;

    if (! isInterestedInDragSource (details) || field == nullptr || ! canTakeDrop (target))
    {
        repaint();
        return;
    }

    draggedFiles.clear();
    field->getSelectedFiles (draggedFiles);
    const int code = copyFilesToFolder (draggedFiles, File (target->getPath()));

    if (const auto* path = messageForCode (code))
        runModalDialog (LocalizeManager::getInstance()->getMessage (path), "", "Ferrovel", okBox, nullptr, false);

    // Runs after a failed copy as well, and names the current folder, not the target: a drop does
    // not move the user elsewhere.
    if (requestListener != nullptr)
        requestListener->requestChangeCurrentFolder (ApplicationState::getCurrentFolder());

    forgetItemsNotInTree();
    repaint();
}
