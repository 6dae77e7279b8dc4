// The imaging graph: preparation (order, regions of interest cut to domains), evaluation of shared
// nodes, node domains, the graphs that layer records get, and their drawing in software.

#include "ogl/filter.h"
#include "ogl/imaging-node.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/nodes.h"
#include "ogl/surface.h"

#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "layer-test-support.h"
#include "sw-test-support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

using namespace TN;
using namespace TN::OGL;

namespace {

// A canvas with a frame arena, as a frame has while it draws.
struct GraphCanvas : LayerTest::ArenaCanvas {
    using LayerTest::ArenaCanvas::ArenaCanvas;
    int free_surfaces() const
    {
        int n = 0;
        for (Surface *s = c->_free_surfaces; s != nullptr; s = s->next)
            ++n;
        return n;
    }
};

// A node with a given domain that fills its clip with a colour and counts its drawings.
class ProbeNode : public ImagingNode {
public:
    ProbeNode(Context *context, Layer *owner, IntRect dod, uint32_t color = 0xff0000ff)
        : ImagingNode(context, owner), _probe_dod(dod), _color(color)
    {
    }
    void compute_dod(IntRect *out) override { *out = _probe_dod; }
    void apply(Surface *[3]) override
    {
        ++applied;
        _context->_state->color = _color;
        combine(_context, kCombinerColor, nullptr, nullptr, nullptr, nullptr, 0);
    }
    IntRect _probe_dod;
    uint32_t _color;
    int applied = 0;
};

// Surfaces cannot be made: every new_surface fails.
class NoSurfaceContext : public OglTest::RecordingContext {
public:
    Surface *new_surface(const IntRect &) override
    {
        calls.push_back("new_surface");
        return nullptr;
    }
    Surface *new_null_surface() override { return OglTest::RecordingContext::new_surface({0, 0, 1, 1}); }
};

TEST(OglImagingGraph, AnEmptyRootRegionDrawsNothingAndMakesNoSurface)
{
    GraphCanvas canvas(16, 16);
    auto *probe = new_node<ProbeNode>(canvas.c, nullptr, IntRect{0, 0, 16, 16});
    auto *root = new_node<CombineNode>(canvas.c, nullptr, uint8_t(2));
    root->set_input(0, probe);
    ImagingNode::prepare_graph(root, kIntRectZero);
    ImagingNode::draw(root, nullptr);
    EXPECT_EQ(probe->applied, 0);
    EXPECT_EQ(canvas.free_surfaces(), 0);
    EXPECT_EQ(canvas.covered(), 0);
    root->release();
}

// Two quads move the same node by (10, 0) and (0, 10): it is prepared after both, its region is the
// union of what both need (cut to its domain plus one pixel), and it is drawn once for each.
TEST(OglImagingGraph, ASharedNodeIsPreparedAfterItsConsumersAndEvaluatedForEach)
{
    GraphCanvas canvas(32, 32);
    Context *c = canvas.c;
    auto *shared = new_node<ProbeNode>(c, nullptr, IntRect{0, 0, 20, 20});
    auto *right = new_node<QuadNode>(c, nullptr);
    auto *down = new_node<QuadNode>(c, nullptr);
    right->set_transform(TNTransform3DMakeTranslation(10, 0, 0), true);
    down->set_transform(TNTransform3DMakeTranslation(0, 10, 0), true);
    right->set_input(0, shared);
    down->set_input(0, shared->retain());
    auto *root = new_node<CombineNode>(c, nullptr, uint8_t(4));
    root->set_input(0, right);
    root->set_input(1, down);
    ImagingNode::prepare_graph(root, IntRect{0, 0, 20, 20});

    std::vector<ImagingNode *> order;
    for (ImagingNode *n = root; n != nullptr; n = n->_next_prepared)
        order.push_back(n);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), root);
    EXPECT_EQ(order.back(), shared);

    EXPECT_EQ(right->roi_bounds(), (IntRect{9, 0, 11, 20}));
    EXPECT_EQ(down->roi_bounds(), (IntRect{0, 9, 20, 11}));
    EXPECT_EQ(shared->roi_bounds(), (IntRect{-1, -1, 21, 21}));

    ImagingNode::draw(root, nullptr);
    EXPECT_EQ(shared->applied, 2);
    root->release();
}

// The shadow reaches 2.8 radii beyond the content, moved by the offset; a transform that cannot be
// inverted leaves only the content's domain.
TEST(OglImagingGraph, ShadowDomain)
{
    struct Case {
        const char *name;
        TNTransform3D m;
        bool translation_only;
        IntRect input, expected;
    };
    const Case cases[] = {
        {"identity", TNTransform3DIdentity, true, {0, 0, 100, 100}, {-9, -12, 118, 118}},
        {"moved", TNTransform3DMakeTranslation(10, 20, 0), true, {10, 20, 100, 100}, {1, 8, 118, 118}},
        {"twice the size", TNTransform3DMakeScale(2, 2, 1), false, {0, 0, 200, 200}, {-17, -23, 234, 234}},
        {"singular", TNTransform3DMakeScale(0, 0, 1), false, {0, 0, 100, 100}, {0, 0, 100, 100}},
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(8, 8);
        auto *content = new_node<ProbeNode>(canvas.c, nullptr, k.input);
        auto *shadow = new_node<ShadowNode>(canvas.c, nullptr);
        shadow->set_transform(k.m, k.translation_only);
        shadow->_radius = 3;
        shadow->_offset[0] = 0;
        shadow->_offset[1] = -3;
        shadow->set_input(0, content);
        EXPECT_EQ(shadow->domain_of_definition(), k.expected) << k.name;
        shadow->release();
    }
}

// Domains near the ends of what an int holds grow by one pixel without wrapping round, and never
// into the infinite rect.
TEST(OglImagingGraph, GrowingADomainByOnePixelNeverOverflows)
{
    struct Case {
        const char *name;
        IntRect domain, root, expected;
    };
    const Case cases[] = {
        {"at the far edge", {INT_MAX - 5, 0, 4, 10}, {INT_MAX - 100, 0, 99, 10}, {INT_MAX - 6, 0, 5, 10}},
        {"at the near edge", {INT_MIN + 1, 0, 4, 10}, {INT_MIN + 1, 0, 99, 10}, {INT_MIN + 1, 0, 5, 10}},
        {"almost infinite", {-1073741824, 0, INT_MAX - 1, 1}, {0, 0, 8, 1}, {0, 0, 8, 1}},
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(8, 8);
        auto *probe = new_node<ProbeNode>(canvas.c, nullptr, k.domain);
        auto *root = new_node<CombineNode>(canvas.c, nullptr, uint8_t(1));
        root->set_input(0, probe);
        ImagingNode::prepare_graph(root, k.root);
        EXPECT_EQ(probe->roi_bounds(), k.expected) << k.name;
        EXPECT_FALSE(probe->roi_bounds().is_infinite()) << k.name;
        root->release();
    }
}

// A quad through a transform that cannot be inverted needs nothing of its input and draws nothing.
TEST(OglImagingGraph, ASingularQuadDrawsNothing)
{
    GraphCanvas canvas(16, 16);
    auto *probe = new_node<ProbeNode>(canvas.c, nullptr, IntRect{0, 0, 10, 10});
    auto *quad = new_node<QuadNode>(canvas.c, nullptr);
    quad->set_transform(TNTransform3DMakeScale(0, 0, 1), false);
    quad->_gstate.blend_mode = kBlendSourceOver;
    quad->set_input(0, probe);
    ImagingNode::prepare_graph(quad, IntRect{0, 0, 16, 16});
    quad->_gstate.clip = canvas.clip;
    EXPECT_TRUE(probe->roi_bounds().is_empty());
    ImagingNode::draw(quad, nullptr);
    EXPECT_EQ(probe->applied, 0);
    EXPECT_EQ(canvas.covered(), 0);
    quad->release();
}

// When the back end cannot make a surface, the node that needed it is skipped and its consumer
// samples the null surface.
TEST(OglImagingGraph, ASurfaceThatCannotBeMadeSkipsItsNode)
{
    auto *c = new NoSurfaceContext;
    Shape *clip = shape_new_rect({0, 0, 16, 16});
    {
        OglTest::FrameSetup frame(c, clip);
        OglTest::FrameArena arena(c);
        auto *probe = new_node<ProbeNode>(c, nullptr, IntRect{0, 0, 16, 16});
        auto *root = new_node<CombineNode>(c, nullptr, uint8_t(2));
        root->set_input(0, probe);
        ImagingNode::prepare_graph(root, IntRect{0, 0, 16, 16});
        root->_gstate.clip = clip;
        ImagingNode::draw(root, nullptr);
        EXPECT_EQ(probe->applied, 0);
        EXPECT_EQ(c->count("new_surface"), 2);   // the probe's, refused, then the null surface
        EXPECT_EQ(c->_target, nullptr);
        root->release();
    }
    delete c;
    shape_release(clip);
}

// A filter without an implementation passes its input's domain and regions through and is drawn
// through a combine node.
TEST(OglImagingGraph, FilterNodeWithoutImplementation)
{
    GraphCanvas canvas(8, 8);
    auto *filter = new Render::Filter(static_atom_lookup("multiplyColor", 13), nullptr, 0, nullptr, nullptr, false);
    FilterRecord record = {nullptr, filter};
    auto *probe = new_node<ProbeNode>(canvas.c, nullptr, IntRect{2, 3, 40, 50});
    auto *node = new_node<FilterNode>(canvas.c, nullptr, &record);
    node->set_input(0, probe);
    EXPECT_TRUE(node->needs_combine(false));
    EXPECT_EQ(node->domain_of_definition(), (IntRect{2, 3, 40, 50}));
    ImagingNode::prepare_graph(node, IntRect{0, 0, 10, 10});
    EXPECT_EQ(probe->roi_bounds(), (IntRect{1, 2, 9, 8}));   // the domain plus one pixel
    node->release();
    Render::Object::unref(filter);
}

using LayerTest::layer_node;

void adopt(Render::LayerNode *parent, Render::LayerNode *child)
{
    child->parent = parent;
    parent->children.next = parent->children.prev = child;
    child->next = child->prev = &parent->children;
}

// One enabled "multiplyColor" filter with its default (white) colour, as the layer's background
// filters.
void set_background_multiply(Render::Layer *layer)
{
    auto *filter = new Render::Filter(static_atom_lookup("multiplyColor", 13), nullptr, 0, nullptr, nullptr, false);
    Render::Object::set_flags(filter, Render::Filter::kFilterEnabled);
    Render::Object *items[1] = {filter};
    Render::Array *filters = Render::Array::new_array(1, items, false);
    layer->set_background_filters(filters);
    Render::Object::unref(filters);
}

template <class T>
T *as(ImagingNode *n)
{
    return dynamic_cast<T *>(n);
}

// The graph a record gets, from its root down to its own drawing.
TEST(OglImagingGraph, RecordGraphs)
{
    struct Case {
        const char *name;
        std::function<void(Render::LayerNode *)> setup;
        std::function<bool(Layer *)> shape;
    };
    static TNTransform3D turned;
    turned = TNTransform3DMakeRotation(0.78539816f, 0, 0, 1);
    const Case cases[] = {
        {"plain", [](Render::LayerNode *) {}, [](Layer *r) { return r->root == r->layer_node; }},
        {"translucent in two parts: a group",
         [](Render::LayerNode *n) {
             n->opacity = 0.5f;
             n->layer->set_border_width(1);
         },
         [](Layer *r) {
             auto *group = as<CombineNode>(r->root);
             return group != nullptr && group->_kind == 2 && group->input(0) == r->layer_node &&
                    group->_gstate.modulation_color == 0x80808080u &&
                    r->layer_node->_gstate.modulation_color == 0xffffffffu;
         }},
        {"turned, masking to its bounds: a mask node",
         [](Render::LayerNode *n) {
             Render::Object::set_flags(n->layer, Render::Layer::kLayerMasksToBounds);
             n->transform = &turned;
         },
         [](Layer *r) {
             auto *masked = as<CombineNode>(r->root);
             return masked != nullptr && masked->_kind == 3 && masked->input(0) == r->layer_node &&
                    as<MaskNode>(masked->input(1)) != nullptr && (r->flags & Layer::kBoundsMask);
         }},
        {"unturned, masking to its bounds: none",
         [](Render::LayerNode *n) { Render::Object::set_flags(n->layer, Render::Layer::kLayerMasksToBounds); },
         [](Layer *r) { return r->root == r->layer_node && !(r->flags & Layer::kBoundsMask); }},
        {"shadow: through a combine node",
         [](Render::LayerNode *n) { n->layer->set_shadow_opacity(0.5f); },
         [](Layer *r) {
             auto *outer = as<CombineNode>(r->root);
             auto *shadow = outer != nullptr ? as<ShadowNode>(outer->input(0)) : nullptr;
             return outer->_kind == 1 && shadow != nullptr && shadow->input(0) == r->layer_node &&
                    shadow->_radius == 3 && shadow->_offset[1] == -3 && shadow->_opacity == 0.5f;
         }},
        {"background filter: blended with the filtered backdrop",
         [](Render::LayerNode *n) { set_background_multiply(n->layer); },
         [](Layer *r) {
             auto *blend = as<BlendNode>(r->root);
             auto *filter = blend != nullptr ? as<FilterNode>(blend->input(0)) : nullptr;
             return filter != nullptr && filter->input(0) == r->backdrop && blend->input(1) == r->layer_node &&
                    (r->flags & Layer::kBackgroundFilters) && blend->_gstate.blend_mode == kBlendSourceOver;
         }},
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(32, 32);
        Render::LayerNode *parent = layer_node(0, 0, 32, 32);
        Render::LayerNode *n = layer_node(8, 8, 10, 10, 0xff0000ff);
        adopt(parent, n);
        k.setup(n);
        Layer *parent_record = build_layer_graph(canvas.c, parent, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(parent_record, nullptr) << k.name;
        Layer *r = build_layer_graph(canvas.c, n, parent_record, root_gstate(parent_record), 0);
        ASSERT_NE(r, nullptr) << k.name;
        EXPECT_TRUE(k.shape(r)) << k.name;
        release_layer(canvas.c, r);
        release_layer(canvas.c, parent_record);
        n->transform = nullptr;
        Render::LayerNode::unref(parent);
    }
}

// Drawn in software, the nodes give the layer's pixels: a shadowed layer keeps its content, and a
// layer blended over its (white-multiplied) backdrop inside a group looks as it does without.
TEST(OglImagingGraph, GraphsDrawTheLayersPixels)
{
    struct Case {
        const char *name;
        std::function<void(Render::LayerNode *)> setup;
        uint32_t background, expected;     // the layer's colour, and the pixel it gives over green
    };
    const Case cases[] = {
        {"plain", [](Render::LayerNode *) {}, 0x80000080, 0xff807f00},
        {"shadow under opaque content", [](Render::LayerNode *n) { n->layer->set_shadow_opacity(0.5f); }, 0xff0000ff,
         0xffff0000},
        {"background filter", [](Render::LayerNode *n) { set_background_multiply(n->layer); }, 0x80000080,
         0xff807f00},
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(32, 32);
        Render::LayerNode *parent = layer_node(0, 0, 32, 32, 0x00ff00ff);
        // The parent is drawn into a group, so its sublayer's backdrop is a surface.
        Render::Object::set_flags(parent->layer, Render::Layer::kLayerProvidesBackdrop);
        Render::LayerNode *n = layer_node(8, 8, 10, 10, k.background);
        adopt(parent, n);
        k.setup(n);
        canvas.draw(parent);
        // The parent's green, beyond the reach of the shadow (whose faint tail reaches (2, 2)).
        EXPECT_EQ(canvas.at(30, 2), 0xff00ff00u) << k.name;
        const uint32_t p = canvas.at(12, 12);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(p >> shift & 0xff), int(k.expected >> shift & 0xff), 1)
                << k.name << std::hex << " " << p;
        Render::LayerNode::unref(parent);
    }
}

} // namespace

namespace {

// A mask layer covering the left half of a red layer: only that half is drawn, through a mask node.
TEST(OglImagingGraph, AMaskLayerShowsTheLayerWhereItCovers)
{
    GraphCanvas canvas(16, 16);
    Render::LayerNode *n = layer_node(0, 0, 16, 16, 0xff0000ff);
    n->mask_node = layer_node(0, 0, 8, 16, 0xffffffff);
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    auto *masked = as<CombineNode>(r->root);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->_kind, 3);
    EXPECT_NE(as<MaskNode>(masked->input(1)), nullptr);
    EXPECT_TRUE(r->flags & Layer::kMaskLayer);
    release_layer(canvas.c, r);

    canvas.draw(n);
    EXPECT_EQ(canvas.at(3, 8), 0xffff0000u);
    EXPECT_EQ(canvas.at(7, 15), 0xffff0000u);
    EXPECT_EQ(canvas.at(8, 8), 0u);
    EXPECT_EQ(canvas.at(15, 0), 0u);
    Render::LayerNode::unref(n);
}

} // namespace

namespace {

// A hidden layer's own node covers nothing and evaluates to the null surface.
TEST(OglImagingGraph, AHiddenLayersNodeIsEmpty)
{
    GraphCanvas canvas(8, 8);
    Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
    Render::Object::set_flags(n->layer, Render::Layer::kLayerHidden);
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->layer_node->domain_of_definition().is_empty());
    Surface *s = r->layer_node->evaluate();
    EXPECT_EQ(s, canvas.c->_null_surface);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rect, (IntRect{0, 0, 1, 1}));
    release_surface(canvas.c, s);
    release_layer(canvas.c, r);
    Render::LayerNode::unref(n);
}

} // namespace

namespace {

// Under a parent with a lighting filter (scale 1, bias 0.1), a layer turned 60 degrees about y faces
// the eye at half strength: its shade is 255 x (floor(0.6 x 255 + 0.5) + 1) >> 8 = 153; a layer in the
// screen's plane keeps full shade.
TEST(OglImagingGraph, LightingShadesLayersByHowTheyFaceTheEye)
{
    struct Case {
        const char *name;
        TNTransform3D m;
        uint8_t shade;
    };
    const Case cases[] = {
        {"turned about y", TNTransform3DMakeRotation(1.0471976f, 0, 1, 0), 153},
        {"turned in the plane", TNTransform3DMakeRotation(1.0471976f, 0, 0, 1), 255},
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(8, 8);
        Render::LayerNode *parent = layer_node(0, 0, 8, 8);
        Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
        adopt(parent, n);
        TNTransform3D m = k.m;
        n->transform = &m;
        Layer *parent_record = build_layer_graph(canvas.c, parent, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(parent_record, nullptr);
        parent_record->lighting = static_cast<LightingRecord *>(x_calloc(sizeof(LightingRecord)));
        parent_record->lighting->scale = 1;
        parent_record->lighting->bias = 0.1f;
        Layer *r = build_layer_graph(canvas.c, n, parent_record, root_gstate(parent_record), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(root_gstate(r)->shade, k.shade) << k.name;
        release_layer(canvas.c, r);
        release_layer(canvas.c, parent_record);
        n->transform = nullptr;
        Render::LayerNode::unref(parent);
    }
}

} // namespace

namespace {

// A layer with a perspective component is drawn offscreen and then as a quad; in its own plane
// (z 0) the perspective does not move it, so it lands where its translation puts it. With a shadow
// it is drawn in a scaled space first and mapped back.
TEST(OglImagingGraph, PerspectiveLayersDrawThroughAQuad)
{
    for (bool shadow : {false, true}) {
        GraphCanvas canvas(16, 16);
        Render::LayerNode *n = layer_node(0, 0, 8, 8, 0xff0000ff);
        TNTransform3D m = TNTransform3DMakeTranslation(4, 4, 0);
        m.m34 = -0.001f;
        n->transform = &m;
        if (shadow)
            n->layer->set_shadow_opacity(1);
        Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->flags & Layer::kThreeD);
        EXPECT_NE(as<QuadNode>(r->root), nullptr) << shadow;
        release_layer(canvas.c, r);

        canvas.draw(n);
        EXPECT_EQ(canvas.at(6, 6), 0xffff0000u) << shadow;
        EXPECT_EQ(canvas.at(9, 9), 0xffff0000u) << shadow;
        if (!shadow) {
            // Exact edges; the scaled space's linear filtering may soften them by a step.
            EXPECT_EQ(canvas.at(4, 4), 0xffff0000u);
            EXPECT_EQ(canvas.at(11, 11), 0xffff0000u);
            EXPECT_EQ(canvas.at(3, 8), 0u);
            EXPECT_EQ(canvas.at(12, 8), 0u);
        }
        n->transform = nullptr;
        Render::LayerNode::unref(n);
    }
}

} // namespace

namespace {

// Combine domains by kind over inputs a (0..10), b (5..15) and c (8..20) along x.
TEST(OglImagingGraph, CombineDomainsByKind)
{
    struct Case {
        uint8_t kind;
        IntRect expected;
    };
    const Case cases[] = {
        {1, {0, 0, 10, 4}},     // a's
        {2, {0, 0, 10, 4}},     // a's
        {3, {5, 0, 5, 4}},      // a within b
        {5, {0, 0, 15, 4}},     // a or b
        {6, {5, 0, 10, 4}},     // (a within c: 8..10) or b: 5..15
    };
    for (const Case &k : cases) {
        GraphCanvas canvas(8, 8);
        auto *node = new_node<CombineNode>(canvas.c, nullptr, k.kind);
        node->set_input(0, new_node<ProbeNode>(canvas.c, nullptr, IntRect{0, 0, 10, 4}));
        node->set_input(1, new_node<ProbeNode>(canvas.c, nullptr, IntRect{5, 0, 10, 4}));
        node->set_input(2, new_node<ProbeNode>(canvas.c, nullptr, IntRect{8, 0, 12, 4}));
        EXPECT_EQ(node->domain_of_definition(), k.expected) << int(k.kind);
        node->release();
    }
    // Disjoint inputs masked by each other cover nothing.
    GraphCanvas canvas(8, 8);
    auto *node = new_node<CombineNode>(canvas.c, nullptr, uint8_t(3));
    node->set_input(0, new_node<ProbeNode>(canvas.c, nullptr, IntRect{0, 0, 4, 4}));
    node->set_input(1, new_node<ProbeNode>(canvas.c, nullptr, IntRect{10, 0, 4, 4}));
    EXPECT_TRUE(node->domain_of_definition().is_empty());
    node->release();
}

// A cache node passes its input's domain and region through and gives its input's drawing.
TEST(OglImagingGraph, CacheNodeEvaluatesItsInput)
{
    GraphCanvas canvas(16, 16);
    auto *probe = new_node<ProbeNode>(canvas.c, nullptr, IntRect{2, 2, 6, 6});
    auto *cache = new_node<CacheNode>(canvas.c, nullptr, uintptr_t(7));
    cache->set_input(0, probe);
    auto *root = new_node<CombineNode>(canvas.c, nullptr, uint8_t(1));
    root->set_input(0, cache);
    root->_gstate.blend_mode = kBlendSourceOver;
    EXPECT_EQ(cache->domain_of_definition(), (IntRect{2, 2, 6, 6}));
    ImagingNode::prepare_graph(root, IntRect{0, 0, 16, 16});
    root->_gstate.clip = canvas.clip;
    EXPECT_EQ(probe->roi_bounds(), (IntRect{1, 1, 8, 8}));
    ImagingNode::draw(root, nullptr);
    EXPECT_EQ(probe->applied, 1);
    EXPECT_EQ(canvas.at(4, 4), 0xffff0000u);
    EXPECT_EQ(canvas.at(0, 0), 0u);
    root->release();
}

} // namespace
