/*
 * Finds embedded pictures by resource name and builds image-only buttons from them. The localised
 * lookup only composes a longer stem for the plain one, so a picture that does not exist comes
 * back as an empty image and not as an error.
 */
#include "upload/UploadArt.h"

#include "shell/l10n/LocalizeManager.h"

#include <BinaryData.h>

namespace UploadArt
{
Image picture (const String& stem)
{
    int size = 0;
    const auto resource = stem + "_png";
    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        return ImageCache::getFromMemory (data, size);
    return {};
}

Image localisedPicture (const String& stem, const String& state)
{
    const bool japanese = LocalizeManager::getInstance()->getLanguage() == "jp";
    // In English "upload_info_next" with "normal" becomes "upload_info_next_en_normal", to which
    // picture adds "_png".
    return picture (stem + (japanese ? "_jp_" : "_en_") + state);
}

std::unique_ptr<DrawableButton> makeButton (const String& name, const Image& normal, const Image& over,
                                            OwnedArray<Drawable>& drawables)
{
    auto makeDrawable = [&drawables] (const Image& image) {
        auto d = std::make_unique<DrawableImage>();
        d->setImage (image);
        return drawables.add (d.release());
    };
    auto button = std::make_unique<DrawableButton> (name, DrawableButton::ImageRaw);
    button->setImages (makeDrawable (normal), makeDrawable (over));
    button->setColour (DrawableButton::backgroundColourId, Colours::transparentBlack);
    button->setColour (DrawableButton::backgroundOnColourId, Colours::transparentBlack);
    button->setWantsKeyboardFocus (false);
    button->setMouseClickGrabsKeyboardFocus (false);
    // An empty picture has size 0, and the button then still gets one pixel each way.
    button->setSize (jmax (1, normal.getWidth()), jmax (1, normal.getHeight()));
    return button;
}
} // namespace UploadArt
