/*
 * Fills one dialog layout with either of two sets of texts, runs it, and records the wish not to
 * see it again. Each show method calls build before run, because run reads the toggle that build
 * creates. The controls are members, so they outlive the modal run and the getters still work
 * afterwards; another show on the same object replaces them. A setting is only ever switched off
 * here, never on.
 */
#include "shell/startup/SelfUpGradeDialog.h"

#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppSetting.h"

#include <BinaryData.h>

namespace SelfUpGradeDialogParts
{
constexpr int dialogWidth = 400;
constexpr int applicationDialogHeight = 152;
constexpr int firmwareDialogHeight = 170;

String dialogText (const String& path) { return LocalizeManager::getInstance()->getMessage (path); }
// Fonts are looked up under message paths like the texts; only the height is overridden by the
// caller.
Font dialogFont (const String& path, float height) { return LocalizeManager::getInstance()->getFont (path).withHeight (height); }

std::unique_ptr<Label> makeLine (const String& name, const String& text, const Font& lineFont, int y)
{
    auto line = std::make_unique<Label> (name, text);
    line->setFont (lineFont);
    line->setJustificationType (Justification::centred);
    line->setColour (Label::textColourId, Colours::white);
    // Each line spans the whole dialog width, so centring its text centres it in the dialog.
    line->setBounds (0, y, dialogWidth, 24);
    return line;
}
} // namespace SelfUpGradeDialogParts

SelfUpGradeDialog::SelfUpGradeDialog() = default;

SelfUpGradeDialog::~SelfUpGradeDialog() = default;

Image SelfUpGradeDialog::getOkOverImage()
{
    // The image cache saves decoding the embedded picture again while it is still held.
    return ImageCache::getFromMemory (BinaryData::dialog_button_over_png, BinaryData::dialog_button_over_pngSize);
}

void SelfUpGradeDialog::showApplicationUpdate()
{
    using namespace SelfUpGradeDialogParts;
    build (applicationDialogHeight, dialogText ("Lib/SelfUpGrade/FerrovelHyperLinkMessage1"),
           "Lib/SelfUpGrade/FerrovelHyperLinkMessage1", "Lib/SelfUpGrade/FerrovelHyperLinkMessage2",
           "Lib/SelfUpGrade/FerrovelHyperLinkUrl", "Lib/SelfUpGrade/FerrovelHyperLinkUrl");

    if (run (dialogText ("Lib/SelfUpGrade/FerrovelHyperLinkTitle")))
        AppSetting::showSysVerupDialog = false;
}

void SelfUpGradeDialog::showFirmwareUpdate (const String& modelName, int productId)
{
    using namespace SelfUpGradeDialogParts;
    // The first line is put together from two messages around the model name and has no path of
    // its own, so it borrows the font of the "Pre" message. The link address depends on the
    // product id, while its font path is the same for all products.
    build (firmwareDialogHeight,
           dialogText ("Lib/SelfUpGrade/FirmwareUpgradeMessage1Pre") + " " + modelName + " "
               + dialogText ("Lib/SelfUpGrade/FirmwareUpgradeMessage1Post"),
           "Lib/SelfUpGrade/FirmwareUpgradeMessage1Pre", "Lib/SelfUpGrade/FirmwareUpgradeMessage2",
           "Lib/SelfUpGrade/FirmwareUpgradeUrl/" + String (productId), "Lib/SelfUpGrade/FirmwareUpgradeUrl");

    const auto title = dialogText ("Lib/SelfUpGrade/FirmwareUpgradeTitlePre") + " " + modelName + " "
                       + dialogText ("Lib/SelfUpGrade/FirmwareUpgradeTitlePost");

    if (run (title))
        AppSetting::showFirmVerupDialog = false;
}

void SelfUpGradeDialog::build (int height, const String& firstText, const String& firstFontPath,
                               const String& secondPath, const String& linkPath, const String& linkFontPath)
{
    using namespace SelfUpGradeDialogParts;
    setSize (dialogWidth, height);

    firstLine = makeLine ("Message1", firstText, dialogFont (firstFontPath, 14.0f), 32);
    secondLine = makeLine ("Message2", dialogText (secondPath), dialogFont (secondPath, 14.0f), 52);
    addAndMakeVisible (firstLine.get());
    addAndMakeVisible (secondLine.get());

    const auto address = dialogText (linkPath);
    // The address is both the visible text of the link and the target it opens.
    link = std::make_unique<HyperlinkButton> (address, URL (address));
    link->setName ("Link");
    // False stops the button from resizing the font to its own height, so the 12 point-high
    // setting holds.
    link->setFont (dialogFont (linkFontPath, 12.0f), false, Justification::centred);
    link->setColour (HyperlinkButton::textColourId, Colours::white);
    link->setBounds (0, 84, dialogWidth, 24);
    addAndMakeVisible (link.get());

    // OK: the dialog button picture, lit under the mouse; its press ends the dialog (FVDialog).
    okButton = std::make_unique<FVDialogButton> ("DialogOK");
    DrawableImage normal, over;
    normal.setImage (FVDialogButton::getButtonImage());
    over.setImage (getOkOverImage());
    okButton->setImages (&normal, &over);
    okButton->setButtonText (dialogText ("Other/Dialog/BtnCaptionOK"));
    okButton->setWantsKeyboardFocus (false);
    okButton->addListener (this);
    // Placed from the bottom edge, so one layout serves both heights: the top is 124 in the 152
    // high dialog and 142 in the 170 high one, below the link, which ends at 108.
    okButton->setBounds (320, height - 28, 64, 19);
    addAndMakeVisible (okButton.get());

    dontShowAgain = std::make_unique<ToggleButton> (dialogText ("Lib/SelfUpGrade/DialogOnf"));
    dontShowAgain->setName ("DialogOnf");
    // Ends at x = 262, clear of the OK button at 320.
    dontShowAgain->setBounds (12, height - 30, 250, 20);
    addAndMakeVisible (dontShowAgain.get());
}

bool SelfUpGradeDialog::run (const String& title)
{
    runModalDialog ({}, {}, title, customComponent, this, true);  // centred on the screen
    // The modal call returns only once the dialog has closed, so this is the toggle's final state.
    // The null test covers a run without a build.
    return dontShowAgain != nullptr && dontShowAgain->getToggleState();
}

void SelfUpGradeDialog::paint (Graphics& g)
{
    // The lines and the link are drawn in white and rely on this dark ground.
    g.fillAll (Colour (52, 52, 52));
}
