// The exported C functions of render images: thin calls into TN::Render::Image.

#include <Orelith/TNRender.h>

#include "render/images/image.h"

using TN::Render::Image;

namespace {

// Handles are Object addresses: TNRenderImageCopyDRImage casts back to Object, and with several
// bases an Image need not start at the same address as its Object part. A null image stays null.
TNRenderImageRef image_ref(Image *image)
{
    return reinterpret_cast<TNRenderImageRef>(static_cast<TN::Render::Object *>(image));
}

// The pointer must be an Object address, as image_ref makes; the address of another base would be
// misread by the cast.
TN::Render::Texture *texture_of(void *object)
{
    return object ? static_cast<TN::Render::Object *>(object)->as_texture() : nullptr;
}

} // namespace

TNRenderImageRef TNRenderImageNew(uint32_t format, uint32_t width, uint32_t height, void *data, size_t rowbytes,
                                  TNRenderImageReleaseCallback release, void *argument)
{
    // Checked before narrowing: 4294967552 would otherwise become 256 and could pass as a valid
    // row. On this null, release has not run and the data stays with the caller.
    if (rowbytes > UINT32_MAX)
        return nullptr;
    const uint32_t rows[1] = {uint32_t(rowbytes)};
    return image_ref(Image::new_image(nullptr, format, width, height, 1, data, rows, release, argument));
}

TNRenderImageRef TNRenderImageNewMipmapped(DRColorSpaceRef space, uint32_t format, uint32_t width, uint32_t height,
                                           uint32_t levelCount, void *data, const size_t *rowbytes,
                                           TNRenderImageReleaseCallback release, void *argument)
{
    const uint32_t levels = levelCount ? levelCount : 1;
    // rows has room for kMaxLevels entries, so the count is tested before the loop writes to it. A
    // level count of 0 is read as 1 and still needs rowbytes[0].
    if (!rowbytes || levels > Image::kMaxLevels)
        return nullptr;
    uint32_t rows[Image::kMaxLevels];
    for (uint32_t level = 0; level < levels; ++level) {
        if (rowbytes[level] > UINT32_MAX)
            return nullptr;
        rows[level] = uint32_t(rowbytes[level]);
    }
    return image_ref(Image::new_image(space, format, width, height, levels, data, rows, release, argument));
}

TNRenderImageRef TNRenderImageNewWithDRImage(DRImageRef image, DRColorSpaceRef space, bool mipmap)
{
    return image_ref(Image::image_for_dr_image(image, space, mipmap));
}

DRImageRef TNRenderImageCopyDRImage(TNRenderImageRef image)
{
    auto *object = reinterpret_cast<TN::Render::Object *>(image);
    // The type is checked first because the handle may be another kind of object, which the cast
    // to Image would misread.
    if (!object || object->type() != TN::Render::kTypeImage)
        return nullptr;
    return static_cast<Image *>(object)->copy_dr_image();
}

int32_t TNRenderImageGetWidth(void *texture)
{
    TN::Render::Texture *t = texture_of(texture);
    return t ? int32_t(t->width()) : 0;
}

int32_t TNRenderImageGetHeight(void *texture)
{
    TN::Render::Texture *t = texture_of(texture);
    return t ? int32_t(t->height()) : 0;
}
