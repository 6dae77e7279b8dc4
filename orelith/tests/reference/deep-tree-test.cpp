// A layer tree nested far deeper than any thread stack could hold one frame per level: built,
// flushed, updated, drawn by both back ends and released on a host thread with a 1 MB stack, as a
// host would do it through the public interface. The walks must neither crash nor leave the
// deepest layer out.

#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <d3d9/gl-device-c.h>

#include "../support/deep-tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr size_t kThreadStack = 1024 * 1024;

using DeepTree::kSide;
using DeepTree::run_on_thread;

void render(TNRenderOGLRef renderer, TNXContextRef context)
{
    static uint8_t buffer[64 * 1024];
    DeepTree::render_frame(renderer, context, buffer, sizeof buffer);
}

// Pixels of both back ends, 32-bit words, rows top-down: software first, then Direct3D 9 (empty
// when no OpenGL device can be had).
struct Frames {
    std::vector<uint32_t> software, d3d9;
    bool d3d9_device = false;
};

Frames draw_deep_tree(int depth)
{
    Frames out;
    TNXLayerRef root = DeepTree::chain(depth);
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);

    out.software.assign(kSide * kSide, 0);
    TNRenderOGLRef sw = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    if (sw && TNRenderSoftwareSetDestination(sw, out.software.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide))
        render(sw, context);
    if (sw)
        TNRenderOGLDestroy(sw);

    if (IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide)) {
        out.d3d9_device = true;
        x_d3d9_gl_device_set_pixel_projection(device, kSide, kSide, true);
        if (TNRenderOGLRef dx = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown)) {
            render(dx, context);
            TNRenderOGLDestroy(dx);
            out.d3d9.assign(kSide * kSide, 0);
            x_d3d9_gl_device_read_pixels(device, out.d3d9.data(), kSide * 4);
        }
        x_d3d9_gl_device_release(device);
    }
    OBRelease(context);
    OBRelease(root);
    return out;
}

// Premultiplied BGRA words: 0xAARRGGBB.
constexpr uint32_t kWhite = 0xffffffff, kRed = 0xffff0000;

void expect_red_in_white(const std::vector<uint32_t> &pixels, const char *backend)
{
    ASSERT_EQ(pixels.size(), size_t(kSide * kSide)) << backend;
    EXPECT_EQ(pixels[2 * kSide + 2], kWhite) << backend;                         // the root
    EXPECT_EQ(pixels[(kSide / 2) * kSide + kSide / 2], kRed) << backend;         // the deepest layer
    EXPECT_EQ(pixels[(kSide / 2 - 8) * kSide + kSide / 2 - 8], kRed) << backend; // its first pixel
    EXPECT_EQ(pixels[(kSide / 2 - 9) * kSide + kSide / 2 - 9], kWhite) << backend;
}

TEST(DeepTree, AHundredThousandLevelsDrawOnAOneMegabyteThreadStack)
{
    Frames frames;
    ASSERT_TRUE(run_on_thread(kThreadStack, [&] { frames = draw_deep_tree(100000); }));
    expect_red_in_white(frames.software, "software");
    ASSERT_TRUE(frames.d3d9_device) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0 and libgl1-mesa-dri)";
    expect_red_in_white(frames.d3d9, "d3d9");
}

TEST(DeepTree, AThousandLevelsDrawOnTheMainThreadAsOnASmallThread)
{
    const Frames main_thread = draw_deep_tree(1000);
    Frames small;
    ASSERT_TRUE(run_on_thread(kThreadStack, [&] { small = draw_deep_tree(1000); }));
    expect_red_in_white(main_thread.software, "software");
    EXPECT_EQ(main_thread.software, small.software);
    EXPECT_EQ(main_thread.d3d9, small.d3d9);
}

} // namespace
