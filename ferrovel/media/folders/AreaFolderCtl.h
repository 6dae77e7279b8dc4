#pragma once

// media/folders: the folder tree on the left of the main window (AreaFolderCtl), the worker that
// copies or moves dropped recordings into a folder (ThreadCopyVid) and the folder menu's rules.

#include "shell/modes/AreaBase.h"
#include "shell/widgets/FVTextEditor.h"
#include "shell/widgets/FVTreeViewItem.h"
#include "shell/widgets/PointerRestWatch.h"

/** The folder panel: a titled tree with the recorder's recordings folder (while a recorder is
    attached), the desktop and the media folder with all its sub-folders. Selecting an entry asks the
    main component (RequestListener) to make its folder current; a refusal puts the selection back.
    Thumbnails dropped on a folder are copied (from the recorder) or moved into it. The folder menu
    (right click, or the "Function" button shown while the mouse is over the panel) makes, renames
    and deletes sub-folders of the media folder and shows a folder's properties.

    The main component posts the recorder messages (postFolderMessage: 0 the recorder went away,
    1 one was attached); they carry only their type and find the "Recorder" entry when handled.
    The "Function" button's 50 ms look at the pointer runs only from the pointer's moves over the
    panel (also dragging thumbnails, or the panel's own moves) until it sees the pointer at rest.

    Item pointers kept by the panel (current, previous, drop target, the item being renamed) are
    forgotten whenever their item leaves the tree. Message thread only. */
class AreaFolderCtl : public AreaBase,
                      public FVTreeViewItemListener,
                      public Button::Listener,
                      private Timer,
                      public TextEditor::Listener,
                      public FVTextEditorListener,
                      public DragAndDropTarget,
                      public DragAndDropContainer,
                      private MessageListener
{
public:
    /** The posted messages, by type. */
    enum MessageType
    {
        removeRecorderMessage = 0,
        addRecorderMessage = 1,
        itemClosedMessage = 2
    };

    AreaFolderCtl();
    ~AreaFolderCtl() override;

    /** Selects the item of the current folder while ApplicationState asks the tree to follow. */
    void currentFolderChanged() override;
    void currentFileChanged() override;
    void currentModeChanged() override;

    /** Posts a recorder message of this type to the area, handled later on the message thread. */
    void postFolderMessage (int type);

    TreeView& getTreeView() { return *tree; }
    FVTreeViewItem* getCurrentItem() const { return currentItem; }
    FVTreeViewItem* getDropTarget() const { return dropTarget; }
    Button& getFunctionButton() { return *functionButton; }
    /** The rename editor while a rename runs; null otherwise (it is deleted shortly after a
        rename ends: a living editor makes the toolkit ask for the pointer all the time). */
    FVTextEditor* getRenameEditor() const { return renameEditor.get(); }

    // FVTreeViewItemListener
    void treeViewItemSelected (FVTreeViewItem* item) override;
    void treeViewItemRightClicked (FVTreeViewItem* item) override;
    void treeViewItemDoubleClicked (FVTreeViewItem* item, const MouseEvent& event) override;
    bool isTreeViewItemDropTarget (FVTreeViewItem* item) override;
    void treeViewItemOpennessChanged (FVTreeViewItem* item, bool isNowOpen) override;

    void buttonClicked (Button* button) override;

    // Thumbnail drops
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void paint (Graphics& g) override;
    void resized() override;

    // Folder operations
    /** The folder menu for item (null: only Property is enabled, and it does nothing). */
    void showFolderMenu (FVTreeViewItem* item);
    /** Runs menu entry 1 to 4 for item, as a choice in the menu does. */
    void runFolderMenuEntry (int entry, FVTreeViewItem* item);
    void createNewFolder (FVTreeViewItem* item);
    void startRename (FVTreeViewItem* item);
    void deleteFolder (FVTreeViewItem* item);
    /** Takes the rename editor out of its modal state and off the area; nothing when it is not shown. */
    void closeRenameEditor();

    // The rename editor's callbacks
    void textEditorTextChanged (TextEditor& editor) override;
    void textEditorReturnKeyPressed (TextEditor& editor) override;
    void textEditorEscapeKeyPressed (TextEditor& editor) override;
    void textEditorFocusLost (TextEditor& editor) override;
    void textEditorInputAttemptWhenModal (FVTextEditor* editor) override;

    /** Deletes a folder with everything in it, removing links but never what they lead to;
        replaced by tests to make a delete fail. */
    using FolderDeleter = std::function<bool (const File& folder)>;
    static void setFolderDeleter (FolderDeleter deleter);

    /** Whether the look at the pointer runs now (it sleeps while the pointer rests). */
    bool isHoverLookRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    /** Starts the look at the pointer unless it runs (pointer moves, drags of thumbnails over the panel). */
    void wakeHoverLook();
    void handleMessage (const Message& message) override;

    FVTreeViewItem* makeItem (XmlElement* element);
    XmlElement* makeRecorderElement();
    void addRecorderRoot();
    void removeRecorderRoot();
    FVTreeViewItem* findRecorderEntry() const;
    FVTreeViewItem* findItemWithPath (TreeViewItem& parent, const String& path) const;
    bool isInTree (const TreeViewItem* item) const;
    /** Forgets the kept item pointers whose items are no longer in the tree. */
    void forgetItemsNotInTree();
    /** Forgets the kept item pointers that lie in item's branch (before it is deleted). */
    void forgetItemsIn (TreeViewItem& branch);
    bool askForFolder (const File& folder);

    FVTreeViewItem* findDropTargetAt (int y) const;
    bool canTakeDrop (const FVTreeViewItem* item) const;
    /** Gives the dragged tile of the drag's thumbnail field the cursor for the current drop target. */
    void updateDraggedTileCursor (const SourceDetails& details, bool canDrop);

    void commitRename (FVTreeViewItem& item, const String& typed);
    /** The property box of a folder, titled with name; its counts stay inside within's tree. */
    void showFolderProperty (const File& folder, const String& name, const File& within);
    /** The folder of the top entry ("PC", "Recorder") whose branch holds item: what the item's
        property box counts stays inside it, so that a link out of it is never walked. */
    File topFolderOf (const FVTreeViewItem& item) const;
    void showMessageBox (const String& messagePath, const String& title);

    Image functionImage, functionPressedImage;
    std::unique_ptr<DrawableImage> functionDrawable, functionPressedDrawable;
    XmlElement model { "root" };
    std::unique_ptr<DrawableButton> functionButton;
    std::unique_ptr<TreeView> tree;
    std::unique_ptr<FVTreeViewItem> rootItem;
    std::unique_ptr<FVTextEditor> renameEditor;
    FVTreeViewItem* dropTarget = nullptr;
    FVTreeViewItem* currentItem = nullptr;
    FVTreeViewItem* previousItem = nullptr;
    FVTreeViewItem* renameItem = nullptr;
    bool ignoreNextSelection = false;
    // Folder changes the selection rule has asked for: a caller that selects and then asks itself
    // asks only when the selection did not, so a refusal is never asked again at once.
    int selectionRequests = 0;
    OwnedArray<File> draggedFiles;
    PointerRestWatch pointerWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaFolderCtl)
};
