// Blend factors and the device scissor of the Direct3D 9 back end.

#include "ogl/d3d9/device-state.h"

#include "ogl/primitive.h"

#include <algorithm>

namespace TN {
namespace OGL {

namespace dx9_device_state {

// One row of the blend equation: the drawn colour times source, plus the colour already in the
// target times destination.
struct Factors {
    DWORD source, destination;
};

// Indexed directly by blend mode, so the row order must match the mode numbers. The factors expect
// premultiplied colours: sourceOver adds the source unscaled, so white at alpha 0.5 must arrive as
// 0.5 and keeps half of the target.
const Factors kModes[kBlendModeCount] = {
    {D3DBLEND_ZERO, D3DBLEND_ZERO},                 // clear
    {D3DBLEND_ONE, D3DBLEND_ZERO},                  // copy
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},           // sourceOver
    {D3DBLEND_DESTALPHA, D3DBLEND_ZERO},            // sourceIn
    {D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO},         // sourceOut
    {D3DBLEND_DESTALPHA, D3DBLEND_INVSRCALPHA},     // sourceAtop
    {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE},          // destOver
    {D3DBLEND_ZERO, D3DBLEND_SRCALPHA},             // destIn
    {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},          // destOut
    {D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHA},     // destAtop
    {D3DBLEND_INVDESTALPHA, D3DBLEND_INVSRCALPHA},  // xor
    {D3DBLEND_ONE, D3DBLEND_ONE},                   // plusL
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},            // multiply
};

} // namespace dx9_device_state

void dx9_blend_factors(uint32_t mode, DWORD *source, DWORD *destination)
{
    mode &= 0xf;
    // The mask still lets 13 to 15 through, past the last row, so they are redirected before the
    // table is indexed; mode 0x1d masks to 13 and takes the copy row.
    const dx9_device_state::Factors &f = dx9_device_state::kModes[mode < kBlendModeCount ? mode : kBlendCopy];
    *source = f.source;
    *destination = f.destination;
}

RECT dx9_scissor_rect(const IntRect &wanted, const IntRect *surface_origin, bool flip_rows, int32_t bounds_height,
                      uint32_t viewport_width, uint32_t viewport_height)
{
    // 64-bit arithmetic keeps the subtractions and the x + width sums from overflowing for
    // rectangles near the int32 limits.
    int64_t x = wanted.x, y = wanted.y;
    if (surface_origin) {
        x -= surface_origin->x;
        y -= surface_origin->y;
    } else if (flip_rows) {
        // With bounds_height 100, y 10 and height 20 the top row becomes 70. Surface targets take
        // the branch above and are never flipped.
        y = int64_t(bounds_height) - y - wanted.height;
    }
    // The far edges come from the unclamped origin, so cutting off the left part does not shift
    // the right edge: x -10 and width 30 give 0 to 20.
    const int64_t right = std::min<int64_t>(x + wanted.width, viewport_width);
    const int64_t bottom = std::min<int64_t>(y + wanted.height, viewport_height);
    RECT r;
    // A rectangle wholly outside stays empty at the viewport's edge.
    r.left = long(std::min<int64_t>(std::max<int64_t>(x, 0), viewport_width));
    r.top = long(std::min<int64_t>(std::max<int64_t>(y, 0), viewport_height));
    r.right = long(std::max<int64_t>(right, r.left));
    r.bottom = long(std::max<int64_t>(bottom, r.top));
    return r;
}

} // namespace OGL
} // namespace TN
