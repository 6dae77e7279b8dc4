/*
 * Checks two pure functions of the Direct3D 9 state code by table: one turns a wanted rectangle
 * into a device scissor, the other turns a blend mode into its two factors.
 */
#include "ogl/d3d9/device-state.h"
#include "ogl/primitive.h"

#include <gtest/gtest.h>

using namespace TN::OGL;

TEST(DX9DeviceState, ScissorOnTheDevice)
{
    struct Case {
        TN::IntRect wanted;
        bool on_surface;
        bool flip;
        RECT expected;
    };
    // Only the origin counts for the offset: 25 - 20 = 5 and 35 - 30 = 5. The result may reach
    // past the 10 x 10 size.
    const TN::IntRect surface = {20, 30, 10, 10};
    const Case cases[] = {
        {{0, 0, 10, 10}, false, true, {0, 90, 10, 100}},    // rows bottom-up, bounds 100 high
        {{0, 0, 10, 10}, false, false, {0, 0, 10, 10}},
        {{25, 35, 10, 10}, true, true, {5, 5, 15, 15}},      // surfaces are never flipped
        {{-5, 95, 500, 20}, false, false, {0, 95, 200, 100}}, // clamped to the viewport
        {{300, 0, 10, 10}, false, false, {200, 0, 200, 10}},  // wholly outside: empty
    };
    for (const Case &c : cases) {
        // The numbers are the bounds height used for flipping, then the viewport's width and
        // height. Flipped, rows 0 to 10 become 100 - 10 = 90 to 100.
        const RECT r = dx9_scissor_rect(c.wanted, c.on_surface ? &surface : nullptr, c.flip, 100, 200, 100);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(DX9DeviceState, BlendFactorsPerMode)
{
    struct Case {
        uint32_t mode;
        DWORD source, destination;
    };
    const Case cases[] = {
        {kBlendClear, D3DBLEND_ZERO, D3DBLEND_ZERO},
        {kBlendCopy, D3DBLEND_ONE, D3DBLEND_ZERO},
        {kBlendSourceOver, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},
        {kBlendDestAtop, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHA},
        {kBlendMultiply, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {kBlendSourceOver | 0x10, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},   // four bits only
        {14, D3DBLEND_ONE, D3DBLEND_ZERO},
    };
    for (const Case &c : cases) {
        DWORD s = 0, d = 0;
        // Bits above the low four are dropped, and mode 14 falls back to the factors of a copy.
        dx9_blend_factors(c.mode, &s, &d);
        EXPECT_EQ(s, c.source) << c.mode;
        EXPECT_EQ(d, c.destination) << c.mode;
    }
}
