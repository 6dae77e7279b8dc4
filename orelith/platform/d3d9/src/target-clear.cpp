// The device's Clear of its target for C hosts, which cannot name D3DRECT.

#include "d3d9/d3d9.h"
#include "d3d9/gl-device-c.h"

bool x_d3d9_gl_device_clear(IDirect3DDevice9 *device, uint32_t count, const x_d3d9_rect *rects, uint32_t color)
{
    if (device == nullptr || (count != 0 && rects == nullptr))
        return false;
    if (count == 0)
        return device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0, 0) == D3D_OK;
    // One rectangle at a time: the same pixels as one call with all of them, and no copy to allocate.
    for (uint32_t i = 0; i < count; ++i) {
        const D3DRECT rect = {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
        if (device->Clear(1, &rect, D3DCLEAR_TARGET, color, 0, 0) != D3D_OK)
            return false;
    }
    return true;
}
