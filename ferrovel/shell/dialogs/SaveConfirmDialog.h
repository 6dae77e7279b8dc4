#pragma once

#include "shell/dialogs/FVDialogButton.h"

/** Asks whether to save unsaved work before it is left: Yes, No or Cancel. */
class SaveConfirmDialog : public Component,
                          public Button::Listener
{
public:
    SaveConfirmDialog();
    ~SaveConfirmDialog() override;

    /** 0 Yes (save), 1 No (do not save), 2 Cancel. A close request counts as Yes. */
    int showDialog();

    void paint (Graphics& g) override;
    void buttonClicked (Button* button) override;

private:
    std::unique_ptr<FVDialogButton> makeButton (const String& name, const String& captionPath, int x);

    std::unique_ptr<FVDialogButton> yesButton, noButton, cancelButton;
    int result = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveConfirmDialog)
};
