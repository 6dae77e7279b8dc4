// The device's Clear of its target for C hosts, which cannot name D3DRECT.

#include "d3d9/d3d9.h"
#include "d3d9/gl-device-c.h"

#include <algorithm>

namespace {

// Rectangles handed to one Clear: each Clear of the OpenGL device outside a scene makes its context
// current and lets it go again, so a region of many rectangles goes in a few calls.
constexpr uint32_t kRectsPerClear = 16;

} // namespace

bool x_d3d9_gl_device_clear(IDirect3DDevice9 *device, uint32_t count, const x_d3d9_rect *rects, uint32_t color)
{
    if (device == nullptr || (count != 0 && rects == nullptr))
        return false;
    if (count == 0)
        return device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0, 0) == D3D_OK;
    // Several Clears are made in a scene, unless the caller has begun one: another thread cannot
    // take the device between them, so the rectangles are cleared all or none.
    const HRESULT began = count > kRectsPerClear ? device->BeginScene() : D3DERR_INVALIDCALL;
    if (FAILED(began) && began != D3DERR_INVALIDCALL)
        return false;
    bool cleared = true;
    D3DRECT chunk[kRectsPerClear];
    for (uint32_t first = 0; first < count && cleared; first += kRectsPerClear) {
        const uint32_t n = std::min(kRectsPerClear, count - first);
        for (uint32_t i = 0; i < n; ++i)
            chunk[i] = {rects[first + i].x1, rects[first + i].y1, rects[first + i].x2, rects[first + i].y2};
        cleared = device->Clear(n, chunk, D3DCLEAR_TARGET, color, 0, 0) == D3D_OK;
    }
    if (began == D3D_OK)
        device->EndScene();
    return cleared;
}
