#pragma once

#include "shell/dialogs/FVDialog.h"

/** The two informing dialogs of the start-up checks: a newer application (400 x 152) or newer
    firmware for the attached recorder (400 x 170), each with two lines of text, a link to the
    download page, OK (named "DialogOK", its press ends the dialog) and a "do not show again" toggle.
    Closing the dialog with the toggle on switches that dialog off in the settings
    (AppSetting::showSysVerupDialog or showFirmVerupDialog). Runs modally through runModalDialog,
    centred on the screen; message thread only. */
class SelfUpGradeDialog : public FVDialog
{
public:
    SelfUpGradeDialog();
    ~SelfUpGradeDialog() override;

    void showApplicationUpdate();
    void showFirmwareUpdate (const String& modelName, int productId);

    void paint (Graphics& g) override;

    /** The contents, once a show has built them (names "Message1", "Message2", "Link", "DialogOnf"). */
    Label* getFirstLine() const { return firstLine.get(); }
    Label* getSecondLine() const { return secondLine.get(); }
    HyperlinkButton* getLink() const { return link.get(); }
    ToggleButton* getDontShowAgain() const { return dontShowAgain.get(); }

    /** The picture of the OK button under the mouse. */
    static Image getOkOverImage();

private:
    /** Builds the contents: the two lines and the link at the top, OK and the toggle along the
        bottom of a dialog of this height. */
    void build (int height, const String& firstText, const String& firstFontPath, const String& secondPath,
                const String& linkPath, const String& linkFontPath);

    /** Runs the built dialog; true when it closed with the toggle on. */
    bool run (const String& title);

    std::unique_ptr<Label> firstLine, secondLine;
    std::unique_ptr<HyperlinkButton> link;
    std::unique_ptr<ToggleButton> dontShowAgain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfUpGradeDialog)
};
