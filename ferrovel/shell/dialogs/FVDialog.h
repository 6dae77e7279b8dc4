#pragma once

#include "shell/dialogs/FVDialogButton.h"

/** The body of the application's message boxes: the message in white on dark grey, laid out at most
    400 pixels wide, with OK (and Cancel). OK ends the dialog with 1, Cancel with 0. Subclasses that
    build their own content use the plain constructor. */
class FVDialog : public Component,
                 public Button::Listener
{
public:
    FVDialog (const String& message, bool hasCancelButton);
    FVDialog();
    ~FVDialog() override;

    /** 1 after OK; 0 after Cancel or when the dialog was closed otherwise. */
    virtual int getResult();

    void paint (Graphics& g) override;
    void buttonClicked (Button* button) override;

    Button* getOkButton() const { return okButton.get(); }
    Button* getCancelButton() const { return cancelButton.get(); }

protected:
    /** Adds the lone OK button at the bottom right for the present size (plain constructor's
        subclasses, once their size is set). */
    void addOkButton();

    /** Ends the modal run of the enclosing dialog window with the given value. */
    void closeDialog (int value);

    bool hasCancelButton = false;
    String message;
    std::unique_ptr<TextLayout> layout;
    std::unique_ptr<FVDialogButton> okButton, cancelButton;
    int result = 0;

private:
    FVDialogButton* addDialogButton (const String& name, const String& captionPath, int x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVDialog)
};
