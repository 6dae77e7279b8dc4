#include "shell/dialogs/FVDialogButton.h"

#include "shell/l10n/LocalizeManager.h"

#include <BinaryData.h>

FVDialogButton::FVDialogButton (const String& name)
    : DrawableButton (name, DrawableButton::ImageRaw)
{
    DrawableImage normal, pressed;
    normal.setImage (getButtonImage());
    pressed.setImage (getPressedImage());

    // No hover or disabled pictures: the normal one stands in for them.
    setImages (&normal, nullptr, &pressed, nullptr, &pressed, &pressed, &pressed, &pressed);
    setSize (64, 19);
}

FVDialogButton::~FVDialogButton() = default;

Image FVDialogButton::getButtonImage()
{
    return ImageCache::getFromMemory (BinaryData::dialog_button_png, BinaryData::dialog_button_pngSize);
}

Image FVDialogButton::getPressedImage()
{
    return ImageCache::getFromMemory (BinaryData::dialog_button_pressed_png, BinaryData::dialog_button_pressed_pngSize);
}

void FVDialogButton::paintOverChildren (Graphics& g)
{
    // The caption goes over the picture, which is a child drawable of the button.
    auto font = LocalizeManager::getInstance()->getFont ("Other");
    font.setHeight (11.0f);
    g.setFont (font);
    g.setColour (Colours::black);
    g.drawFittedText (getButtonText(), 6, 0, getWidth() - 12, getHeight(), Justification::centred, 1, 0.7f);
}

FVUploadModeDialogButton::FVUploadModeDialogButton (const String& name) : FVDialogButton (name) {}

FVUploadModeDialogButton::~FVUploadModeDialogButton() = default;
