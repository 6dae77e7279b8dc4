#ifndef ORELITH_LAYER_TEST_SUPPORT_H
#define ORELITH_LAYER_TEST_SUPPORT_H

// Layer trees for the renderer tests: a node showing a new plain layer, a pattern for its
// background or border, and a software canvas with a frame arena that draws a node as the only root.

#include "ogl-test-support.h"
#include "ogl/layer-list.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/pattern.h"
#include "sw-test-support.h"

#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>

#include <utility>
#include <vector>

namespace LayerTest {

// A node (one reference, the caller's) showing a new w x h layer at (x, y) in its parent, opaque
// white modulation, with the background colour (packed 0xRRGGBBAA; 0 draws none).
inline TN::Render::LayerNode *layer_node(float x, float y, float w, float h, uint32_t background = 0)
{
    auto *layer = new TN::Render::Layer;
    layer->set_bounds(DRRectMake(0, 0, w, h));
    layer->set_background_color(background);
    TN::Render::LayerNode *n = TN::Render::LayerNode::new_node();
    n->layer = layer;
    n->opacity = 1;
    n->color = 0xffffffff;
    n->translation[0] = x;
    n->translation[1] = y;
    return n;
}

// A render pattern over a w x h cell of premultiplied 32-bit words (0xAARRGGBB in memory order
// BGRA), stepped by its size.
struct CellPattern {
    std::vector<uint32_t> words;
    DRPatternRef dr = nullptr;
    TN::Render::Pattern *pattern = nullptr;

    CellPattern(size_t w, size_t h, std::vector<uint32_t> cell) : words(std::move(cell))
    {
        DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
        DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, words.data(), words.size() * 4, nullptr);
        DRImageRef image = DRImageCreate(w, h, 8, 32, w * 4, rgb,
                                         kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little, provider,
                                         nullptr, false, 0);
        dr = DRPatternCreateWithImage(image);
        pattern = TN::Render::Pattern::pattern_for_dr_pattern(dr, rgb);
        DRImageRelease(image);
        DRDataProviderRelease(provider);
        DRColorSpaceRelease(rgb);
    }
    ~CellPattern()
    {
        TN::Render::Object::unref(pattern);
        DRPatternRelease(dr);
    }
    CellPattern(const CellPattern &) = delete;
    CellPattern &operator=(const CellPattern &) = delete;
};

// A software canvas with a frame arena for the layer records and imaging nodes a draw makes.
struct ArenaCanvas : SWTest::Canvas {
    OglTest::FrameArena arena{c};

    ArenaCanvas(int w, int h) : SWTest::Canvas(w, h) {}
    // Draws the node as the only root.
    void draw(TN::Render::LayerNode *n)
    {
        TN::OGL::render_layer_list(c, TN::OGL::build_layer_list(c, n, nullptr), c->_gstate);
    }
};

} // namespace LayerTest

#endif
