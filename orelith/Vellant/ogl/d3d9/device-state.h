#ifndef ORELITH_OGL_D3D9_DEVICE_STATE_H
#define ORELITH_OGL_D3D9_DEVICE_STATE_H

// Pure translations of the renderer's drawing state to Direct3D 9 device state: the blend factors
// of each blend mode and the scissor rectangle on the device.

#include "d3d9/d3d9.h"
#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace OGL {

// Source and destination factors of a blend mode (read as an unsigned 4-bit number; 13-15 are
// treated as "copy").
void dx9_blend_factors(uint32_t mode, DWORD *source, DWORD *destination);

// The device scissor for a wanted rectangle: on a surface target (surface_origin not null) moved
// by minus the surface's origin; on the destination with rows bottom-up (feature flag 0x1 clear)
// y becomes bounds_height - y - height; then clamped to 0 .. the current viewport's size (an empty
// rectangle when nothing is left).
RECT dx9_scissor_rect(const IntRect &wanted, const IntRect *surface_origin, bool flip_rows, int32_t bounds_height,
                      uint32_t viewport_width, uint32_t viewport_height);

} // namespace OGL
} // namespace TN

#endif
