#pragma once

#include <JuceHeader.h>

/** The upload mode's embedded pictures (drawn by data/art/make-upload.sh). */
namespace UploadArt
{
/** The picture of that resource stem ("upload_logo"); empty when there is none. */
Image picture (const String& stem);

/** The picture for the user's language: stem + "_jp" for Japanese, else stem + "_en", + "_" + state. */
Image localisedPicture (const String& stem, const String& state);

/** An image-only button with the normal and mouse-over pictures (owned by drawables), the size of
    the normal picture, never taking the keyboard focus. */
std::unique_ptr<DrawableButton> makeButton (const String& name, const Image& normal, const Image& over,
                                            OwnedArray<Drawable>& drawables);
} // namespace UploadArt
