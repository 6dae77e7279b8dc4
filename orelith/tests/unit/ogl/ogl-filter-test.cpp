// Layer filters as the renderer takes them: which become filter records and which fold into the
// drawing state, the domains and regions of a filter node, and what a filter node draws.

#include "ogl/filter.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/surface.h"

#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/model/filter-implementation.h"
#include "render/model/filter.h"
#include "render/model/globals.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/vector.h"
#include "layer-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace TN;
using namespace TN::OGL;

namespace {

// The length goes in explicitly and excludes the terminating zero, so the name must be an ordinary
// C string and not null.
TNAtom atom(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

using Params = std::vector<std::pair<const char *, std::vector<float>>>;

// An enabled filter of the type with the parameters (each a Vector of floats).
Render::Filter *make_filter(const char *type, const Params &params = {}, bool enabled = true)
{
    // Keys and values are parallel arrays: the value at an index belongs to the key at the same
    // index, so both must be pushed together. With no parameters both stay empty and the filter is
    // made with a count of 0.
    std::vector<TNAtom> keys;
    std::vector<Render::Object *> values;
    for (const auto &p : params) {
        keys.push_back(atom(p.first));
        values.push_back(Render::Vector::new_vector(uint32_t(p.second.size()), p.second.data()));
    }
    auto *f = new Render::Filter(atom(type), nullptr, uint32_t(keys.size()), keys.data(), values.data(), false);
    // A disabled filter is simply one that never gets this flag. It still takes its place in the
    // array, and build_filter_records is expected to pass over it.
    if (enabled)
        Render::Object::set_flags(f, Render::Filter::kFilterEnabled);
    return f;
}

Render::Array *filter_array(const std::vector<Render::Filter *> &filters)
{
    // new_array takes slots of Object pointers, so the filter pointers are converted one by one
    // into a second vector. The vector only has to live until the array has been built.
    std::vector<Render::Object *> slots(filters.begin(), filters.end());
    Render::Array *a = Render::Array::new_array(uint32_t(slots.size()), slots.data(), true);
    // Dropping the creation reference leaves the array as the owner of the filters. Callers may go
    // on using a filter pointer while the array lives, but must release the array and not the
    // filters.
    for (Render::Filter *f : filters)
        Render::Object::unref(f);
    return a;
}

using FilterCanvas = LayerTest::ArenaCanvas;

// A record of a 20 x 10 layer at (0, 0) under the canvas's gstate.
struct FilterRecordScene {
    // The node is filled in by hand with opacity 1 and white, so the root's modulation colour
    // starts at 0xffffffff and a change to it must come from a folded filter. The scene has to be
    // declared after its canvas, because the destructor still needs the canvas's context.
    explicit FilterRecordScene(FilterCanvas &canvas) : canvas(canvas)
    {
        auto *layer = new Render::Layer;
        layer->set_bounds(DRRectMake(0, 0, 20, 10));
        layer->set_background_color(0xffffffff);
        node = Render::LayerNode::new_node();
        node->layer = layer;
        node->opacity = 1;
        node->color = 0xffffffff;
        record = build_layer_graph(canvas.c, node, nullptr, canvas.c->_gstate, 0);
    }
    ~FilterRecordScene()
    {
        // The record was built from the node, so it is released first, while the node still
        // exists.
        release_layer(canvas.c, record);
        Render::LayerNode::unref(node);
    }
    FilterCanvas &canvas;
    Render::LayerNode *node;
    Layer *record;
};

uint32_t record_count(const FilterRecord *list)
{
    // A null list counts as 0, which makes the count usable on a result where no filter became a
    // record.
    uint32_t n = 0;
    for (; list != nullptr; list = list->next)
        ++n;
    return n;
}

// Frees the list that build_filter_records returned. The records go but the filters stay, since
// those belong to the array; that is why a test can build a second list from the same array.
void free_records(FilterRecord *list)
{
    while (list != nullptr) {
        // The link is read before the record is freed, as it lies in the memory being given back.
        // The size passed to x_free has to be that of the record.
        FilterRecord *next = list->next;
        x_free(list, sizeof(FilterRecord));
        list = next;
    }
}

// Runs one filter at a time through build_filter_records and checks both possible outcomes
// together: a record in the returned list, or a change to the layer record and its root gstate.
// Cases without either show filters that are dropped, such as a blur of radius 0 or a background
// fog.
TEST(OglFilter, ClassificationOfFilters)
{
    struct Case {
        const char *name;
        const char *type;
        Params params;
        // The same type can go either way on this flag: multiplyColor folds into the root's colour
        // as a layer filter but becomes a record as a background filter, where the layer's own
        // drawing state must stay untouched.
        bool background;
        bool enabled;
        bool record;
        uint32_t flags;         // record flags the filter sets
        bool fog, lighting, gradient;
        uint32_t color;         // the root's colour afterwards
    };
    // Folded colours have red in the high byte and alpha in the low one. White times (1, 0.5, 1,
    // 128/255) gives ff, 80, ff, 80, hence 0xff80ff80, and the alpha below 1 also sets
    // kTranslucent. With alpha 1 and green 0 the result is 0xff00ffff and no flag is set.
    const Case cases[] = {
        {"gaussianBlur radius 4", "gaussianBlur", {{"inputRadius", {4}}}, false, true, true, 0, false, false, false, 0xffffffff},
        {"gaussianBlur radius 0", "gaussianBlur", {{"inputRadius", {0}}}, false, true, false, 0, false, false, false, 0xffffffff},
        {"gaussianBlur without radius", "gaussianBlur", {}, false, true, false, 0, false, false, false, 0xffffffff},
        {"background gaussianBlur", "gaussianBlur", {{"inputRadius", {2}}}, true, true, true, 0, false, false, false, 0xffffffff},
        {"disabled gaussianBlur", "gaussianBlur", {{"inputRadius", {4}}}, false, false, false, 0, false, false, false, 0xffffffff},
        {"fog", "fog", {{"inputDensity", {0.5f}}}, false, true, false, 0, true, false, false, 0xffffffff},
        {"background fog", "fog", {{"inputDensity", {0.5f}}}, true, true, false, 0, false, false, false, 0xffffffff},
        {"lighting", "lighting", {}, false, true, false, 0, false, true, false, 0xffffffff},
        {"background lighting", "lighting", {}, true, true, false, 0, false, false, false, 0xffffffff},
        {"multiplyColor alpha 128", "multiplyColor", {{"inputColor", {1, 0.5f, 1, 128 / 255.0f}}}, false, true, false,
         Layer::kTranslucent, false, false, false, 0xff80ff80},
        {"opaque multiplyColor", "multiplyColor", {{"inputColor", {1, 0, 1, 1}}}, false, true, false, 0, false, false,
         false, 0xff00ffff},
        {"background multiplyColor", "multiplyColor", {{"inputColor", {1, 0, 1, 0.5f}}}, true, true, true, 0, false,
         false, false, 0xffffffff},
        {"multiplyGradient", "multiplyGradient", {}, false, true, false, 0, false, false, true, 0xffffffff},
        {"background multiplyGradient", "multiplyGradient", {}, true, true, true, 0, false, false, false, 0xffffffff},
        {"an unknown type", "sepiaTone", {{"inputRadius", {4}}}, false, true, false, 0, false, false, false, 0xffffffff},
    };
    for (const Case &k : cases) {
        // Folding writes to the record and its gstate, so a case needs a fresh canvas and scene; a
        // shared one would carry fog or colour over from the case before.
        FilterCanvas canvas(8, 8);
        FilterRecordScene scene(canvas);
        ASSERT_NE(scene.record, nullptr);
        // Building the layer graph may already have set flags. Keeping the earlier value lets the
        // check below look at just the bits the filter added.
        const uint32_t before = scene.record->flags;
        Render::Array *filters = filter_array({make_filter(k.type, k.params, k.enabled)});
        Gstate *root = root_gstate(scene.record);
        FilterRecord *list = build_filter_records(filters, scene.record, root, k.background);
        EXPECT_EQ(list != nullptr, k.record) << k.name;
        if (list != nullptr)
            EXPECT_EQ(list->filter, filters->get(0)) << k.name;
        EXPECT_EQ((scene.record->flags & ~before), k.flags) << k.name;
        EXPECT_EQ(scene.record->fog != nullptr, k.fog) << k.name;
        EXPECT_EQ(scene.record->lighting != nullptr, k.lighting) << k.name;
        EXPECT_EQ(scene.record->gradient_filter != nullptr, k.gradient) << k.name;
        // A folded gradient is reachable from two places, the layer record and the root gstate,
        // and both must be set or both null.
        EXPECT_EQ(root->gradient != nullptr, k.gradient) << k.name;
        EXPECT_EQ(root->modulation_color, k.color) << k.name;
        free_records(list);
        Render::Object::unref(filters);
    }
}

// Folds four filters in one call to check the stored numbers and the defaults. The order matters:
// multiplyColor comes after multiplyGradient, so there is already a gradient for it to fold into.
TEST(OglFilter, FoldedValuesAndDefaults)
{
    FilterCanvas canvas(8, 8);
    FilterRecordScene scene(canvas);
    Gstate *root = root_gstate(scene.record);
    Render::Array *filters = filter_array({
        make_filter("lighting", {{"inputBias", {0.5f}}}),
        make_filter("fog", {{"inputDensity", {-0.25f}}, {"inputColor", {0, 0, 1, 1}}}),
        make_filter("multiplyGradient", {{"inputColor0", {1, 0, 0, 1}},
                                         {"inputColor1", {0, 0, 1, 1}},
                                         {"inputPoint0", {0, 0.5f}},
                                         {"inputPoint1", {1, 0.5f}}}),
        // Folded into the gradient's two colours once there is one: green goes, alpha halves.
        make_filter("multiplyColor", {{"inputColor", {1, 0, 1, 0.5f}}}),
    });
    // Null is the right result here, not a failure: all four filters fold, so none is left to draw
    // as a node.
    EXPECT_EQ(build_filter_records(filters, scene.record, root, false), nullptr);
    ASSERT_NE(scene.record->lighting, nullptr);
    // The filter gives a bias and no scale, so this 1 is the default, which leaves the lighting
    // unscaled.
    EXPECT_FLOAT_EQ(scene.record->lighting->scale, 1);
    EXPECT_FLOAT_EQ(scene.record->lighting->bias, 0.5f);
    ASSERT_NE(scene.record->fog, nullptr);
    EXPECT_FLOAT_EQ(scene.record->fog->density, -0.25f);
    // Fog keeps its colour with red high and alpha low, so opaque blue (0, 0, 1, 1) is 0x0000ffff.
    // The gradient's colours below use the opposite byte order.
    EXPECT_EQ(scene.record->fog->color, 0x0000ffffu);
    const Gradient *g = scene.record->gradient_filter;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(root->gradient, g);
    // The points are given as fractions of the 20 x 10 layer. (0, 0.5) becomes (0, 5) and (1, 0.5)
    // becomes (20, 5), so the direction is (20, 0).
    EXPECT_FLOAT_EQ(g->x0, 0);
    EXPECT_FLOAT_EQ(g->y0, 5);
    EXPECT_FLOAT_EQ(g->dx, 20);
    EXPECT_FLOAT_EQ(g->dy, 0);
    // k is 256 over the squared length of the direction, here 20 * 20 + 0 = 400, so 0.64. A dot
    // product with the direction times k then runs from 0 at the first point to 256 at the second:
    // 20 * 20 * 0.64 = 256.
    EXPECT_FLOAT_EQ(g->k, 256.0f / 400);
    // Device order (alpha high, red low), then multiplied by (1, 0, 1, 0.5).
    EXPECT_EQ(g->color0, 0x800000ffu);
    // Opaque blue is 0xffff0000 in device order. The multiply leaves blue at ff and halves alpha
    // to 80, giving 0x80ff0000.
    EXPECT_EQ(g->color1, 0x80ff0000u);
    // Both gradient colours were given opaque, so the flag comes from the alpha of 0.5 that was
    // multiplied in.
    EXPECT_TRUE(scene.record->flags & Layer::kTranslucent);
    Render::Object::unref(filters);
}

TEST(OglFilter, RecordsKeepTheOrderAndIdentifiersAreHandedOut)
{
    FilterCanvas canvas(8, 8);
    FilterRecordScene scene(canvas);
    Render::Filter *wide = make_filter("gaussianBlur", {{"inputRadius", {4}}});
    Render::Filter *narrow = make_filter("gaussianBlur", {{"inputRadius", {1}}});
    Render::Object::set_flags(wide, Render::Filter::kFilterEnabled | Render::Filter::kFilterWantsIdentifier);
    Render::Object::set_flags(narrow, Render::Filter::kFilterEnabled | Render::Filter::kFilterWantsIdentifier);
    // The fog sits between the two blurs on purpose: it folds away, and the list must still link
    // wide straight to narrow in array order.
    Render::Array *filters = filter_array({wide, make_filter("fog"), narrow});
    FilterRecord *list = build_filter_records(filters, scene.record, root_gstate(scene.record), false);
    ASSERT_EQ(record_count(list), 2u);
    EXPECT_EQ(list->filter, wide);
    EXPECT_EQ(list->next->filter, narrow);
    EXPECT_NE(wide->identifier(), 0u);
    EXPECT_NE(narrow->identifier(), 0u);
    EXPECT_NE(wide->identifier(), narrow->identifier());
    // Identifiers come from the serial counter that transition sequence numbers use too, so no
    // cache key is ever shared between a filter and a transition: the next number follows them.
    const uint32_t next = Render::next_serial();
    EXPECT_GT(next, wide->identifier());
    EXPECT_GT(next, narrow->identifier());
    // This exact equality holds only while nothing else takes a serial between the build and the
    // call to next_serial, so no step that draws one may be added in between.
    EXPECT_EQ(std::max(wide->identifier(), narrow->identifier()) + 1, next);
    // An identifier once given stays.
    const uint32_t kept = wide->identifier();
    free_records(list);
    // The first list is gone by now, so an unchanged identifier shows that it is kept on the
    // filter and not in the record.
    list = build_filter_records(filters, scene.record, root_gstate(scene.record), false);
    EXPECT_EQ(wide->identifier(), kept);
    free_records(list);
    Render::Object::unref(filters);
}

TEST(OglFilter, BlurDomainsAndRegionsGrowByItsReach)
{
    struct Case {
        const char *name;
        TNTransform3D transform;
        // Must agree with the transform of the case: true for the identity and the plain move,
        // false once there is a scale.
        bool translation_only;
        IntRect input, expected;
    };
    const Case cases[] = {
        // 2.8 x 4 = 11.2 on every side.
        {"identity", TNTransform3DIdentity, true, {10, 10, 20, 20}, {-2, -2, 44, 44}},
        {"moved", TNTransform3DMakeTranslation(5, 5, 0), true, {10, 10, 20, 20}, {-2, -2, 44, 44}},
        // Layer units: twice as many pixels.
        {"doubled", TNTransform3DMakeScale(2, 2, 1), false, {10, 10, 20, 20}, {-13, -13, 66, 66}},
    };
    FilterCanvas canvas(8, 8);
    FilterRecordScene scene(canvas);
    Render::Array *filters = filter_array({make_filter("gaussianBlur", {{"inputRadius", {4}}})});
    FilterRecord *list = build_filter_records(filters, scene.record, root_gstate(scene.record), false);
    ASSERT_NE(list, nullptr);
    for (const Case &k : cases) {
        // A copy, so the scene's own gstate keeps its transform. The copy borrows a pointer to the
        // case's matrix, which outlives it.
        Gstate g = *root_gstate(scene.record);
        g.transform = &k.transform;
        g.translation_only = k.translation_only;
        const IntRect dod = filter_dod(list, scene.record, &g, k.input);
        const IntRect roi = filter_roi(list, scene.record, &g, k.input);
        for (const IntRect &r : {dod, roi}) {
            EXPECT_EQ(r.x, k.expected.x) << k.name;
            EXPECT_EQ(r.y, k.expected.y) << k.name;
            EXPECT_EQ(r.width, k.expected.width) << k.name;
            EXPECT_EQ(r.height, k.expected.height) << k.name;
        }
    }
    // A transform without an inverse has nothing to map into.
    TNTransform3D flat = TNTransform3DMakeScale(0, 1, 1);
    Gstate g = *root_gstate(scene.record);
    g.transform = &flat;
    // Scaling x by 0 is no translation, so the flag copied from the root is cleared together with
    // the change of matrix.
    g.translation_only = 0;
    EXPECT_TRUE(filter_dod(list, scene.record, &g, {0, 0, 4, 4}).is_empty());
    free_records(list);
    Render::Object::unref(filters);
}

TEST(OglFilter, TheBuiltInBlurRecord)
{
    const Render::FilterImplementation *blur = Render::Filter::find_implementation(atom("gaussianBlur"));
    // The lookup is compared by address: the type's atom must lead to the built-in record itself,
    // whose four callbacks are then checked before two of them are called.
    ASSERT_EQ(blur, &gaussian_blur_filter);
    ASSERT_NE(blur->is_identity, nullptr);
    ASSERT_NE(blur->map_domain, nullptr);
    ASSERT_NE(blur->map_region, nullptr);
    ASSERT_NE(blur->apply, nullptr);
    EXPECT_EQ(blur->flags & Render::FilterImplementation::kNoCombineNode, 0u);
    // A negative radius is treated like 0: the blur is an identity and the mapped rectangle keeps
    // its width of 10. Growing by 2.8 * -3 would have shrunk it instead.
    Render::Filter *negative = make_filter("gaussianBlur", {{"inputRadius", {-3}}});
    EXPECT_TRUE(blur->is_identity(negative, nullptr));
    DRRect r = DRRectMake(0, 0, 10, 10);
    blur->map_domain(negative, nullptr, &r);
    EXPECT_EQ(r.size.width, 10);    // a radius not above 0 reaches nowhere
    Render::Object::unref(negative);
}

// A filter node's input: an 8 x 8 white square at (4, 4) in a surface over the whole canvas.
Surface *filter_input(FilterCanvas &canvas)
{
    Surface *s = canvas.c->new_surface({0, 0, canvas.width, canvas.height});
    s->count = 1;
    // The surface is made current in three places before the fill, so that the square lands in it.
    // After the fill they are undone, or the later apply_filter would not draw to the canvas the
    // tests read.
    push_target(canvas.c, s);
    canvas.c->set_target(s);
    canvas.c->_bound_target = s;
    canvas.fill({{4, 4}, {12, 4}, {12, 12}, {4, 12}});
    pop_target(canvas.c);
    canvas.c->set_target(nullptr);
    canvas.c->_bound_target = nullptr;
    return s;
}

// Applies a hand-made record to a prepared input. These two types get a record only as background
// filters, so this is the path such a record takes when it is drawn.
TEST(OglFilter, AFilterWithoutImplementationDrawsItsInput)
{
    const struct {
        const char *type;
        uint32_t inside;
    } cases[] = {
        {"multiplyColor", 0x80800000},     // (0.5, 0, 0, 0.5) as stage colour
        {"multiplyGradient", 0xffffffff},  // drawn as it is
    };
    for (const auto &k : cases) {
        FilterCanvas canvas(16, 16);
        Surface *input = filter_input(canvas);
        Render::Filter *filter = make_filter(k.type, {{"inputColor", {128 / 255.0f, 0, 0, 128 / 255.0f}}});
        // The record lives on the stack as a list of one, so it must not go through free_records.
        // Its filter is released separately at the end.
        FilterRecord record = {nullptr, filter};
        FilterRecordScene scene(canvas);
        canvas.c->_state->blend_mode = kBlendSourceOver;
        apply_filter(canvas.c, &record, scene.record, input);
        EXPECT_EQ(canvas.at(6, 6), k.inside) << k.type;
        EXPECT_EQ(canvas.at(2, 2), 0u) << k.type;
        // apply_filter may need blending for the draw, but the state must come back without it so
        // that later draws do not inherit it.
        EXPECT_FALSE(canvas.c->_state->flags & TextureStageState::kBlendingEnabled) << k.type;
        release_surface(canvas.c, input);
        Render::Object::unref(filter);
    }
}

} // namespace

namespace {

// An 8 x 8 opaque white layer at (20, 20) of a 48 x 48 frame, blurred by a radius of 4: its record
// gets a filter node, and the node's input (the layer's pixels over the blur's reach) is drawn
// spread over its edges, with nothing beyond 2.8 radii.
TEST(OglFilter, AGaussianBlurLayerIsDrawnBlurredWithinItsReach)
{
    FilterCanvas canvas(48, 48);
    auto *layer = new Render::Layer;
    layer->set_bounds(DRRectMake(0, 0, 8, 8));
    layer->set_background_color(0xffffffff);
    Render::Array *filters = filter_array({make_filter("gaussianBlur", {{"inputRadius", {4}}})});
    // The test keeps its own reference to the array, as it still compares a filter from it later
    // and releases it at the end.
    layer->set_filters(filters);
    Render::LayerNode *n = Render::LayerNode::new_node();
    n->layer = layer;
    n->opacity = 1;
    n->color = 0xffffffff;
    // Moves the layer's 8 x 8 bounds to 20 .. 28 on both axes, which leaves room for the reach of
    // 11.2 inside the 48 pixel frame.
    n->translation[0] = n->translation[1] = 20;
    Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags & Layer::kFilters);
    ASSERT_NE(r->filters, nullptr);
    EXPECT_EQ(r->filters->filter, filters->get(0));

    // The input over the region the node asks of it: the layer's rect grown by 11.2.
    const IntRect region = filter_roi(r->filters, r, canvas.c->_gstate, {20, 20, 8, 8});
    // 20 - 11.2 = 8.8 rounds down to 8 and 28 + 11.2 = 39.2 rounds up to 40, so the region is 32
    // wide.
    EXPECT_EQ(region.x, 8);
    EXPECT_EQ(region.width, 32);
    Surface *input = canvas.c->new_surface(region);
    ASSERT_NE(input, nullptr);
    input->count = 1;
    push_target(canvas.c, input);
    canvas.c->set_target(input);
    canvas.c->_bound_target = input;
    canvas.fill({{20, 20}, {28, 20}, {28, 28}, {20, 28}});
    pop_target(canvas.c);
    canvas.c->set_target(nullptr);
    canvas.c->_bound_target = nullptr;
    canvas.c->_state->blend_mode = kBlendSourceOver;
    apply_filter(canvas.c, r->filters, r, input);
    // The input and the record are released after the draw, since apply_filter reads the filter
    // through the record's own list.
    release_surface(canvas.c, input);
    release_layer(canvas.c, r);
    Render::Object::unref(filters);

    double total = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint32_t alpha = canvas.at(x, y) >> 24;
            total += alpha;
            // 2.8 x 4 = 11.2: pixels from 8.8 .. 39.2 may be touched.
            if (x < 8 || x >= 40 || y < 8 || y >= 40)
                EXPECT_EQ(alpha, 0u) << x << "," << y;
        }
    // On row 24 the layer covers columns 20 .. 27: 24 lies by its middle, 20 is the first column
    // inside, and 17 is three columns outside the left edge.
    const uint32_t centre = canvas.at(24, 24) >> 24, edge = canvas.at(20, 24) >> 24, outside = canvas.at(17, 24) >> 24;
    EXPECT_GT(centre, 0u);
    EXPECT_LT(centre, 0xf0u);       // spread out, not drawn as it was
    EXPECT_LT(edge, centre);
    EXPECT_GT(outside, 0u);         // spread beyond the layer
    // The square's centre is at 24.0. Column 17 has its middle at 17.5 and column 30 at 30.5, both
    // 6.5 away, so the two must match exactly.
    EXPECT_EQ(canvas.at(17, 24), canvas.at(30, 24));    // symmetric about the centre
    EXPECT_EQ(canvas.at(24, 17), canvas.at(24, 30));
    // The blur moves coverage about; it is neither dropped nor lost in its faint tails.
    EXPECT_GT(total, 64 * 255.0 * 0.99);
    // The input holds 64 pixels of alpha 255, a sum of 16320. One percent either way, about 163,
    // leaves room for rounding over the many faint pixels.
    EXPECT_LT(total, 64 * 255.0 * 1.01);
    Render::LayerNode::unref(n);
}

} // namespace
