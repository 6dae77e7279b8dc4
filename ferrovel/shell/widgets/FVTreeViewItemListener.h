#pragma once

#include <JuceHeader.h>

class FVTreeViewItem;

/** What a folder tree's items report to their owner (the folder panel or a folder dialog), on the
    message thread. Items hold the listener without owning it; it must outlive them. */
class FVTreeViewItemListener
{
public:
    /** The item became selected (deselection is not reported). */
    virtual void treeViewItemSelected (FVTreeViewItem* item) = 0;

    /** The item was clicked with the right mouse button. */
    virtual void treeViewItemRightClicked (FVTreeViewItem* item) = 0;

    /** A "Folder" item was double-clicked; other kinds of item report no double clicks. */
    virtual void treeViewItemDoubleClicked (FVTreeViewItem* item, const MouseEvent& event) = 0;

    /** Asked while the item paints: whether it is where a drag would drop now. */
    virtual bool isTreeViewItemDropTarget (FVTreeViewItem*) { return false; }

    /** After the item was opened (its sub-items are made by then) or closed. */
    virtual void treeViewItemOpennessChanged (FVTreeViewItem* item, bool isNowOpen) = 0;

protected:
    ~FVTreeViewItemListener() = default;
};
