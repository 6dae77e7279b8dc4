#pragma once

#include "shell/widgets/FVTreeViewItemListener.h"

#include <JuceHeader.h>

/** An item of a folder tree: shows one node of the folder model (shell/widgets/FolderModel.h) with
    the icon of its "type" and its text, and reports selection, clicks and openness changes to its
    listener. Its sub-items are made when it is first opened; a "Folder" or "PC" item re-reads its
    folder from disk each time it opens, so a folder's sub-folders are read only when the user
    opens it (a link to a large tree, or one that leads back up, costs one level at a time). The
    node, the owner (repainted while the open/close button turns) and the listener are not owned
    and must outlive the item. Message thread only. */
class FVTreeViewItem : public TreeViewItem,
                       private Timer
{
public:
    /** Unless noAutoSelect, an item whose "path" is exactly the current folder's selects itself
        (deselecting the others). isRoot marks the tree's root item. */
    FVTreeViewItem (XmlElement* element, Component* owner, FVTreeViewItemListener* listener, bool isRoot,
                    bool noAutoSelect);
    ~FVTreeViewItem() override;

    XmlElement* getXmlElement() const { return element; }
    /** The node's "path" (attribute 1). */
    String getPath() const;
    /** The node's "isOnRecorder" (attribute 2) is exactly "true". */
    bool isOnRecorder() const;
    bool isRootItem() const { return isRoot; }
    /** The node's "type" (attribute 0). */
    String getType() const;
    /** The text shown. */
    String getText() const;

    /** Whether other's folder is this item's folder or lies below it (paths compared exactly, by
        whole folder names: "/a/b" does not contain "/a/bc"). False for null. */
    bool containsFolderOf (const FVTreeViewItem* other) const;

    /** Opens every item above this one, the nearest first. */
    void openParents();

    /** Puts the parent's sub-items in the order of their texts, ignoring case. */
    void sortSiblings();

    /** For a "Folder" or "PC" item: makes the node's sub-folders and the sub-items again from the
        folder on disk, sorted by name ignoring case; the sub-folders' own sub-folders go into the
        model only, one level deep, to tell which of them can be opened. A sub-folder that leads
        back to this item's folder or to one above it in the tree (a link loop) is left out. The
        old sub-items are deleted. Other kinds of item are left as they are. Reads two levels of
        the disk, each real folder once. */
    void refreshSubFolders();

    /** The folders of this item's branch: the paths of the items above it that stand for a
        folder, the top one first, then its own. */
    Array<File> getBranchFolders() const;

    /** How long the turning frame of the open/close button shows after a change, in ms. */
    static constexpr int turningFrameMs = 50;

    // TreeViewItem
    bool mightContainSubItems() override;
    String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    void paintItem (Graphics& g, int width, int height) override;
    void paintOpenCloseButton (Graphics& g, const Rectangle<float>& area, Colour backgroundColour,
                               bool isMouseOver) override;
    void itemClicked (const MouseEvent& event) override;
    void itemDoubleClicked (const MouseEvent& event) override;
    void itemSelectionChanged (bool isNowSelected) override;
    String getTooltip() override;
    var getDragSourceDescription() override;

    /** True while the open/close button shows its turning frame. */
    bool isShowingTurningFrame() const { return animationTick == 1; }

private:
    void timerCallback() override;
    void addSubItemsFromModel();

    XmlElement* element;
    Component* owner;
    FVTreeViewItemListener* listener;
    const bool isRoot;
    const bool noAutoSelect;
    Image icon, closedImage, transitionImage, openImage;
    bool isFolder = false;
    int animationTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVTreeViewItem)
};

/** Sorts items[0] .. items[lastIndex] by their texts ignoring case (the quicksort of the file
    lists). */
void sortTreeViewItems (FVTreeViewItem** items, int lastIndex);
