#pragma once

#include "shell/widgets/FVTreeViewItem.h"

#include <JuceHeader.h>

class FVLookAndFeel;
class FVDialogButton;

/** The body of the modal dialogs that ask for a destination folder (FvFolderSelectDialogSave,
    FvFolderSelectDialogCopy): 360 x 320, a tree of the computer side only ("Desktop" and the media
    folder "PC" with all its sub-folders, "PC" selected), OK and Cancel. OK can be pressed only
    while a folder that is not on the recorder is selected. Callers build it on their stack, show it
    once with showDialog, read the result and destroy it. Message thread only. */
class FvFolderSelectDialogBase : public Component,
                                 public Button::Listener,
                                 public FVTreeViewItemListener,
                                 private MessageListener
{
public:
    FvFolderSelectDialogBase();
    ~FvFolderSelectDialogBase() override;

    /** Runs the dialog modally; true when it ended with OK. */
    virtual bool showDialog() = 0;
    /** Forgets an OK. */
    virtual void resetResult();
    /** Enables OK while the selection is a folder that is not on the recorder. */
    virtual void updateOkButton();

    bool wasOkPressed() const { return okPressed; }

    /** The selected folder item, or null. */
    FVTreeViewItem* getSelectedFolderItem() const;
    TreeView& getTreeView() { return *treeView; }
    Button& getOkButton();

    void paint (Graphics& g) override;
    void buttonClicked (Button* button) override;

    void treeViewItemSelected (FVTreeViewItem* item) override;
    void treeViewItemRightClicked (FVTreeViewItem*) override {}
    void treeViewItemDoubleClicked (FVTreeViewItem*, const MouseEvent&) override {}
    void treeViewItemOpennessChanged (FVTreeViewItem* item, bool isNowOpen) override;

protected:
    /** Runs the dialog titled by the message path and returns wasOkPressed (a scripted answer of
        the tests stands for the button: 1 is OK). */
    bool runDialog (const String& titlePath);

private:
    void handleMessage (const Message& message) override;

    std::unique_ptr<FVLookAndFeel> lookAndFeel;
    XmlElement model { "root" };
    std::unique_ptr<FVTreeViewItem> rootItem;
    std::unique_ptr<TreeView> treeView;
    std::unique_ptr<FVDialogButton> okButton, cancelButton;
    bool okPressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FvFolderSelectDialogBase)
};
