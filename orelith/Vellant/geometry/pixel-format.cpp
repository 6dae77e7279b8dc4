#include "geometry/pixel-format.h"

namespace {

struct FormatLayout {
    uint8_t bits_per_pixel;
    uint8_t bits_per_component;
    uint32_t bitmap_info;
};

constexpr FormatLayout kFormats[] = {
    {32, 8, 0x2},      // 0 ARGB8888
    {32, 8, 0x2002},   // 1 BGRA8888
    {32, 8, 0x6},      // 2 XRGB8888
    {32, 8, 0x2006},   // 3 BRGX8888
    {16, 5, 0x6},      // 4 XRGB1555
    {16, 5, 0x1006},   // 5 BGRX5551
    {16, 8, 0},        // 6 CbYCrY8
    {16, 8, 0},        // 7 YCbYCr8
    {8, 8, 0x7},       // 8 S8
    {8, 8, 0},         // 9 A8
    {64, 16, 0},       // 10 RGBAh
    {128, 32, 0x101},  // 11 RGBAf
    {16, 16, 0},       // 12 Ah
    {32, 32, 0},       // 13 Af
};

constexpr uint32_t kFormatCount = sizeof(kFormats) / sizeof(kFormats[0]);

} // namespace

uint32_t TN::Render::image_format_bits_per_pixel(uint32_t format)
{
    return format < kFormatCount ? kFormats[format].bits_per_pixel : 0;
}

uint32_t TN::Render::image_format_bits_per_component(uint32_t format)
{
    return format < kFormatCount ? kFormats[format].bits_per_component : 0;
}

uint32_t TN::Render::image_format_dr_bitmap_info(uint32_t format)
{
    return format < kFormatCount ? kFormats[format].bitmap_info : 0;
}
