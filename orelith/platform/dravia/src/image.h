// Images as the drawing code reads them.
#pragma once

#include <Dravia/DRImage.h>

#include "dr-object.h"
#include "pixel-layout.h"

#include <vector>

namespace dr {

struct ImageBody
{
    size_t width, height, bits_per_component, bits_per_pixel, bytes_per_row;
    DRColorSpaceRef space;
    uint32_t bitmap_info;
    DRDataProviderRef provider;
    std::vector<DRFloat> decode;
    bool interpolate;
    int32_t intent;
    PixelLayout layout;
};

ImageBody *image_body(DRImageRef image);

// The image's pixels as premultiplied ARGB words (width x height, top row first), colour matched into
// `target` (no matching when either is null). A mask image gives its coverage in the alpha byte (colour
// 0). False when the layout cannot be drawn or memory is short.
bool image_to_argb(DRImageRef image, DRColorSpaceRef target, std::vector<uint32_t> &pixels);

// A lookup of 256 entries per channel converting encoded bytes of `from` into `to`; false when no
// conversion is needed (or possible).
bool channel_lookup(DRColorSpaceRef from, DRColorSpaceRef to, uint8_t table[256]);

} // namespace dr
