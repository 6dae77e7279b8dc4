/*
 * Adds a sound-only toggle to the folder dialog and turns the selected folder into one destination
 * path. The base constructor has already set the size when the toggle is placed, so its position
 * can be taken from getHeight.
 */
#include "shell/dialogs/FvFolderSelectDialogSave.h"

#include "shell/dialogs/UniqueDestinationPath.h"
#include "shell/l10n/LocalizeManager.h"

FvFolderSelectDialogSave::FvFolderSelectDialogSave()
    : onlySaveAudioToggle (std::make_unique<ToggleButton> (LocalizeManager::getInstance()->getMessage ("Other/Dialog/OnlySaveAudio")))
{
    onlySaveAudioToggle->setName ("OnlySaveAudio");
    onlySaveAudioToggle->setColour (ToggleButton::textColourId, Colours::white);
    onlySaveAudioToggle->setWantsKeyboardFocus (false);
    // In the strip below the tree, level with the buttons, left of OK.
    onlySaveAudioToggle->setBounds (12, getHeight() - 28, 120, 20);
    addAndMakeVisible (onlySaveAudioToggle.get());
}

FvFolderSelectDialogSave::~FvFolderSelectDialogSave() = default;

bool FvFolderSelectDialogSave::showDialog()
{
    return runDialog ("Other/Dialog/SaveDlg");
}

void FvFolderSelectDialogSave::setOnlySaveAudioEnabled (bool enabled)
{
    // Ticks the toggle without notifying listeners, since no user clicked it. Enabling it again
    // later does not remove this tick.
    if (! enabled)
        onlySaveAudioToggle->setToggleState (true, dontSendNotification);

    onlySaveAudioToggle->setEnabled (enabled);
}

void FvFolderSelectDialogSave::hideOnlySaveAudioToggle()
{
    onlySaveAudioToggle->setVisible (false);
}

bool FvFolderSelectDialogSave::isOnlySaveAudio() const
{
    return onlySaveAudioToggle->getToggleState();
}

String FvFolderSelectDialogSave::getDestinationPath (const File& source, const String& extension) const
{
    const auto* item = getSelectedFolderItem();

    // The empty string tells the caller that no folder was selected, so it must be checked before
    // use as a path.
    if (item == nullptr)
        return {};

    String result;
    makeUniqueDestinationPath (source, item->getPath(), result, extension);
    return result;
}
