/*
 * Builds a folder tree with OK and Cancel, runs it through runModalDialog and records whether OK
 * ended it. The constructor fills the XML model first, then makes the tree view and the buttons,
 * and attaches the root item last, so selection callbacks find everything in place. Each selection
 * change works out the OK button's state again, while a closed item is handled later through a
 * posted message. Both buttons set okPressed before they end the modal window, and runDialog
 * returns that flag.
 */
#include "shell/dialogs/FvFolderSelectDialogBase.h"

#include "shell/dialogs/FVDialogButton.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "shell/widgets/FolderModel.h"

namespace FvFolderSelectDialogParts
{
constexpr int dialogWidth = 360, dialogHeight = 320;

/** Posted when an item was closed; names the item by its place in the tree, looked up again when
    the message arrives (the item may be gone by then). */
struct ItemClosedMessage : public Message
{
    explicit ItemClosedMessage (const String& id) : itemId (id) {}
    const String itemId;
};

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}
} // namespace FvFolderSelectDialogParts

FvFolderSelectDialogBase::FvFolderSelectDialogBase()
    : lookAndFeel (std::make_unique<FVLookAndFeel> (""))
{
    using namespace FvFolderSelectDialogParts;
    setLookAndFeel (lookAndFeel.get());
    setSize (dialogWidth, dialogHeight);

    const auto desktop = File::getSpecialLocation (File::userDesktopDirectory);
    const auto media = getMediaFolderPath();
    FolderModel::appendNode (model, "Desktop", "Desktop", desktop.getFullPathName(), message ("Area/FolderCtl/IconDesktop"));
    auto* pc = FolderModel::appendNode (model, "PC", "PC", media, message ("Area/FolderCtl/IconMovieFolder"));
    addFolderElements (pc, File (media), false);

    treeView = std::make_unique<TreeView> ("FolderTree");
    treeView->setRootItemVisible (false);
    treeView->setMultiSelectEnabled (false);
    treeView->setBounds (0, 0, getWidth() - 1, getHeight() - 50);
    addAndMakeVisible (treeView.get());

    const auto addButton = [this] (const String& name, const String& captionPath, int x)
    {
        auto button = std::make_unique<FVDialogButton> (name);
        button->setButtonText (message (captionPath));
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        button->setBounds (x, getHeight() - 28, 64, 19);
        addAndMakeVisible (button.get());
        return button;
    };
    // On the 360 wide dialog Cancel spans x 280 to 344 and OK 208 to 272, which leaves 8 pixels
    // between them.
    cancelButton = addButton ("DialogCancel", "Other/Dialog/BtnCaptionCancel", getWidth() - 80);
    okButton = addButton ("DialogOK", "Other/Dialog/BtnCaptionOK", getWidth() - 152);

    rootItem = std::make_unique<FVTreeViewItem> (&model, this, this, true, true);
    treeView->setRootItem (rootItem.get());
    rootItem->setOpen (true);

    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        rootItem->getSubItem (i)->setOpen (true);

    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<FVTreeViewItem*> (rootItem->getSubItem (i)); item != nullptr && item->getType() == "PC")
            item->setSelected (true, true);

    updateOkButton();
}

FvFolderSelectDialogBase::~FvFolderSelectDialogBase()
{
    // The tree view does not own its root item, so it lets go of it before the item is deleted;
    // otherwise it would keep a dangling pointer.
    treeView->setRootItem (nullptr);
    rootItem.reset();
    setLookAndFeel (nullptr);
}

Button& FvFolderSelectDialogBase::getOkButton()
{
    return *okButton;
}

FVTreeViewItem* FvFolderSelectDialogBase::getSelectedFolderItem() const
{
    // Multiple selection is off, so index 0 is the whole selection; with nothing selected the cast
    // gives null.
    return dynamic_cast<FVTreeViewItem*> (treeView->getSelectedItem (0));
}

void FvFolderSelectDialogBase::resetResult()
{
    okPressed = false;
}

void FvFolderSelectDialogBase::updateOkButton()
{
    // Keeps a call made before the tree and the button exist harmless.
    if (okButton == nullptr || treeView == nullptr)
        return;

    const auto* item = getSelectedFolderItem();
    okButton->setEnabled (item != nullptr && ! item->isOnRecorder() && item->getType() != "Recorder");
}

void FvFolderSelectDialogBase::paint (Graphics& g)
{
    g.fillAll (Colour (52, 52, 52));
}

void FvFolderSelectDialogBase::buttonClicked (Button* button)
{
    if (button == okButton.get())
        okPressed = true;
    else if (button == cancelButton.get())
        okPressed = false;
    else
        return;

    if (auto* window = findParentComponentOfClass<DialogWindow>())
        window->exitModalState (okPressed ? 1 : 0);
}

void FvFolderSelectDialogBase::treeViewItemSelected (FVTreeViewItem*)
{
    updateOkButton();
}

void FvFolderSelectDialogBase::treeViewItemOpennessChanged (FVTreeViewItem* item, bool isNowOpen)
{
    if (! isNowOpen && item != nullptr)
        postMessage (new FvFolderSelectDialogParts::ItemClosedMessage (item->getItemIdentifierString()));
}

void FvFolderSelectDialogBase::handleMessage (const Message& message)
{
    const auto* closed = dynamic_cast<const FvFolderSelectDialogParts::ItemClosedMessage*> (&message);

    if (closed == nullptr)
        return;

    auto* item = dynamic_cast<FVTreeViewItem*> (treeView->findItemFromIdentifierString (closed->itemId));

    if (item == nullptr || item->isRootItem())
        return;

    auto* selected = getSelectedFolderItem();

    // Closing a folder hides what lies below it, so a selection inside it moves up to the closed
    // item: with a sub-folder of PC selected, closing PC selects PC. A selection elsewhere stays
    // where it is.
    if (selected == item || item->containsFolderOf (selected))
        item->setSelected (true, true);
}

bool FvFolderSelectDialogBase::runDialog (const String& titlePath)
{
    const int answer = runModalDialog ("", "", FvFolderSelectDialogParts::message (titlePath), customComponent, this, false);

    // A responder clicks no button, so the flag is set here, and an answer of 1 counts as OK only
    // while the button is enabled. In a real run buttonClicked has set it already; a close request
    // leaves it as it was, false on a new dialog.
    if (isModalDialogResponderSet())
        okPressed = answer == 1 && okButton->isEnabled();

    return wasOkPressed();
}
