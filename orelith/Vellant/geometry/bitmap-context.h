#ifndef ORELITH_GEOMETRY_BITMAP_CONTEXT_H
#define ORELITH_GEOMETRY_BITMAP_CONTEXT_H

// Bitmap contexts over pixel memory of the render image formats, kept and reused per layout and colour
// space because making them is costly.

#include <Dravia/DRContext.h>

#include <cstddef>
#include <cstdint>

namespace TN {

// A context drawing into `data`, or null. It belongs to the caller until release_bitmap_context.
DRContextRef acquire_bitmap_context(uint32_t format, void *data, size_t width, size_t height, size_t row_bytes,
                                    DRColorSpaceRef space);
void release_bitmap_context(DRContextRef context);

enum { kConvertPixelsSkip = 0x4 };

// Draws the source pixels (format `format`, width x height) scaled into `rect` of the destination
// buffer of the same format, which is ceil(rect right) x ceil(rect top) pixels in the graphics library's
// bottom-up user space. False when nothing was drawn (the YCbCr formats, flag kConvertPixelsSkip,
// missing buffers, or the graphics library could not take the pixels).
bool convert_pixels(uint32_t format, const void *source, size_t source_row_bytes, size_t width, size_t height,
                    void *destination, size_t destination_row_bytes, const DRRect &rect, uint32_t flags);

} // namespace TN

#endif
