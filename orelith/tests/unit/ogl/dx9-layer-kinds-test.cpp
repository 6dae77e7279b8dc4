// Particles and gradient ramps drawn by the Direct3D 9 back end on the OpenGL device against the
// software back end: the same layers agree within a small tolerance away from edges.

#include "../render/render-layer-tree-support.h"
#include "dx9-scene-support.h"
#include "layer-kinds-test-support.h"
#include "ogl-test-support.h"

#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "render/context/context.h"
#include "render/layers/host.h"
#include "render/update/update.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using namespace KindsTest;
using namespace DX9Scene;

namespace {

constexpr uint32_t kSide = 64;
// Largest accepted difference per channel, out of 255. compare uses it twice: to decide which
// pixels are flat, and to judge whether two flat ones agree.
constexpr int kKindsTolerance = 3;

// Draws the node as the only root of one frame of the renderer's context.
void kinds_draw_frame(TNRenderOGLRef renderer, Render::LayerNode *node)
{
    // Works on the Context directly, without an update, so the bounds and effective flags are set
    // by hand before drawing. A failed assertion leaves only this function; the caller still goes
    // on to read its pixels.
    auto *c = reinterpret_cast<Context *>(renderer);
    c->_bounds = {0, 0, int32_t(kSide), int32_t(kSide)};
    ASSERT_TRUE(c->prepare_device());
    c->_effective_flags = c->_feature_flags;
    Shape *clip = shape_new_rect({0, 0, int32_t(kSide), int32_t(kSide)});
    {
        // The block destroys the arena and then the frame, in reverse order of construction,
        // before the clip given to the frame is released.
        OglTest::FrameSetup frame(c, clip);
        OglTest::FrameArena arena(c);
        render_layer_list(c, build_layer_list(c, node, nullptr), c->_gstate);
    }
    shape_release(clip);
}

std::vector<uint32_t> kinds_software(Render::LayerNode *node)
{
    // Starts at zero so that the test can count the pixels that were drawn. The renderer's
    // destination is this vector's memory, so the renderer is destroyed before the vector is
    // returned.
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    EXPECT_TRUE(TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(kSide) * 4, 32, nullptr, 0, 0, 0,
                                               kSide, kSide));
    kinds_draw_frame(renderer, node);
    TNRenderOGLDestroy(renderer);
    return pixels;
}

std::vector<uint32_t> kinds_device(Device &device, Render::LayerNode *node)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device.renderer_device, kTNRenderFeatureTopDown);
    EXPECT_NE(renderer, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value. The empty result makes the
    // caller's size check fail before anything is compared.
    if (renderer == nullptr)
        return {};
    kinds_draw_frame(renderer, node);
    TNRenderOGLDestroy(renderer);
    return device.pixels();
}

struct KindsScene {
    const char *name;
    // Builds the scene and passes its node to the callback. The node is to be used only inside
    // that call, because the scene object is a local of kinds_gradient or kinds_particles.
    std::function<void(const std::function<void(Render::LayerNode *)> &)> with_node;
};

// The first colour component falls from 1 to 0.6, which is 102 of 255 steps. Spread over about 60
// pixels, that is under 2 steps per pixel, below the tolerance of 3. Stronger colours or a shorter
// ramp would make is_flat reject the pixels and leave little to compare.
void kinds_gradient(const char *type, float sx, float sy, float ex, float ey,
                    const std::function<void(Render::LayerNode *)> &draw)
{
    // Gentle slopes: neighbouring pixels stay within the tolerance, so the whole ramp is compared.
    GradientScene scene(type, {1, 0, 0, 1, 0.6f, 0.1f, 0.375f, 1}, sx, sy, ex, ey, float(kSide), float(kSide));
    draw(scene.node);
}

void kinds_particles(uint32_t identifier, const char *mode, const std::function<void(Render::LayerNode *)> &draw)
{
    // Green is half transparent and sits between red and blue, 8 pixels across and 6 down from
    // each, so what the mode does with neighbouring particles can show in the result.
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 0.5f}, blue[4] = {0, 0, 1, 1};
    ParticleScene scene(identifier, mode,
                        {particle_at(20, 20, red, 0, 3), particle_at(28, 26, green, 2, 1),
                         particle_at(36, 32, blue, 1, 2), particle_at(48, 48, red, 0, 4, 0.6f)},
                        16, 16);
    scene.node->layer->set_bounds(DRRectMake(0, 0, kSide, kSide));
    draw(scene.node);
}

const KindsScene kKindsScenes[] = {
    {"axial gradient", [](const auto &draw) { kinds_gradient("axial", 0.1f, 0.2f, 0.9f, 0.7f, draw); }},
    {"radial gradient", [](const auto &draw) { kinds_gradient("radial", 0.5f, 0.5f, 1.5f, 1.5f, draw); }},
    {"particles oldest first", [](const auto &draw) { kinds_particles(4401, "oldestFirst", draw); }},
    {"particles back to front", [](const auto &draw) { kinds_particles(4402, "backToFront", draw); }},
    {"particles added", [](const auto &draw) { kinds_particles(4403, "additive", draw); }},
};

} // namespace

TEST(DX9LayerKinds, ParticlesAndGradientsAgreeWithTheSoftwareBackEnd)
{
    {
        // Only finds out whether EGL starts, so that the whole test is skipped once instead of
        // failing in each scene. The scope releases this device before the scenes create theirs.
        Device probe(8, 8, kProceduralEdges, true);
        if (probe.gl == nullptr)
            GTEST_SKIP() << "EGL cannot start here (" << probe.error << "): the layers are not compared";
    }
    for (const KindsScene &scene : kKindsScenes) {
        scene.with_node([&](Render::LayerNode *node) {
            SCOPED_TRACE(scene.name);
            // A new device for each scene keeps the pixels of the previous one out of the
            // comparison. Assertions in this lambda return from the lambda alone, so later scenes
            // still run.
            Device device(kSide, kSide, kProceduralEdges, true);
            ASSERT_NE(device.gl, nullptr) << device.error;
            const std::vector<uint32_t> software = kinds_software(node);
            const std::vector<uint32_t> drawn = kinds_device(device, node);
            // compare indexes both images by the same width and height, so the sizes must match
            // first.
            ASSERT_EQ(drawn.size(), software.size());
            const Comparison c = compare(software, drawn, kSide, kSide, kKindsTolerance);
            EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
            // Pixels near edges are skipped, so zero mismatches could also mean that nothing was
            // compared. More than 64 * 64 / 3 = 1365 of the 4096 pixels must have been flat in
            // both images.
            EXPECT_GT(c.compared, size_t(kSide) * kSide / 3) << "too little of the frame is flat";
            // Two blank frames would be flat and agree everywhere, so the software image must also
            // hold enough non-zero pixels.
            size_t drawn_pixels = 0;
            for (uint32_t p : software)
                drawn_pixels += p != 0;
            EXPECT_GT(drawn_pixels, 100u) << "the scene draws too little to compare";
        });
    }
}

namespace {

constexpr int kHostSide = 400;

// One frame of the tree's context drawn by the renderer over the whole view (damaged or not).
void kinds_render_tree(TNRenderOGLRef renderer, RenderTest::LayerTree &tree)
{
    Render::Update *u = Render::Update::begin(nullptr, 0, 1, nullptr, 0, &RenderTest::LayerTree::kView);
    // The context is locked only while it is added to the update; rendering starts after the
    // unlock.
    tree.context->lock_mutex();
    u->add_context(tree.context);
    tree.context->unlock_mutex();
    u->set_rect(RenderTest::LayerTree::kView);
    reinterpret_cast<Context *>(renderer)->render(u);
    Render::Update::finish(u);
}

} // namespace

TEST(DX9LayerKinds, AHostedTreeAgreesWithTheSoftwareBackEnd)
{
    Device device(kHostSide, kHostSide, kProceduralEdges, true);
    if (device.gl == nullptr)
        GTEST_SKIP() << "EGL cannot start here (" << device.error << "): the trees are not compared";
    RenderTest::HostedTrees trees(5, 5, 20, 16);

    std::vector<uint32_t> software(size_t(kHostSide) * kHostSide, 0);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    TNRenderSoftwareSetDestination(renderer, software.data(), size_t(kHostSide) * 4, 32, nullptr, 0, 0, 0,
                                   kHostSide, kHostSide);
    // Both renderers draw the same trees one after the other, and each is destroyed before its
    // pixels are examined.
    kinds_render_tree(renderer, trees.hosting);
    TNRenderOGLDestroy(renderer);
    renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device.renderer_device, kTNRenderFeatureTopDown);
    ASSERT_NE(renderer, nullptr);
    kinds_render_tree(renderer, trees.hosting);
    TNRenderOGLDestroy(renderer);
    const std::vector<uint32_t> drawn = device.pixels();

    // Counted exactly in the software image, edges included: 20 * 16 = 320 opaque red pixels. This
    // shows that the hosted content was drawn at all, which the comparison alone would not.
    size_t red = 0;
    for (uint32_t p : software)
        red += p == 0xffff0000u;
    EXPECT_EQ(red, 20u * 16u);
    const Comparison c = compare(software, drawn, kHostSide, kHostSide, kKindsTolerance);
    EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
    // Probes the device image directly at column 110, row 130, because compare leaves out pixels
    // that are not flat and a small red area adds little to its counts.
    EXPECT_EQ(drawn[size_t(130) * kHostSide + 110], 0xffff0000u);
}
