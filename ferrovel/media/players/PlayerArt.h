#pragma once

#include <JuceHeader.h>

/** The players' pictures, embedded in the program (drawn by data/art/make-players.sh). */
namespace PlayerArt
{
/** The embedded picture of that file name ("player_start_normal.png"); empty when there is none. */
Image picture (const char* fileName);

/** A drawable of the picture, kept by owner, for a button's images. */
Drawable* drawable (OwnedArray<Drawable>& owner, const Image& picture);

/** The pictures of a two-state button: null entries leave a state without an image. */
struct ButtonLook
{
    Drawable* normal = nullptr;
    Drawable* over = nullptr;
    Drawable* down = nullptr;
    Drawable* disabled = nullptr;
    Drawable* normalOn = nullptr;
    Drawable* overOn = nullptr;
    Drawable* downOn = nullptr;
    Drawable* disabledOn = nullptr;
};

/** An image-only button with transparent backgrounds whose click toggles its state (off), heard
    by listener and never taking the keyboard focus. */
std::unique_ptr<DrawableButton> makeToggleButton (const String& name, const ButtonLook& look, Button::Listener* listener);
} // namespace PlayerArt
