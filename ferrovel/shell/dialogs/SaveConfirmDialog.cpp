/*
 * Asks the save question in a modal window and returns the choice as a number. showDialog builds
 * the label and buttons for each run, buttonClicked stores the choice in result and ends the
 * window, and showDialog then removes the controls and returns result.
 */
#include "shell/dialogs/SaveConfirmDialog.h"

#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"

SaveConfirmDialog::SaveConfirmDialog() = default;

SaveConfirmDialog::~SaveConfirmDialog() = default;

std::unique_ptr<FVDialogButton> SaveConfirmDialog::makeButton (const String& name, const String& captionPath, int x)
{
    auto button = std::make_unique<FVDialogButton> (name);
    button->setButtonText (LocalizeManager::getInstance()->getMessage (captionPath));
    button->setWantsKeyboardFocus (false);
    button->addListener (this);
    button->setBounds (x, 124, 64, 19);
    addAndMakeVisible (button.get());
    return button;
}

int SaveConfirmDialog::showDialog()
{
    auto* localize = LocalizeManager::getInstance();
    setSize (400, 152);

    Label question ("SaveConfirm", localize->getMessage ("Other/Dialog/SaveConfirm"));
    auto font = localize->getFont ("Other/Dialog/SaveConfirm");
    font.setHeight (14.0f);
    question.setFont (font);
    question.setColour (Label::textColourId, Colours::white);
    question.setJustificationType (Justification::centred);
    question.setBounds (0, 52, 400, 24);
    addAndMakeVisible (question);

    // The buttons are 64 wide, so Yes ends at 244 and No starts at 250, a gap of 6 pixels; Cancel
    // ends at 384 of 400.
    yesButton = makeButton ("DialogOK", "Other/Dialog/BtnCaptionYes", 180);
    noButton = makeButton ("DialogOK", "Other/Dialog/BtnCaptionNo", 250);
    cancelButton = makeButton ("DialogCancel", "Other/Dialog/BtnCaptionCancel", 320);

    const int answer = runModalDialog ("", "", localize->getMessage ("Other/Dialog/Title"), customComponent, this, false);

    // A scripted answer (tests) stands for the button that would have been clicked.
    if (isModalDialogResponderSet())
        result = answer;

    // The label lives on this function's stack, so it leaves the component before the function
    // returns.
    removeChildComponent (&question);
    yesButton.reset();
    noButton.reset();
    cancelButton.reset();
    return result;
}

void SaveConfirmDialog::paint (Graphics& g)
{
    g.fillAll (Colour (52, 52, 52));
}

void SaveConfirmDialog::buttonClicked (Button* button)
{
    // Yes and No share the name "DialogOK", so the buttons are told apart by pointer. A close
    // request does not come through here and leaves result as it was, 0 on the first run.
    if (button == yesButton.get())
        result = 0;
    else if (button == noButton.get())
        result = 1;
    else if (button == cancelButton.get())
        result = 2;
    else
        return;

    // The exit value is the same for all three buttons, because in a real run showDialog reads
    // result instead.
    if (auto* window = findParentComponentOfClass<DialogWindow>())
        window->exitModalState (1);
}
