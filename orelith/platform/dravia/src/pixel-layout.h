// Pixel layouts of images and bitmap contexts, and their conversion to and from cairo's premultiplied
// 32-bit ARGB words (0xAARRGGBB in native order).
#pragma once

#include <Dravia/DRImage.h>

#include <cstddef>
#include <cstdint>

namespace dr {

enum class PixelKind {
    Invalid,
    Rgb32,      // 8 bits per component in 32 bits, with positions and alpha handling below
    Rgb555,     // 5 bits per component in 16 bits
    Gray8,
    Alpha8,
    RgbaHalf,
    RgbaFloat,
    GrayHalf,
    GrayFloat,
    AlphaHalf,
    AlphaFloat,
};

struct PixelLayout
{
    PixelKind kind = PixelKind::Invalid;
    size_t bits_per_pixel = 0;
    // Rgb32: byte offsets of red, green, blue and alpha (-1 without alpha) within the pixel.
    int red = 0, green = 0, blue = 0, alpha = -1;
    bool premultiplied = true;
    // Rgb555: skip bit at the top, and little-endian 16-bit words.
    bool skip_first = true, little_endian = false;

    bool valid() const { return kind != PixelKind::Invalid; }
    // cairo's own ARGB32 (premultiplied, native order) or RGB24 words.
    bool is_cairo_argb32() const;
    bool is_cairo_rgb24() const;
    bool is_alpha8() const { return kind == PixelKind::Alpha8; }
};

// The layout of (bits per component, bits per pixel, bitmap info) in a space of `components` colour
// components (0 without space).
PixelLayout resolve_layout(size_t bits_per_component, size_t bits_per_pixel, uint32_t bitmap_info, size_t components);

void read_row(const PixelLayout &layout, const uint8_t *src, uint32_t *dst, size_t width);
void write_pixel(const PixelLayout &layout, uint32_t argb, uint8_t *dst);

// Bytes used by `width` pixels; false on overflow.
bool row_size(size_t width, size_t bits_per_pixel, uint64_t &bytes);

} // namespace dr
