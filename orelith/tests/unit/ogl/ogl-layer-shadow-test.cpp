// A layer's shadow drawn in software through its shadow node: the default offset (0, -3) and
// radius 3, the layer's own pixels in place over it.

#include "ogl/layer-list.h"

#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "layer-test-support.h"

#include <gtest/gtest.h>

using namespace TN;
using namespace TN::OGL;

namespace {

struct ShadowCanvas : LayerTest::ArenaCanvas {
    using LayerTest::ArenaCanvas::ArenaCanvas;
    uint32_t alpha(int x, int y) const { return at(x, y) >> 24; }
};

Render::LayerNode *white_layer(float x, float y, float w, float h)
{
    return LayerTest::layer_node(x, y, w, h, 0xffffffff);
}

} // namespace

TEST(OglLayerShadow, DefaultOffsetInPlace)
{
    ShadowCanvas canvas(32, 32);
    Render::LayerNode *n = white_layer(10, 10, 10, 10);
    n->layer->set_shadow_opacity(1);
    canvas.draw(n);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            ASSERT_EQ(canvas.at(x, y), 0xffffffffu) << x << "," << y;
    // Black shadow, moved by (0, -3): it shows more above the layer than below, alike left and right.
    EXPECT_EQ(canvas.at(15, 8) & 0x00ffffffu, 0u);
    EXPECT_GT(canvas.alpha(15, 8), 0u);
    EXPECT_GT(canvas.alpha(15, 8), canvas.alpha(15, 21));
    EXPECT_GT(canvas.alpha(15, 6), canvas.alpha(15, 23));
    EXPECT_EQ(canvas.alpha(8, 14), canvas.alpha(21, 14));
    EXPECT_EQ(canvas.at(2, 30), 0u);
    Render::LayerNode::unref(n);

    // Opacity 0 draws no shadow at all.
    ShadowCanvas plain(32, 32);
    Render::LayerNode *m = white_layer(10, 10, 10, 10);
    plain.draw(m);
    EXPECT_EQ(plain.at(15, 8), 0u);
    Render::LayerNode::unref(m);
}
