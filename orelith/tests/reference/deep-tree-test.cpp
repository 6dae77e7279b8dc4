// A layer tree nested far deeper than any thread stack could hold one frame per level: built,
// flushed, updated, drawn by both back ends and released on a host thread with a 1 MB stack, as a
// host would do it through the public interface; and drawn inside a host's fiber, whose stack the
// library cannot measure. The walks must neither crash nor leave the deepest layer out.

#include <Obrion/OBArray.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <d3d9/gl-device-c.h>

#include "../support/deep-tree.h"
#include "../support/host-fiber.h"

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

// The context's last commit drawn by a software renderer of its own into pixels (kSide x kSide,
// rows top-down); pixels stay as they were when no renderer can be had.
void draw_with_software(TNXContextRef context, std::vector<uint32_t> &pixels)
{
    TNRenderOGLRef sw = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    if (sw && TNRenderSoftwareSetDestination(sw, pixels.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide))
        DeepTree::render_frame(sw, context);
    if (sw)
        TNRenderOGLDestroy(sw);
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

// The walks a host's calls start besides the frame's: layout and display passes down to the
// deepest layer, a colour space handed down the tree, and hit tests through every level.
TEST(DeepTree, LayoutDisplayColourSpaceAndHitTestsWalkAHundredThousandLevels)
{
    void *centre = nullptr, *corner = nullptr;
    int laid_out = 0;
    static int *laid_out_count;
    laid_out_count = &laid_out;
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    ASSERT_TRUE(run_on_thread(kThreadStack, [&] {
        TNXLayerRef root = DeepTree::chain(100000);
        TNXLayerRef deepest = root;
        for (OBArrayRef s; (s = TNXLayerGetSublayers(deepest)) && OBArrayGetCount(s) > 0;)
            deepest = TNXLayerRef(OBArrayGetValueAtIndex(s, 0));
        TNXContextRef context = TNXContextCreate(nullptr);
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
        TNXLayerSetLayoutCallback(deepest, [](TNXLayerRef) {
            ++*laid_out_count;
            return int32_t(0);
        });
        TNXLayerSetNeedsLayout(deepest);
        TNXLayerSetNeedsDisplay(deepest, nullptr);
        DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
        TNXContextSetColorSpace(context, space);
        DRColorSpaceRelease(space);
        TNXContextFlush(context);
        draw_with_software(context, pixels);
        TNRenderContextRef rc = TNXContextGetRenderContext(context);
        TNRenderContextLock(rc);
        centre = TNRenderContextHitTest(rc, kSide / 2.0f, kSide / 2.0f, 0x1);
        corner = TNRenderContextHitTest(rc, 2, 2, 0x1);
        TNRenderContextUnlock(rc);
        OBRelease(context);
        OBRelease(root);
    }));
    EXPECT_EQ(laid_out, 1);
    expect_red_in_white(pixels, "software");
    EXPECT_NE(centre, nullptr);
    EXPECT_NE(corner, nullptr);
    EXPECT_NE(centre, corner) << "the deepest layer is hit in the middle, the root at the corner";
}

// Animation groups nest as deep as a host makes them: converted and released through every level
// (20,000 levels, each tens of times the room a level of a walk takes on the 1 MB thread).
TEST(DeepTree, AnimationGroupsNestedTwentyThousandDeepConvertAndRelease)
{
    void *converted = nullptr;
    ASSERT_TRUE(run_on_thread(kThreadStack, [&] {
        TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
        for (int i = 0; i < 20000; ++i) {
            TNXAnimationRef outer = TNXAnimationCreate(kTNXAnimationGroup);
            const void *inner[] = {group};
            OBArrayRef animations = OBArrayCreate(nullptr, inner, 1, &kOBTypeArrayCallBacks);
            TNXAnimationSetAnimations(outer, animations);
            OBRelease(animations);
            OBRelease(group);
            group = outer;
        }
        converted = TNXAnimationCopyRenderAnimation(group);
        TNRenderRelease(converted);
        OBRelease(group);
    }));
    EXPECT_NE(converted, nullptr);
}

// The whole life of a tree in one software frame: built, committed, updated, drawn, released.
std::vector<uint32_t> software_frame(int depth)
{
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    TNXLayerRef root = DeepTree::chain(depth);
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    draw_with_software(context, pixels);
    OBRelease(context);
    OBRelease(root);
    return pixels;
}

struct FiberCase {
    size_t fiber_bytes;
    int depth;
};

// A thread that has drawn on its own stack draws inside a fiber of the host's (whose stack lies
// above its own, where the thread's stack alone would promise room), and one that drew in the
// fiber first then draws on its own stack: the same picture everywhere.
TEST(DeepTree, TreesDrawInAHostFiberAsOnTheThreadsOwnStack)
{
    const FiberCase cases[] = {{1024 * 1024, 1000}, {128 * 1024, 100}, {1024 * 1024, 20000}};
    for (const FiberCase &c : cases) {
        for (bool fiber_first : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.depth << " levels in a fiber of " << c.fiber_bytes / 1024
                                            << " KB, " << (fiber_first ? "fiber first" : "thread first"));
            HostFiber::Stacks stacks(kThreadStack, c.fiber_bytes, HostFiber::Placement::FiberAbove);
            ASSERT_TRUE(stacks.made());
            std::vector<uint32_t> on_thread, in_fiber;
            ASSERT_TRUE(stacks.run_on_thread([&] {
                if (!fiber_first)
                    on_thread = software_frame(c.depth);
                stacks.run_in_fiber([&] { in_fiber = software_frame(c.depth); });
                if (fiber_first)
                    on_thread = software_frame(c.depth);
            }));
            expect_red_in_white(on_thread, "thread's own stack");
            EXPECT_EQ(in_fiber, on_thread);
        }
    }
}

} // namespace
