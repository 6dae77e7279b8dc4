// The renderer's host set-up of a device: pixel projection and whole viewport.

#include "d3d9/pixel-projection.h"
#include "d3d9/gl-device-c.h"

#include "d3d9/d3dx9.h"

#include <cstring>

namespace TN {
namespace D3D9 {

// Makes one unit of model space equal one pixel: world and view become identity, and the
// projection and viewport both cover the same width by height rectangle. The C entry point at the
// end forwards here and does nothing for a null device.
void set_pixel_projection(IDirect3DDevice9 *device, uint32_t width, uint32_t height, bool top_down)
{
    D3DXMATRIX identity, projection;
    std::memset(&identity, 0, sizeof identity);
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    const float w = float(width), h = float(height);
    // For top_down, bottom is h and top is 0, so y = 0 lands on the viewport's upper edge.
    D3DXMatrixOrthoOffCenterRH(&projection, 0, w, top_down ? h : 0, top_down ? 0 : h, -1, 1);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DVIEWPORT9 viewport = {0, 0, width, height, 0.0f, 1.0f};
    device->SetViewport(&viewport);
}

} // namespace D3D9
} // namespace TN

void x_d3d9_gl_device_set_pixel_projection(IDirect3DDevice9 *device, uint32_t width, uint32_t height, bool top_down)
{
    if (device)
        TN::D3D9::set_pixel_projection(device, width, height, top_down);
}
