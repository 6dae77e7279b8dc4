// Layer records: their flags, colours and transforms, the visibility pass with occlusion culling,
// contents geometry and pixel alignment, drawn through the software back end.

#include "ogl/layer-content.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/nodes.h"

#include "render/model/debug-flags.h"
#include "render/model/atom-names.h"
#include "render/model/filter.h"
#include "render/images/image.h"
#include "render/model/interpolator.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/vector.h"
#include "layer-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;

namespace {

// An enabled compositing filter of the named type.
void set_compositing(Render::LayerNode *n, const char *type)
{
    auto *filter = new Render::Filter(static_atom_lookup(type, std::strlen(type)), nullptr, 0, nullptr, nullptr, false);
    Render::Object::set_flags(filter, Render::Filter::kFilterEnabled);
    n->layer->set_compositing_filter(filter);
    Render::Object::unref(filter);
}

using LayerCanvas = LayerTest::ArenaCanvas;
using LayerTest::layer_node;

struct FlagCase {
    const char *name;
    std::function<void(Render::LayerNode *, Context *)> setup;
    uint32_t present;
    uint32_t absent;
};

TEST(OglLayer, RecordFlags)
{
    const uint32_t kRed = 0xff0000ff;
    const FlagCase cases[] = {
        {"opacity 0", [](Render::LayerNode *n, Context *) { n->opacity = 0; }, Layer::kInvisible,
         Layer::kBackground | Layer::kTranslucent},
        {"hidden", [](Render::LayerNode *n, Context *) { Render::Object::set_flags(n->layer, Render::Layer::kLayerHidden); },
         Layer::kInvisible, Layer::kBackground},
        {"opaque background", [](Render::LayerNode *, Context *) {}, Layer::kBackground | Layer::kOnePart,
         Layer::kTranslucent | Layer::kSeveralParts | Layer::kOffscreenGroup},
        {"translucent with background and border",
         [](Render::LayerNode *n, Context *) {
             n->opacity = 0.5f;
             n->layer->set_border_width(2);
         },
         Layer::kTranslucent | Layer::kBackground | Layer::kBorder | Layer::kSeveralParts | Layer::kOffscreenGroup, 0},
        {"the same without group opacity",
         [](Render::LayerNode *n, Context *c) {
             n->opacity = 0.5f;
             n->layer->set_border_width(2);
             c->_effective_flags = 0x4;
         },
         Layer::kTranslucent | Layer::kSeveralParts, Layer::kOffscreenGroup},
        {"group opacity disabled on the node",
         [](Render::LayerNode *n, Context *) {
             n->opacity = 0.5f;
             n->layer->set_border_width(2);
             n->flags |= Render::LayerNode::kDisableGroupOpacity;
         },
         Layer::kSeveralParts, Layer::kOffscreenGroup},
        {"translucent over sublayers alone: one group, so no sublayer shows through another",
         [](Render::LayerNode *n, Context *) {
             n->opacity = 0.5f;
             n->layer->set_background_color(0);
             n->append_child(layer_node(0, 0, 4, 4, 0xff0000ff));
             n->append_child(layer_node(2, 0, 4, 4, 0x0000ffff));
         },
         Layer::kTranslucent | Layer::kSublayers | Layer::kSeveralParts | Layer::kOffscreenGroup, Layer::kBackground},
        {"corner radius", [](Render::LayerNode *n, Context *) { n->layer->set_corner_radius(3); }, Layer::kCornerRadius, 0},
        {"sourceIn", [](Render::LayerNode *n, Context *) { set_compositing(n, "sourceIn"); },
         Layer::kCompositingBlend | Layer::kUnboundedBlend, 0},
        {"sourceOver", [](Render::LayerNode *n, Context *) { set_compositing(n, "sourceOver"); }, 0,
         Layer::kCompositingBlend | Layer::kUnboundedBlend},
        {"multiply", [](Render::LayerNode *n, Context *) { set_compositing(n, "multiply"); }, Layer::kUnboundedBlend,
         Layer::kCompositingBlend},
        {"non-finite transform",
         [](Render::LayerNode *n, Context *) {
             static TNTransform3D m = TNTransform3DIdentity;
             m.m11 = std::nanf("");
             n->transform = &m;
         },
         Layer::kInvisible, Layer::kBackground | Layer::kOnePart},
        {"perspective",
         [](Render::LayerNode *n, Context *) {
             static TNTransform3D m = TNTransform3DIdentity;
             m.m34 = -0.002f;
             m.m11 = 0.5f;
             n->transform = &m;
         },
         Layer::kThreeD, 0},
    };
    for (const FlagCase &k : cases) {
        LayerCanvas canvas(16, 16);
        Render::LayerNode *n = layer_node(0, 0, 8, 8, kRed);
        k.setup(n, canvas.c);
        Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr) << k.name;
        EXPECT_EQ(r->flags & k.present, k.present) << k.name;
        EXPECT_EQ(r->flags & k.absent, 0u) << k.name;
        if (r->flags & Layer::kThreeD) {
            // Drawn offscreen in the parent's plane, then as a quad in 3-D.
            EXPECT_EQ(r->layer_node->_gstate.axis_aligned, 0) << k.name;
            EXPECT_NE(dynamic_cast<QuadNode *>(r->root), nullptr) << k.name;
        }
        const std::string name = k.name;
        const uint8_t mode = name == "sourceIn" ? kBlendSourceIn : name == "multiply" ? kBlendMultiply : kBlendSourceOver;
        EXPECT_EQ(r->blend_mode, mode) << k.name;
        EXPECT_EQ(root_gstate(r)->blend_mode, mode) << k.name;
        release_layer(canvas.c, r);
        n->transform = nullptr;
        Render::LayerNode::unref(n);
    }
}

TEST(OglLayer, OpacityScalesByItsBytePlusOne)
{
    EXPECT_EQ(scale_color(0xffffffff, 255), 0xffffffffu);
    EXPECT_EQ(scale_color(0xffffffff, 128), 0x80808080u);   // 255 x 129 >> 8
    EXPECT_EQ(scale_color(0x80ff4000, 0), 0u);
    EXPECT_EQ(multiply_colors(0xff800000, 0x80ffffff), 0x80800000u);

    LayerCanvas canvas(8, 8);
    Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
    n->opacity = 0.5f;
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(root_gstate(r)->modulation_color, 0x80808080u);
    release_layer(canvas.c, r);
    Render::LayerNode::unref(n);
}

TEST(OglLayer, RecordsAreRecycledWithinTheFrame)
{
    LayerCanvas canvas(8, 8);
    Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
    Layer *first = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    release_layer(canvas.c, first);
    Layer *second = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    EXPECT_EQ(second, first);
    release_layer(canvas.c, second);
    Render::LayerNode::unref(n);
}

// A full-frame layer that claims to be opaque (its opaque shape) but draws half-transparent red over a
// green layer: with culling the green is never drawn.
TEST(OglLayer, AnOpaqueFullFrameLayerCullsThoseBelow)
{
    for (bool disabled : {false, true}) {
        LayerCanvas canvas(8, 8);
        canvas.c->_debug_flags = disabled ? kDebugDisableOcclusionCulling : 0;
        Render::LayerNode *below = layer_node(0, 0, 8, 8, 0x00ff00ff);
        Render::LayerNode *above = layer_node(0, 0, 8, 8, 0x80000080);
        above->opaque_shape = shape_new_rect({0, 0, 8, 8});
        Layer *list = build_layer_list(canvas.c, below, nullptr);
        list = build_layer_list(canvas.c, above, list);
        render_layer_list(canvas.c, list, canvas.c->_gstate);
        const uint32_t p = canvas.at(4, 4);
        if (disabled)
            EXPECT_NE(p & 0x0000ff00u, 0u) << std::hex << p;  // green shows under the red
        else
            EXPECT_EQ(p, 0x80800000u) << std::hex << p;
        Render::LayerNode::unref(below);
        Render::LayerNode::unref(above);
    }
}

TEST(OglLayer, HiddenAndTransparentLayersDrawNothing)
{
    LayerCanvas canvas(8, 8);
    Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
    Render::Object::set_flags(n->layer, Render::Layer::kLayerHidden);
    canvas.draw(n);
    EXPECT_EQ(canvas.covered(), 0);
    Render::LayerNode::unref(n);
}

TEST(OglLayer, MasksToBoundsNarrowsTheClipOfSublayers)
{
    LayerCanvas canvas(16, 16);
    Render::LayerNode *parent = layer_node(4, 4, 4, 4);
    Render::Object::set_flags(parent->layer, Render::Layer::kLayerMasksToBounds);
    Render::LayerNode *child = layer_node(-4, -4, 16, 16, 0xffffffff);
    child->parent = parent;
    // children list: head -> child -> head
    parent->children.next = parent->children.prev = child;
    child->next = child->prev = &parent->children;
    canvas.draw(parent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(canvas.at(x, y), (x >= 4 && x < 8 && y >= 4 && y < 8) ? 0xffffffffu : 0u) << x << "," << y;
    Render::LayerNode::unref(parent);
}

struct Pixels {
    std::vector<uint32_t> data;
    Render::Image *image;
    Pixels(uint32_t w, uint32_t h, uint32_t format, uint32_t value) : data(size_t(w) * h, value)
    {
        const uint32_t row = w * 4;
        image = Render::Image::new_image(nullptr, format, w, h, 1, data.data(), &row, nullptr, nullptr);
    }
    ~Pixels() { Render::Object::unref(image); }
};

TEST(OglLayer, ContentsRectAndCleanAperture)
{
    LayerCanvas canvas(16, 16);
    Render::LayerNode *n = layer_node(0, 0, 100, 50);
    Render::Vector *right_half = Render::Vector::new_with_rect(DRRectMake(0.5, 0, 0.5, 1));
    n->layer->set_contents_rect(right_half);
    Render::Object::unref(right_half);
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);

    Pixels pixels(100, 50, 0, 0xffffffff);
    ASSERT_NE(pixels.image, nullptr);
    ContentsGeometry geo;
    init_contents_geometry(pixels.image, &geo, r, root_gstate(r), canvas.c);
    EXPECT_TRUE(geo.draw_flags & kDrawSubRect);
    EXPECT_FLOAT_EQ(geo.sub_rect[0], 0.5f);
    EXPECT_FLOAT_EQ(geo.sub_rect[1], 0);
    EXPECT_FLOAT_EQ(geo.sub_rect[2], 1);
    EXPECT_FLOAT_EQ(geo.sub_rect[3], 1);
    EXPECT_FLOAT_EQ(geo.source_size[0], 50);
    EXPECT_FLOAT_EQ(geo.source_size[1], 50);

    // Inside a clean aperture of 10 pixels left and right the rect applies to the 80 that show.
    pixels.image->set_clean_aperture({10, 0, 80, 50});
    Render::Object::set_flags(pixels.image, Render::Texture::kTextureUseCleanAperture);
    init_contents_geometry(pixels.image, &geo, r, root_gstate(r), canvas.c);
    EXPECT_FLOAT_EQ(geo.sub_rect[0], 0.5f);
    EXPECT_FLOAT_EQ(geo.sub_rect[2], 0.9f);
    EXPECT_FLOAT_EQ(geo.source_size[0], 40);
    EXPECT_NEAR(geo.minification(), std::sqrt(100.0 * 50 / (40 * 50)), 1e-5);   // resized to the bounds
    release_layer(canvas.c, r);
    Render::LayerNode::unref(n);
}

TEST(OglLayer, PixelAlignment)
{
    struct Case {
        const char *name;
        TNTransform3D m;
        bool translation_only;
        uint32_t expected;
    };
    TNTransform3D half = TNTransform3DMakeScale(0.5f, 0.5f, 1), twice = TNTransform3DMakeScale(2, 1, 1);
    const Case cases[] = {
        {"identity", TNTransform3DIdentity, true, 0},
        {"half-pixel x", TNTransform3DMakeTranslation(0.5f, 0, 0), true, kDrawOffGridX},
        {"half-pixel y", TNTransform3DMakeTranslation(0, 2.5f, 0), true, kDrawOffGridY},
        {"half size", half, false, kDrawMinifiedX | kDrawMinifiedY | kDrawOffGridX | kDrawOffGridY},
        {"twice as wide", twice, false, kDrawMagnifiedX},
        {"turned", TNTransform3DMakeRotation(0.5f, 0, 0, 1), false, kDrawOffGridX | kDrawOffGridY},
    };
    const float rect[4] = {0, 0, 5, 5};
    for (const Case &k : cases)
        EXPECT_EQ(pixel_alignment(k.m, rect, k.translation_only), k.expected)
            << k.name;
}

// Opaque contents covering the bounds leave nothing of the background to fill: only the contents'
// pixels are drawn (and counted), where translucent contents draw the background under them too.
TEST(OglLayer, OpaqueContentsLeaveOnlyTheUncoveredBackground)
{
    for (uint32_t format : {2u, 0u}) {
        LayerCanvas canvas(16, 16);
        Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
        Pixels pixels(8, 8, format, 0xff00ff00);
        n->layer->set_contents(pixels.image);
        canvas.c->_drawn_pixels = 0;
        canvas.draw(n);
        if (format == 2)
            EXPECT_EQ(canvas.c->_drawn_pixels, 64) << format;
        else
            EXPECT_EQ(canvas.c->_drawn_pixels, 128) << format;
        Render::LayerNode::unref(n);
    }
}

// A layer turned by 45 degrees that masks to its bounds draws its sublayers only inside the turned
// square, not over the whole of its bounding box; unturned, its bounds only narrow the clip.
TEST(OglLayer, TurnedMasksToBoundsDrawsThroughAMask)
{
    for (bool turned : {true, false}) {
        LayerCanvas canvas(32, 32);
        Render::LayerNode *parent = layer_node(0, 0, 10, 10);
        Render::Object::set_flags(parent->layer, Render::Layer::kLayerMasksToBounds);
        TNTransform3D m = TNTransform3DMakeTranslation(-5, -5, 0);
        if (turned)
            m = TNTransform3DConcat(m, TNTransform3DMakeRotation(0.78539816f, 0, 0, 1));
        m = TNTransform3DConcat(m, TNTransform3DMakeTranslation(16, 16, 0));
        parent->transform = &m;
        Render::LayerNode *child = layer_node(-15, -15, 40, 40, 0xffffffff);
        child->parent = parent;
        parent->children.next = parent->children.prev = child;
        child->next = child->prev = &parent->children;

        Layer *r = build_layer_graph(canvas.c, parent, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((r->flags & Layer::kBoundsMask) != 0, turned);
        release_layer(canvas.c, r);

        canvas.draw(parent);
        EXPECT_EQ(canvas.at(16, 16), 0xffffffffu) << turned;
        if (turned) {
            EXPECT_EQ(canvas.at(10, 10), 0u);   // inside the bounding box, outside the turned square
            EXPECT_EQ(canvas.at(16, 11), 0xffffffffu);
        } else {
            EXPECT_EQ(canvas.at(11, 11), 0xffffffffu);
            EXPECT_EQ(canvas.at(10, 10), 0u);
            EXPECT_EQ(canvas.at(20, 16), 0xffffffffu);   // the bounds are x and y 11 to 21
            EXPECT_EQ(canvas.at(20, 20), 0xffffffffu);
            EXPECT_EQ(canvas.at(21, 16), 0u);
        }
        parent->transform = nullptr;
        Render::LayerNode::unref(parent);
    }
}

// A 4 x 4 image with a 2 x 2 centre stretched over 16 x 16: the one-texel corners stay one pixel.
TEST(OglLayer, ContentsCentreKeepsTheCornersAtTheirSize)
{
    for (bool nine : {true, false}) {
        LayerCanvas canvas(16, 16);
        Render::LayerNode *n = layer_node(0, 0, 16, 16);
        Pixels pixels(4, 4, 0, 0);
        for (uint32_t i = 0; i < 16; ++i)
            pixels.data[i] = 0xff0000ffu | (i * 16) << 16 | (i * 16) << 8;   // opaque in either byte order
        n->layer->set_contents(pixels.image);
        n->layer->set_magnification_filter(0);
        if (nine) {
            Render::Vector *centre = Render::Vector::new_with_rect(DRRectMake(0.25, 0.25, 0.5, 0.5));
            n->layer->set_contents_center(centre);
            Render::Object::unref(centre);
        }
        canvas.draw(n);
        if (nine) {
            EXPECT_NE(canvas.at(0, 0), canvas.at(1, 1));
            EXPECT_EQ(canvas.at(1, 1), canvas.at(3, 3));
            EXPECT_NE(canvas.at(15, 15), canvas.at(14, 14));
        } else {
            EXPECT_EQ(canvas.at(0, 0), canvas.at(3, 3));
            EXPECT_NE(canvas.at(3, 3), canvas.at(4, 4));
        }
        EXPECT_EQ(canvas.at(0, 0) >> 24, 0xffu);
        Render::LayerNode::unref(n);
    }
}

// A user clip plane x >= 8 (in the parent's space) keeps the right half of a layer moved by 4; a
// layer seen edge-on, whose planes cannot be brought to its own plane, is clipped away whole.
TEST(OglLayer, UserClipPlanes)
{
    LayerCanvas canvas(16, 16);
    Render::LayerNode *n = layer_node(4, 0, 12, 16, 0xffffffff);
    auto *plane = new Render::ClipPlane{nullptr, 1, 1, 0, 0, -8};
    n->clip_planes = plane;
    canvas.draw(n);
    EXPECT_EQ(canvas.at(4, 8), 0u);
    EXPECT_EQ(canvas.at(7, 8), 0u);
    EXPECT_EQ(canvas.at(8, 8), 0xffffffffu);
    EXPECT_EQ(canvas.at(15, 8), 0xffffffffu);

    // A quarter turn about y, exactly: x goes to -z, z to x; the inverse's m33 is 0.
    static TNTransform3D edge_on = TNTransform3DIdentity;
    edge_on.m11 = 0;
    edge_on.m13 = -1;
    edge_on.m31 = 1;
    edge_on.m33 = 0;
    n->transform = &edge_on;
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags & Layer::kInvisible);
    release_layer(canvas.c, r);
    n->transform = nullptr;
    n->clip_planes = nullptr;
    delete plane;
    Render::LayerNode::unref(n);
}

// Interpolated contents half-way between red and green pixels: both weighted by half (within one step
// of quantisation), opaque.
TEST(OglLayer, InterpolatedContentsCrossFade)
{
    LayerCanvas canvas(8, 8);
    Render::LayerNode *n = layer_node(0, 0, 8, 8);
    // Bytes ff ff 00 ff and ff 00 ff ff: opaque in either byte order, the two middle bytes exchanged.
    Pixels red(8, 8, 0, 0xff00ffff), green(8, 8, 0, 0xffff00ff);
    Render::Object *pair = Render::Interpolator::create(red.image, green.image, 0.5f);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->type(), uint32_t(Render::kTypeInterpolator));
    n->layer->set_contents(pair);
    Render::Object::unref(pair);
    canvas.draw(n);
    const uint32_t p = canvas.at(4, 4);
    EXPECT_EQ(p >> 24, 0xffu) << std::hex << p;
    const int a = int(p >> 16 & 0xff), b = int(p >> 8 & 0xff), c = int(p & 0xff);
    // the exchanged bytes meet near 128; the byte both share stays 255
    std::vector<int> v = {a, b, c};
    std::sort(v.begin(), v.end());
    EXPECT_NEAR(v[0], 128, 1) << std::hex << p;
    EXPECT_NEAR(v[1], 128, 1) << std::hex << p;
    EXPECT_EQ(v[2], 255) << std::hex << p;
    Render::LayerNode::unref(n);
}

// Two sides on one quad under a white colour are faded in one pass with both textures bound; the
// rest go through an offscreen mix, which TN_COLOR_OFFSCREEN tints. Each row is drawn without and
// with that tint: unchanged means no surface was used. White (to) over a from side whose two middle
// bytes are 0 (opaque in either byte order): two colour channels read 255 x t x grey, the third
// 255 x grey.
TEST(OglLayer, CrossFadeOfTwoSidesOnOneQuadTakesOnePass)
{
    struct Case {
        const char *name;
        float t;
        uint32_t color;         // the node's colour, packed RGBA
        uint32_t from_size;     // the from image's side (the layer is 8 x 8)
        bool one_pass;
    } cases[] = {
        {"half way", 0.5f, 0xffffffff, 8, true},
        {"a quarter of the way", 0.25f, 0xffffffff, 8, true},
        {"three quarters of the way", 0.75f, 0xffffffff, 8, true},
        {"at the start", 0, 0xffffffff, 8, true},
        {"under a grey colour", 0.5f, 0x808080ff, 8, false},
        {"sides of different sizes", 0.25f, 0xffffffff, 4, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Pixels white(8, 8, 0, 0xffffffff), from(k.from_size, k.from_size, 0, 0xff0000ff);
        uint32_t drawn[2];
        for (int tinted = 0; tinted < 2; ++tinted) {
            LayerCanvas canvas(8, 8);
            canvas.c->_debug_flags = tinted ? kDebugColorOffscreen : 0;
            Render::LayerNode *n = layer_node(0, 0, 8, 8);
            n->color = k.color;
            Render::Object *pair = Render::Interpolator::create(from.image, white.image, k.t);
            ASSERT_NE(pair, nullptr);
            n->layer->set_contents(pair);
            Render::Object::unref(pair);
            canvas.draw(n);
            drawn[tinted] = canvas.at(4, 4);
            Render::LayerNode::unref(n);
        }
        const uint32_t p = drawn[0];
        const double grey = (k.color >> 8 & 0xff) / 255.0;
        EXPECT_EQ(p >> 24, 0xffu) << std::hex << p;
        std::vector<int> v = {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
        std::sort(v.begin(), v.end());
        EXPECT_NEAR(v[0], int(std::lround(255 * k.t * grey)), 2) << std::hex << p;
        EXPECT_NEAR(v[1], int(std::lround(255 * k.t * grey)), 2) << std::hex << p;
        EXPECT_NEAR(v[2], int(std::lround(255 * grey)), 2) << std::hex << p;
        EXPECT_EQ(drawn[1] == drawn[0], k.one_pass) << std::hex << drawn[0] << " tinted " << drawn[1];
    }
}

// TN_COLOR_OPAQUE tints opaque fills green (0x00800080) and blended ones red (0x80000080), over what
// was drawn.
TEST(OglLayer, OpaqueDebugTint)
{
    struct Case {
        uint32_t background;
        int red, green;     // expected channels after the tint, within one step
    } cases[] = {
        {0x0000ffff, 0, 128},      // opaque blue: green tint, blue halved
        {0x00000080, 128, 0},      // half-transparent blue: red tint
    };
    for (const Case &k : cases) {
        LayerCanvas canvas(8, 8);
        canvas.c->_debug_flags = kDebugColorOpaque;
        Render::LayerNode *n = layer_node(0, 0, 8, 8, k.background);
        canvas.draw(n);
        const uint32_t p = canvas.at(4, 4);
        EXPECT_NEAR(int(p >> 16 & 0xff), k.red, 1) << std::hex << p;
        EXPECT_NEAR(int(p >> 8 & 0xff), k.green, 1) << std::hex << p;
        Render::LayerNode::unref(n);
    }
}

} // namespace
