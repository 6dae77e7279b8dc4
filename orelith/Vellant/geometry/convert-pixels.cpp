// Scaled copies of pixel memory through a bitmap context (mipmap levels, resized images).
#include "geometry/bitmap-context.h"
#include "geometry/color.h"
#include "geometry/pixel-format.h"

#include <cmath>

namespace {

// One-channel formats are drawn as gray so their single component travels unchanged (an image without
// colour space would be a mask).
bool single_channel(uint32_t format)
{
    return format == 8 || format == 9 || format == 12 || format == 13;
}

// A destination extent in whole pixels: the ceiling, truncated; 0 when it is not a usable size.
size_t extent(float far_edge)
{
    const float e = std::ceil(far_edge);
    if (!(e >= 1) || e > 1073741824.0f)
        return 0;
    return size_t(e);
}

} // namespace

bool TN::convert_pixels(uint32_t format, const void *source, size_t source_row_bytes, size_t width, size_t height,
                        void *destination, size_t destination_row_bytes, const DRRect &rect, uint32_t flags)
{
    if (format == 6 || format == 7 || (flags & kConvertPixelsSkip) != 0)
        return false;
    const size_t bits_per_pixel = Render::pixel_format(format).bits_per_pixel;
    if (bits_per_pixel == 0 || !source || !destination || width == 0 || height == 0)
        return false;
    const size_t context_width = extent(rect.origin.x + rect.size.width);
    const size_t context_height = extent(rect.origin.y + rect.size.height);
    if (context_width == 0 || context_height == 0)
        return false;

    DRColorSpaceRef space = get_standard_color_space(single_channel(format) ? kStandardDeviceGray : kStandardDeviceRGB);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, source, source_row_bytes * height, nullptr);
    if (!provider)
        return false;
    DRImageRef image = DRImageCreate(width, height, Render::pixel_format(format).bits_per_component, bits_per_pixel,
                                     source_row_bytes, space, Render::pixel_format(format).bitmap_info, provider,
                                     nullptr, true, kDRRenderingIntentDefault);
    DRDataProviderRelease(provider);
    if (!image)
        return false;

    DRContextRef context = acquire_bitmap_context(format, destination, context_width, context_height,
                                                  destination_row_bytes, space);
    if (!context) {
        DRImageRelease(image);
        return false;
    }
    DRContextSetCompositeOperation(context, kDRCompositeCopy);
    DRContextSetInterpolationQuality(context, kDRInterpolationHigh);
    DRContextDrawImage(context, rect, image);
    release_bitmap_context(context);
    DRImageRelease(image);
    return true;
}
