/*
 * Builds a message box whose size follows its text. The message constructor lays out the text,
 * sets the size from the result and then places the buttons, whose positions depend on that size.
 * A click stores the result and ends the modal run of the enclosing window.
 */
#include "shell/dialogs/FVDialog.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/UIFont.h"

namespace
{
constexpr float maximumTextWidth = 400.0f;
}

FVDialog::FVDialog() = default;

FVDialog::FVDialog (const String& text, bool withCancelButton)
    : hasCancelButton (withCancelButton), message (text)
{
    auto font = getUIFont ("Main");
    font.setHeight (14.0f);

    AttributedString attributed;
    attributed.setJustification (Justification::left);
    attributed.append (message, fontForText (font, message), Colours::white);

    layout = std::make_unique<TextLayout>();
    layout->createLayoutWithBalancedLineLengths (attributed, maximumTextWidth);

    // The 48 is a margin of 24 on each side. Text 200 wide gives a width of 248, with OK at x 96
    // to 160 and Cancel at 168 to 232; text under 144 wide gets the minimum of 192.
    const int width = jmax ((int) layout->getWidth() + 48, 192);
    const int height = (int) layout->getHeight() + 86;
    setSize (width, height);

    if (hasCancelButton)
    {
        cancelButton.reset (addDialogButton ("DialogCancel", "Other/Dialog/BtnCaptionCancel", width - 80));
        okButton.reset (addDialogButton ("DialogOK", "Other/Dialog/BtnCaptionOK", width - 152));
    }
    else
    {
        okButton.reset (addDialogButton ("DialogOK", "Other/Dialog/BtnCaptionOK", width - 80));
    }
}

FVDialog::~FVDialog() = default;

void FVDialog::addOkButton()
{
    okButton.reset (addDialogButton ("DialogOK", "Other/Dialog/BtnCaptionOK", getWidth() - 80));
}

FVDialogButton* FVDialog::addDialogButton (const String& name, const String& captionPath, int x)
{
    auto* button = new FVDialogButton (name);
    button->setButtonText (LocalizeManager::getInstance()->getMessage (captionPath));
    button->setWantsKeyboardFocus (false);
    button->addListener (this);
    // The y position uses the present height, so the size must be set before a button is added.
    button->setBounds (x, getHeight() - 28, 64, 19);
    // Adding a child does not pass ownership; the caller puts the returned button in a unique_ptr.
    addAndMakeVisible (button);
    return button;
}

int FVDialog::getResult()
{
    return result;
}

void FVDialog::paint (Graphics& g)
{
    g.fillAll (Colour (52, 52, 52));

    // The plain constructor makes no layout.
    if (layout != nullptr)
        layout->draw (g, { 24.0f, 28.0f, layout->getWidth(), layout->getHeight() });
}

void FVDialog::buttonClicked (Button* button)
{
    if (button == okButton.get())
        result = 1;
    else if (button == cancelButton.get())
        result = 0;
    else
        return;

    closeDialog (result);
}

void FVDialog::closeDialog (int value)
{
    if (auto* window = findParentComponentOfClass<DialogWindow>())
        window->exitModalState (value);
}
