#ifndef ORELITH_RENDER_MODEL_DEBUG_COUNTERS_H
#define ORELITH_RENDER_MODEL_DEBUG_COUNTERS_H

#include <Orelith/TNDebug.h>

#include <cstdint>

// Process-wide counters behind TNGetFrameCounter and the image-byte exports, and the
// once-a-second performance line of TN_PRINT_PERF.

namespace TN {

// Pixel memory allocated and freed by render images, surfaces and offscreen buffers.
void image_bytes_add(uint32_t bytes);
void image_bytes_remove(uint32_t bytes);

// A renderer's statistics at the end of a frame: adds one to the frame counter and the frame's
// area and drawn pixels and uploaded bytes to the performance totals.
void perf_add_frame(double area_pixels, double drawn_pixels, double uploaded_bytes);

} // namespace TN

// Called by the renderer after each frame with the host time in seconds: with TN_PRINT_PERF,
// writes one line of totals once more than a second has passed since the last one.
void TNPrintPerf(double time);

#endif
