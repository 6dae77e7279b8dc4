// A hosted context's tree drawn by the software back end inside the layer that hosts it.

#include "../render/render-layer-tree-support.h"

#include "ogl/context.h"
#include "render/context/context.h"
#include "render/layers/host.h"
#include "render/layers/layer.h"
#include "render/update/update.h"

#include <Orelith/TNRenderOGL.h>

#include <gtest/gtest.h>

#include <vector>

using namespace TN;

namespace {

constexpr int kHostView = 400;

// One frame of the tree's context drawn over the whole view, top row first.
std::vector<uint32_t> host_draw_frame(RenderTest::LayerTree &tree, double t)
{
    std::vector<uint32_t> pixels(size_t(kHostView) * kHostView, 0);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    EXPECT_TRUE(TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(kHostView) * 4, 32, nullptr, 0, 0, 0,
                                               kHostView, kHostView));
    Render::Update *u = Render::Update::begin(nullptr, 0, t, nullptr, 0, &RenderTest::LayerTree::kView);
    tree.context->lock_mutex();
    u->add_context(tree.context);
    tree.context->unlock_mutex();
    reinterpret_cast<OGL::Context *>(renderer)->render(u);
    Render::Update::finish(u);
    TNRenderOGLDestroy(renderer);
    return pixels;
}

TEST(OglLayerHost, AHostedTreeIsDrawnInsideItsHost)
{
    // A red 10 x 10 layer at (5, 5) of the hosted root.
    RenderTest::HostedTrees trees(5, 5, 10, 10);

    const std::vector<uint32_t> pixels = host_draw_frame(trees.hosting, 1);
    int red = 0, other = 0;
    for (int y = 0; y < kHostView; ++y)
        for (int x = 0; x < kHostView; ++x) {
            const uint32_t p = pixels[size_t(y) * kHostView + size_t(x)];
            const bool inside = x >= 105 && x < 115 && y >= 125 && y < 135;
            if (inside)
                red += p == 0xffff0000u;
            else
                other += p != 0;
        }
    EXPECT_EQ(red, 100);
    EXPECT_EQ(other, 0);
}

} // namespace
