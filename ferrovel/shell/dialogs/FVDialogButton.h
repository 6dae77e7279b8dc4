#pragma once

#include <JuceHeader.h>

/** The 64 x 19 picture button of the application's dialogs: the dialog button picture, the pressed
    picture while pressed or toggled on, and the caption (getButtonText) in black on top. */
class FVDialogButton : public DrawableButton
{
public:
    explicit FVDialogButton (const String& name);
    ~FVDialogButton() override;

    void paintOverChildren (Graphics& g) override;

    /** The dialog button pictures, from the program's own pictures. */
    static Image getButtonImage();
    static Image getPressedImage();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVDialogButton)
};

/** The same button as used by the progress window and the upload pages. */
class FVUploadModeDialogButton : public FVDialogButton
{
public:
    explicit FVUploadModeDialogButton (const String& name);
    ~FVUploadModeDialogButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVUploadModeDialogButton)
};
