/*
 * Looks up pictures embedded in the program, wraps them as drawables and dresses toggle buttons
 * with them. A player passes picture's result to drawable, whose returned pointer goes into the
 * ButtonLook that makeToggleButton reads.
 */
#include "media/players/PlayerArt.h"

#include <BinaryData.h>

namespace PlayerArt
{
Image picture (const char* fileName)
{
    int size = 0;
    // Resources are keyed by identifier, where a dot cannot stand: "player_mute_on.png" is looked
    // up as "player_mute_on_png".
    const auto resource = String (fileName).replaceCharacter ('.', '_');
    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        return ImageCache::getFromMemory (data, size);
    return {};
}

Drawable* drawable (OwnedArray<Drawable>& owner, const Image& image)
{
    auto d = std::make_unique<DrawableImage>();
    d->setImage (image);
    // The array takes ownership here, so the returned pointer lasts only while owner keeps the
    // entry.
    return owner.add (d.release());
}

std::unique_ptr<DrawableButton> makeToggleButton (const String& name, const ButtonLook& look, Button::Listener* listener)
{
    auto button = std::make_unique<DrawableButton> (name, DrawableButton::ImageRaw);
    button->setImages (look.normal, look.over, look.down, look.disabled,
                       look.normalOn, look.overOn, look.downOn, look.disabledOn);
    button->setColour (DrawableButton::backgroundColourId, Colours::transparentBlack);
    button->setColour (DrawableButton::backgroundOnColourId, Colours::transparentBlack);
    button->setClickingTogglesState (true);
    button->setToggleState (false, dontSendNotification);
    button->setWantsKeyboardFocus (false);
    button->addListener (listener);
    return button;
}
} // namespace PlayerArt
