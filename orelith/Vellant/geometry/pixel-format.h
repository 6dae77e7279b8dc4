#ifndef ORELITH_GEOMETRY_PIXEL_FORMAT_H
#define ORELITH_GEOMETRY_PIXEL_FORMAT_H

#include <cstddef>
#include <cstdint>

// The pixel formats 0 to 13 stored in images, pixel buffers, backing stores and shared-memory
// images. Any other number is "UNKNOWN" with 0 bits, no alpha, not native.

namespace TN {
namespace Render {

enum : uint32_t { kPixelFormatCount = 14 };

// A pixel-buffer type from its four characters, the first in the high byte: four_cc("BGRA").
constexpr uint32_t four_cc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

struct PixelFormat {
    char name[12];
    uint8_t bits_per_pixel;
    uint8_t bits_per_component;
    bool has_alpha;
    bool is_native;             // taken by the renderers as it is
    uint32_t bitmap_info;       // the graphics library's bitmap info of the layout
    uint32_t pixel_buffer_type; // four-character code, or 0 when pixel buffers lack the format
};

// The format's row, or the "UNKNOWN" row.
const PixelFormat &pixel_format(uint32_t format);

// (width x bits per pixel / 8 + 31) rounded down to a multiple of 32; 0 when that overflows.
size_t pixel_format_rowbytes(uint32_t format, size_t width);

// The pixel-buffer type of a format (0 when it has none) and back (-1 for an unknown type).
uint32_t pixel_format_buffer_type(uint32_t format);
int32_t pixel_format_from_buffer_type(uint32_t type);

} // namespace Render
} // namespace TN

#endif
