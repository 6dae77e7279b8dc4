/*
 * Wraps a client's pixel memory as a texture and, on request, as a render image. The constructor
 * reads the attachment dictionary through the typed getters below into the texture's colour space,
 * aspect ratio and clean aperture, with defaults for missing or unusable entries. image() builds
 * an image over the same memory and publishes it through an atomic pointer, so callers need no
 * lock. finalize() announces the end before the destructor gives back the references.
 */
#include "render/images/pixel-buffer.h"

#include "render/images/image.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"
#include "x-log.h"

#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <cmath>

namespace TN {
namespace Render {

namespace {

// Matched as whole 32-bit values; the first entry is a plain number, not a character code. The
// constructor marks a type missing from this list opaque, so a new type with alpha has to be added
// here.
const uint32_t pixel_buffer_alpha_types[] = {
    32,             four_cc("ABGR"), four_cc("BGRA"), four_cc("RGBA"), four_cc("4444"), four_cc("5551"),
    four_cc("b32a"), four_cc("b64a"), four_cc("s551"), four_cc("r408"), four_cc("v408"), four_cc("S32b"),
};

// An entry of the wrong type counts as missing, which is what makes the casts in the callers
// valid. No reference is added, so a caller that keeps the value has to retain it.
const void *pixel_buffer_value(OBDictionaryRef dictionary, OBStringRef key, OBTypeID type)
{
    const void *value = dictionary ? OBDictionaryGetValue(dictionary, key) : nullptr;
    return value && OBGetTypeID(value) == type ? value : nullptr;
}

bool pixel_buffer_number(OBDictionaryRef dictionary, OBStringRef key, double *result)
{
    const void *number = pixel_buffer_value(dictionary, key, OBNumberGetTypeID());
    return number && OBNumberGetValue(static_cast<OBNumberRef>(number), kOBNumberDoubleType, result);
}

DRColorSpaceRef pixel_buffer_color_space(OBDictionaryRef attachments)
{
    return static_cast<DRColorSpaceRef>(
        const_cast<void *>(pixel_buffer_value(attachments, OBSTR("DRColorSpace"), DRColorSpaceGetTypeID())));
}

float pixel_buffer_aspect_ratio(OBDictionaryRef attachments)
{
    auto *ratio = static_cast<OBDictionaryRef>(
        pixel_buffer_value(attachments, OBSTR("PXPixelAspectRatio"), OBDictionaryGetTypeID()));
    double horizontal, vertical;
    // The two numbers are uninitialised until both reads succeed, and the short circuit returns
    // before they are used. Spacings of 4 and 3 give about 1.333.
    if (!ratio || !pixel_buffer_number(ratio, OBSTR("HorizontalSpacing"), &horizontal) ||
        !pixel_buffer_number(ratio, OBSTR("VerticalSpacing"), &vertical))
        return 1.0f;
    // A zero or negative spacing gives no usable ratio.
    const float result = float(horizontal) / float(vertical);
    return std::isfinite(result) && result > 0 ? result : 1.0f;
}

// The clean aperture as insets; false when there is none, when it is the whole frame, or when an
// inset would not fit its byte (an aperture reaching outside the frame, or one far inside it).
bool pixel_buffer_aperture(OBDictionaryRef attachments, uint32_t width, uint32_t height, IntRect *rect)
{
    auto *aperture = static_cast<OBDictionaryRef>(
        pixel_buffer_value(attachments, OBSTR("PXPreferredCleanAperture"), OBDictionaryGetTypeID()));
    // The fallback is taken only when the preferred entry is missing or is no dictionary; one that
    // lacks a number ends in false below.
    if (!aperture)
        aperture = static_cast<OBDictionaryRef>(
            pixel_buffer_value(attachments, OBSTR("PXCleanAperture"), OBDictionaryGetTypeID()));
    double hoffset, voffset, w, h;
    if (!aperture || !pixel_buffer_number(aperture, OBSTR("HorizontalOffset"), &hoffset) ||
        !pixel_buffer_number(aperture, OBSTR("VerticalOffset"), &voffset) || !pixel_buffer_number(aperture, OBSTR("Width"), &w) ||
        !pixel_buffer_number(aperture, OBSTR("Height"), &h))
        return false;
    // Offsets are taken from the centred position, and a positive vertical one moves the aperture
    // towards row 0. A 1920 x 1080 aperture in a 1920 x 1088 frame has y = 4 without an offset and
    // y = 0 with a vertical offset of 4.
    const double x = (width - w) / 2 + hoffset;
    const double y = height - (h + ((height - h) / 2 + voffset));
    // The largest rectangle of whole pixels inside the aperture.
    const double left = std::ceil(x), top = std::ceil(y);
    const double right = std::floor(x + w), bottom = std::floor(y + h);
    // Written as a negated conjunction so that a NaN, which fails its comparisons, is refused too,
    // before the casts to int32_t.
    if (!(left >= 0 && top >= 0 && right <= width && bottom <= height && right > left && bottom > top))
        return false;
    const double insets[4] = {left, top, width - right, height - bottom};
    for (double inset : insets)
        if (inset > 255)
            return false;
    if (left == 0 && top == 0 && right == width && bottom == height)
        return false;
    *rect = IntRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return true;
}

} // namespace

bool PixelBuffer::pixel_type_has_alpha(uint32_t type)
{
    for (uint32_t alpha_type : pixel_buffer_alpha_types)
        if (type == alpha_type)
            return true;
    return false;
}

PixelBuffer::PixelBuffer(OBDictionaryRef attachments, Object *buffer, uint32_t width, uint32_t height,
                         uint32_t row_bytes, uint32_t pixel_type)
    : Texture(width, height, pixel_buffer_color_space(attachments)), _buffer(buffer ? Object::ref(buffer) : nullptr),
      _row_bytes(row_bytes), _pixel_type(pixel_type),
      _attachments(attachments ? static_cast<OBDictionaryRef>(OBRetain(attachments)) : nullptr), _image(nullptr)
{
    set_pixel_aspect_ratio(pixel_buffer_aspect_ratio(attachments));
    IntRect aperture;
    if (pixel_buffer_aperture(attachments, width, height, &aperture))
        set_clean_aperture(aperture);
    if (!pixel_type_has_alpha(pixel_type))
        set_flags(this, kTextureOpaque);
    live_count_add(type_number, 1);
}

PixelBuffer::~PixelBuffer()
{
    if (_buffer)
        Object::unref(_buffer);
    if (Image *image = _image.load(std::memory_order_acquire))
        Object::unref(image);
    if (_attachments)
        OBRelease(_attachments);
    live_count_add(type_number, -1);
}

void PixelBuffer::finalize()
{
    // Observers get the address while the object is still whole, so this has to come before the
    // delete.
    post_notification(kNotificationPixelsFinalized, this, nullptr, true);
    delete this;
}

Image *PixelBuffer::image()
{
    Image *image = _image.load(std::memory_order_acquire);
    if (image)
        return image;
    // A failure here or below stores nothing, so the next call tries again.
    const int32_t format = pixel_format_from_buffer_type(_pixel_type);
    if (format < 0)
        return nullptr;
    Image *made = Image::new_with_shmem_source(color_space(), _buffer, uint32_t(format), width(), height(), _row_bytes);
    if (!made)
        return nullptr;
    // Done before the exchange below, since other threads can see the image once it is stored.
    set_flags(made, flags() & (kTextureOpaque | 0x2));
    // An image a racing thread stored first wins; ours goes.
    if (_image.compare_exchange_strong(image, made, std::memory_order_acq_rel))
        return made;
    Object::unref(made);
    return image;
}

// Passes on only the buffer's own visit; the pixel buffer itself is not reported.
void PixelBuffer::visit(VisitCallback callback, void *context)
{
    if (_buffer)
        _buffer->visit(callback, context);
}

void PixelBuffer::show(int, uint32_t)
{
    const uint32_t t = _pixel_type;
    x_log("(pixel-buffer %c%c%c%c [%d %d])", int(t >> 24 & 0xff), int(t >> 16 & 0xff), int(t >> 8 & 0xff),
          int(t & 0xff), int(width()), int(height()));
}

} // namespace Render
} // namespace TN
