/*
 * Answers questions about pixel layouts from one constant table indexed by format number. The row
 * size and buffer type lookups go through pixel_format, which bounds the index, so an unknown
 * number yields zeros instead of reading past the table. The way back from a buffer type is a
 * linear search of the same table.
 */
#include "geometry/pixel-format.h"

namespace TN {
namespace Render {

namespace {

// A row's position is its format number, so reordering rows would change what stored numbers mean.
const PixelFormat formats[kPixelFormatCount] = {
    {"ARGB8888", 32, 8, true, false, 0x2, 32},
    {"BGRA8888", 32, 8, true, true, 0x2002, four_cc("BGRA")},
    {"XRGB8888", 32, 8, false, false, 0x6, 0},
    {"BRGX8888", 32, 8, false, true, 0x2006, 0},
    {"XRGB1555", 16, 5, false, false, 0x6, 16},
    {"BGRX5551", 16, 5, false, true, 0x1006, four_cc("L555")},
    {"CbYCrY8", 16, 8, false, true, 0, four_cc("2vuy")},
    {"YCbYCr8", 16, 8, false, true, 0, four_cc("yuvs")},
    {"S8", 8, 8, true, true, 0x7, 0},
    {"A8", 8, 8, true, true, 0, 0},
    {"RGBAh", 64, 16, true, true, 0, 0},
    {"RGBAf", 128, 32, true, true, 0x101, 0},
    {"Ah", 16, 16, true, true, 0, 0},
    {"Af", 32, 32, true, true, 0, 0},
};

const PixelFormat unknown_format = {"UNKNOWN", 0, 0, false, false, 0, 0};

} // namespace

const PixelFormat &pixel_format(uint32_t format)
{
    return format < kPixelFormatCount ? formats[format] : unknown_format;
}

size_t pixel_format_rowbytes(uint32_t format, size_t width)
{
    const size_t bytes_per_pixel = pixel_format(format).bits_per_pixel / 8;
    // A row too long to count gives 0, never a wrapped size that a caller could allocate.
    if (bytes_per_pixel != 0 && width > (SIZE_MAX - 31) / bytes_per_pixel)
        return 0;
    // Adding 31 before clearing the low five bits rounds up: 10 pixels of 4 bytes give 40, then
    // 71, then 64.
    return (width * bytes_per_pixel + 31) & ~size_t(31);
}

uint32_t pixel_format_buffer_type(uint32_t format)
{
    return pixel_format(format).pixel_buffer_type;
}

int32_t pixel_format_from_buffer_type(uint32_t type)
{
    // Rows without a buffer type hold 0, so a search for 0 would wrongly find the first of them.
    if (type == 0)
        return -1;
    for (uint32_t format = 0; format < kPixelFormatCount; ++format)
        if (formats[format].pixel_buffer_type == type)
            return int32_t(format);
    return -1;
}

} // namespace Render
} // namespace TN
