// A layer's contents texture drawn through the software back end: from a resampled copy when
// minified with the lanczos filter, tile by tile from a tiled texture, and with the background kept
// when the texture cannot be bound.

#include "ogl/image.h"
#include "ogl/layer-content.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"

#include "render/images/image.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/images/subimage-cache.h"
#include "render/images/tiled-texture.h"
#include "layer-test-support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TN;
using namespace TN::OGL;

namespace {

using ContentsCanvas = LayerTest::ArenaCanvas;

Render::LayerNode *contents_node(float w, float h, uint32_t background, Render::Object *contents)
{
    Render::LayerNode *n = LayerTest::layer_node(0, 0, w, h, background);
    n->layer->set_contents(contents);
    return n;
}

// Memory rows top to bottom: red and green over blue and white, each a quadrant.
struct Quadrants {
    static constexpr uint32_t kColors[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    std::vector<uint32_t> pixels;
    Render::Image *image;
    Quadrants(uint32_t side) : pixels(side * side)
    {
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                pixels[y * side + x] = kColors[(y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0)];
        const uint32_t row_bytes = side * 4;
        image = Render::Image::new_image(nullptr, 1, side, side, 1, pixels.data(), &row_bytes, nullptr, nullptr);
    }
    ~Quadrants() { Render::Object::unref(image); }
};

} // namespace

TEST(OglContentsTexture, LanczosMinifiedContentsComeFromAResampledCopy)
{
    ContentsCanvas canvas(4, 4);
    Quadrants q(4);
    Render::LayerNode *n = contents_node(2, 2, 0, q.image);
    n->layer->set_minification_filter(Render::Layer::kFilterLanczos);
    canvas.draw(n);
    Render::SubimageCache *cache = canvas.c->subimage_cache();
    EXPECT_EQ(cache->entry_count(), 1u);
    Render::Image *copy = cache->lookup(q.image, 0, 0, 2, 2, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(canvas.c->image_record(copy, false), nullptr);
    EXPECT_EQ(canvas.c->image_record(q.image, false), nullptr);
    // Each quadrant in one pixel, rows shown bottom-up as the image itself would be.
    EXPECT_EQ(canvas.at(0, 0), Quadrants::kColors[2]);
    EXPECT_EQ(canvas.at(1, 0), Quadrants::kColors[3]);
    EXPECT_EQ(canvas.at(0, 1), Quadrants::kColors[0]);
    EXPECT_EQ(canvas.at(1, 1), Quadrants::kColors[1]);
    EXPECT_EQ(canvas.at(2, 0), 0u);
    Render::LayerNode::unref(n);

    // Linear minification binds the image itself.
    ContentsCanvas linear(4, 4);
    Render::LayerNode *m = contents_node(2, 2, 0, q.image);
    m->layer->set_minification_filter(Render::Layer::kFilterLinear);
    linear.draw(m);
    EXPECT_NE(linear.c->image_record(q.image, false), nullptr);
    EXPECT_EQ(linear.c->subimage_cache()->entry_count(), 0u);
    Render::LayerNode::unref(m);
}

TEST(OglContentsTexture, TiledContentsDrawTheSamePixelsAsTheImage)
{
    Quadrants q(8);
    std::vector<uint32_t> expected;
    for (bool tiled : {false, true}) {
        ContentsCanvas canvas(12, 12);
        Render::Object *contents = tiled ? static_cast<Render::Object *>(q.image->tiled_view(false)) : q.image;
        ASSERT_NE(contents, nullptr);
        Render::LayerNode *n = contents_node(8, 8, 0, contents);
        canvas.draw(n);
        if (tiled)
            EXPECT_EQ(canvas.pixels, expected);
        else
            expected = canvas.pixels;
        EXPECT_EQ(canvas.covered(), 64);
        Render::LayerNode::unref(n);
    }
}

TEST(OglContentsTexture, AnUnbindableTextureSkipsOnlyTheContents)
{
    // Opaque pixels too wide for the software back end, resized to the layer's bounds.
    std::vector<uint32_t> wide(40000, 0xff00ff00);
    const uint32_t row_bytes = 40000 * 4;
    Render::Image *image = Render::Image::new_image(nullptr, 2, 40000, 1, 1, wide.data(), &row_bytes, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->has_flags(Render::Texture::kTextureOpaque));
    std::vector<uint32_t> background_only;
    for (bool with_contents : {false, true}) {
        ContentsCanvas canvas(12, 12);
        Render::LayerNode *n = contents_node(8, 8, 0xff0000ff, with_contents ? image : nullptr);
        canvas.draw(n);
        EXPECT_EQ(canvas.covered(), 64) << with_contents;
        if (with_contents)
            EXPECT_EQ(canvas.pixels, background_only);
        else
            background_only = canvas.pixels;
        Render::LayerNode::unref(n);
    }
    Render::Object::unref(image);
}
