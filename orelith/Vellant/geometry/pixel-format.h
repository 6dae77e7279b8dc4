#ifndef ORELITH_GEOMETRY_PIXEL_FORMAT_H
#define ORELITH_GEOMETRY_PIXEL_FORMAT_H

// The render image pixel formats 0-13 ("ARGB8888" ... "Af") as the graphics library sees them; any
// other number has 0 bits and bitmap info 0.

#include <cstdint>

namespace TN::Render {

uint32_t image_format_bits_per_pixel(uint32_t format);
uint32_t image_format_bits_per_component(uint32_t format);
// The graphics library's bitmap-info word of the format (alpha info and byte order).
uint32_t image_format_dr_bitmap_info(uint32_t format);

} // namespace TN::Render

#endif
