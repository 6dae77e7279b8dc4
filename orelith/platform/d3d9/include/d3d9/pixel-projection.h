#ifndef ORELITH_D3D9_PIXEL_PROJECTION_H
#define ORELITH_D3D9_PIXEL_PROJECTION_H

// The host side of a device the layer renderer draws into: world and view identity and a projection
// that maps the back buffer's pixels (0 .. width, 0 .. height) to clip space, with y growing
// downwards (top_down) or upwards; and the viewport over the whole back buffer.

#include "d3d9/d3d9.h"
#include "d3d9/d3d9-export.h"

namespace TN {
namespace D3D9 {

X_D3D9_EXPORT void set_pixel_projection(IDirect3DDevice9 *device, uint32_t width, uint32_t height, bool top_down);

} // namespace D3D9
} // namespace TN

#endif
