// Images: a data provider read through a pixel layout. The will-deallocate notification goes out before
// the image lets go of its provider, so observers can still drop what they built from its pixels.
#include "image.h"
#include "dr-guard.h"

#include "color-space.h"
#include "color-transform.h"
#include "notification-center.h"

#include <cmath>
#include <new>

namespace dr {

namespace {

// Observers get the object while its space, provider and body are all still in place. The body
// goes last because the releases read their pointers from it.
void image_finalize(const void *object)
{
    post_notification(DRImageNotificationCenter(), kDRImageWillDeallocate, object);
    ImageBody *i = body<ImageBody>(object);
    DRColorSpaceRelease(i->space);
    DRDataProviderRelease(i->provider);
    destroy<ImageBody>(object);
}

const Class image_class = {"DRImage", image_finalize, nullptr, nullptr};

// Only these component sizes are accepted. Five bits suits 16-bit pixels: three components take 15
// bits, which passes the fit test in DRImageCreate.
bool valid_bits(size_t bpc)
{
    return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 5 || bpc == 8 || bpc == 16 || bpc == 32;
}

} // namespace

// Has no null check of its own; the public getters test the image before they call it.
ImageBody *image_body(DRImageRef image)
{
    return body<ImageBody>(image);
}

// Runs each byte through the source's decoding curve and the target's encoding curve. One table
// serves all three colour channels, so they are converted independently and never mixed. When the
// result is false the table is left unfilled and must not be read.
bool channel_lookup(DRColorSpaceRef from, DRColorSpaceRef to, uint8_t table[256])
{
    if (from == nullptr || to == nullptr || same_encoding(from, to))
        return false;
    const Profile f = space_body(from)->profile, t = space_body(to)->profile;
    if (f == Profile::Pattern || t == Profile::Pattern)
        return false;
    const Curve decode = decoding_curve(f), encode = encoding_curve(t);
    for (int v = 0; v < 256; ++v) {
        // The ends are clamped and the rest rounded to nearest: 0.5 becomes 127.5 and is stored as
        // 128.
        const float out = encode.apply(decode.apply(float(v) / 255.0f));
        table[v] = out <= 0 ? 0 : out >= 1 ? 255 : uint8_t(std::lround(out * 255.0f));
    }
    return true;
}

// Works in two passes: read_row turns each row into ARGB words, then the words are rewritten in
// place, as coverage for a mask or through the lookup table for a colour image.
bool image_to_argb(DRImageRef image, DRColorSpaceRef target, std::vector<uint32_t> &pixels)
{
    const ImageBody *i = image_body(image);
    if (!i->layout.valid())
        return false;
    const auto *data = static_cast<const uint8_t *>(DRDataProviderGetBytePointer(i->provider));
    if (data == nullptr)
        return false;
    try {
        pixels.resize(i->width * i->height);
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        // The byte pointer was obtained above, so it is given back on this early exit as well as
        // after the rows are read.
        DRDataProviderUngetBytePointer(i->provider, data);
        return false;
    }
    // Source rows are bytes_per_row apart while output rows are packed, so padding is dropped.
    // DRImageCreate has already checked that the provider's size covers the last row.
    for (size_t y = 0; y < i->height; ++y)
        read_row(i->layout, data + y * i->bytes_per_row, pixels.data() + y * i->width, i->width);
    DRDataProviderUngetBytePointer(i->provider, data);

    if (i->space == nullptr) {
        // A mask: the decoded sample is what is left unpainted, so coverage is its complement.
        const bool inverted = i->decode.size() >= 2 && i->decode[0] > i->decode[1];
        for (uint32_t &p : pixels) {
            // An Alpha8 layout has its sample in the top byte of the word; for the other layouts
            // the low byte is taken.
            const uint32_t sample = i->layout.kind == PixelKind::Gray8 || i->layout.kind == PixelKind::Alpha8
                                        ? (i->layout.kind == PixelKind::Gray8 ? (p & 0xff) : (p >> 24))
                                        : (p & 0xff);
            // A sample of 64 gives coverage 191, or 64 when the decode pair runs downwards, such
            // as 1 to 0.
            const uint32_t coverage = inverted ? sample : 255 - sample;
            p = coverage << 24;
        }
        return true;
    }
    uint8_t table[256];
    if (channel_lookup(i->space, target, table)) {
        for (uint32_t &p : pixels) {
            // Fully transparent pixels are skipped, which also keeps the division by alpha below
            // from dividing by zero.
            const uint32_t a = p >> 24;
            if (a == 0)
                continue;
            uint32_t c[3] = {(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
            for (uint32_t &v : c) {
                // The table expects straight colour, so alpha is divided out first and multiplied
                // back after. With a = 128, v = 64 becomes 128; if the table maps that to 188, the
                // stored value is 94. The cap at 255 keeps the index inside the table when a
                // component exceeds its alpha.
                const uint32_t straight = a == 255 ? v : std::min<uint32_t>(255, (v * 255 + a / 2) / a);
                const uint32_t converted = table[straight];
                v = a == 255 ? converted : (converted * a + 127) / 255;
            }
            p = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
        }
    }
    return true;
}

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRImageGetTypeID(void)
{
    return type_id(image_class);
}

// Checks the whole description before allocating anything, and returns null if a part does not
// fit. The image takes its own references to the space and provider; the caller keeps its own. A
// null space makes a mask.
DR_EXPORT DRImageRef DRImageCreate(size_t width, size_t height, size_t bpc, size_t bpp, size_t bytes_per_row,
                                   DRColorSpaceRef space, uint32_t bitmap_info, DRDataProviderRef provider,
                                   const DRFloat *decode, bool should_interpolate, int32_t intent)
{
    // Refusing zero height here is also what lets `height - 1` below be taken without wrapping.
    if (width == 0 || height == 0 || provider == nullptr || !valid_bits(bpc) || bpp < bpc || bpp > 128)
        return nullptr;
    if (space != nullptr && space_body(space)->profile == Profile::Pattern)
        return nullptr;
    // One component a pixel is accepted in any space (an alpha or gray plane, as the render formats
    // describe their 8-, 16- and 32-bit planes); otherwise every component must fit.
    const size_t components = DRColorSpaceGetNumberOfComponents(space);
    // With three 8-bit components, 24 or 32 bits a pixel pass and 16 is refused, while 8 passes as
    // a single plane.
    if (bpp != bpc && bpp < bpc * components)
        return nullptr;
    // Sizes in 64 bits: the provider must hold every row up to the last pixel of the last row.
    uint64_t row = 0;
    if (!row_size(width, bpp, row) || bytes_per_row < row || height > (uint64_t(1) << 31))
        return nullptr;
    // The last row counts without its padding: 10 pixels of 32 bits, 64 bytes a row and 3 rows
    // need 64 * 2 + 40 = 168 bytes. 128 bits hold the product for any bytes_per_row, given the
    // height limit above.
    const unsigned __int128 needed = (unsigned __int128)bytes_per_row * (height - 1) + row;
    if (needed > DRDataProviderGetSize(provider))
        return nullptr;

    auto image = create<DRImageRef, ImageBody>(image_class);
    if (image == nullptr)
        return nullptr;
    ImageBody *i = image_body(image);
    i->width = width;
    i->height = height;
    i->bits_per_component = bpc;
    i->bits_per_pixel = bpp;
    i->bytes_per_row = bytes_per_row;
    // The space and provider are stored before the decode array is copied, because a failed copy
    // releases the image and its finalizer releases both.
    i->space = DRColorSpaceRetain(space);
    i->bitmap_info = bitmap_info;
    i->provider = DRDataProviderRetain(provider);
    try {
        // A mask has one pair, a three-component space six values. With no array given the vector
        // stays empty, and DRImageGetDecode reports that as null.
        if (decode != nullptr)
            i->decode.assign(decode, decode + 2 * (space == nullptr ? 1 : components)); // a pair per colour component
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        release(image);
        return nullptr;
    }
    i->interpolate = should_interpolate;
    i->intent = intent;
    // Zero components stands for a mask. A layout that cannot be drawn does not fail creation;
    // image_to_argb refuses it later.
    i->layout = resolve_layout(bpc, bpp, bitmap_info, space == nullptr ? 0 : components);
    return image;
}

DR_EXPORT DRImageRef DRImageRetain(DRImageRef image)
{
    return static_cast<DRImageRef>(const_cast<void *>(retain(image)));
}

DR_EXPORT void DRImageRelease(DRImageRef image)
{
    release(image);
}

DR_EXPORT size_t DRImageGetWidth(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->width;
}

DR_EXPORT size_t DRImageGetHeight(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->height;
}

DR_EXPORT size_t DRImageGetBitsPerComponent(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->bits_per_component;
}

DR_EXPORT size_t DRImageGetBitsPerPixel(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->bits_per_pixel;
}

DR_EXPORT size_t DRImageGetBytesPerRow(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->bytes_per_row;
}

DR_EXPORT uint32_t DRImageGetBitmapInfo(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->bitmap_info;
}

DR_EXPORT uint32_t DRImageGetAlphaInfo(DRImageRef image)
{
    return image == nullptr ? 0 : image_body(image)->bitmap_info & kDRBitmapAlphaInfoMask;
}

// The reference is not retained for the caller. Null comes back for a mask as well as for a null
// image; DRImageIsMask tells the two apart.
DR_EXPORT DRColorSpaceRef DRImageGetColorSpace(DRImageRef image)
{
    return image == nullptr ? nullptr : image_body(image)->space;
}

DR_EXPORT DRDataProviderRef DRImageGetDataProvider(DRImageRef image)
{
    return image == nullptr ? nullptr : image_body(image)->provider;
}

// Points into the image's own array, so it must not be used after the image is gone.
DR_EXPORT const DRFloat *DRImageGetDecode(DRImageRef image)
{
    if (image == nullptr || image_body(image)->decode.empty())
        return nullptr;
    return image_body(image)->decode.data();
}

DR_EXPORT bool DRImageGetShouldInterpolate(DRImageRef image)
{
    return image != nullptr && image_body(image)->interpolate;
}

DR_EXPORT bool DRImageIsMask(DRImageRef image)
{
    return image != nullptr && image_body(image)->space == nullptr;
}

// ImageBody has no field for an attached mask, so the answer is null for every image.
DR_EXPORT DRImageRef DRImageGetMask(DRImageRef)
{
    return nullptr;
}

DR_EXPORT const DRFloat *DRImageGetMaskingColors(DRImageRef)
{
    return nullptr;
}

DR_EXPORT const DRFloat *DRImageGetMatte(DRImageRef)
{
    return nullptr;
}

}
