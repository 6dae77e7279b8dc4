// Cache nodes: a keyed rasterisation reused across frames from the surface cache, drawn again when
// its entry ages out, its key changes, its region grows, its content is lost or a refresh is asked;
// and the transition sides that get them.

#include "ogl/imaging-node.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/nodes.h"
#include "ogl/surface-cache.h"
#include "ogl/surface.h"

#include "render/model/atom-names.h"
#include "render/animation/transition.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/animation/transition-effect.h"
#include "render/update/update.h"
#include "layer-test-support.h"
#include "sw-test-support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TN;
using namespace TN::OGL;

namespace {

const DRRect kCacheUpdateBounds = {{0, 0}, {16, 16}};
constexpr uint32_t kRed = 0xff0000ff, kGreen = 0xff00ff00;                 // stage colours (ABGR)
constexpr uint32_t kRedLayer = 0xff0000ff, kGreenLayer = 0x00ff00ff;       // layer colours (RGBA)
constexpr uint32_t kRedPixel = 0xffff0000u, kGreenPixel = 0xff00ff00u;     // as the canvas holds them

// One render update, begun and finished around a scope; each takes the next seed.
struct CacheUpdate {
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kCacheUpdateBounds);
    ~CacheUpdate() { Render::Update::finish(u); }
};

// A square software canvas with a frame arena.
struct CacheCanvas : LayerTest::ArenaCanvas {
    explicit CacheCanvas(int side) : LayerTest::ArenaCanvas(side, side) {}
};

// Fills its clip with a colour and counts its drawings.
class CacheProbe : public ImagingNode {
public:
    CacheProbe(Context *context, Layer *owner, uint32_t color) : ImagingNode(context, owner), _color(color) {}
    void compute_dod(IntRect *out) override { *out = IntRect{0, 0, 8, 8}; }
    void apply(Surface *[3]) override
    {
        ++applied;
        _context->_state->color = _color;
        combine(_context, kCombinerColor, nullptr, nullptr, nullptr, nullptr, 0);
    }
    uint32_t _color;
    int applied = 0;
};

struct CacheFrame {
    uint32_t key = 7;
    uint32_t color = kRed;
    IntRect region = {0, 0, 4, 4};
    bool refresh = false;
};

// Draws a group over a cache node over a probe within update u, then collects as a frame's end does;
// returns how often the probe drew.
int draw_cached(Context *c, Shape *clip, Render::Update *u, const CacheFrame &f)
{
    c->_update = u;
    auto *probe = new_node<CacheProbe>(c, nullptr, f.color);
    auto *cache = new_node<CacheNode>(c, nullptr, f.key);
    cache->_refresh = f.refresh;
    cache->set_input(0, probe);
    auto *root = new_node<CombineNode>(c, nullptr, uint8_t(2));
    root->set_input(0, cache);
    ImagingNode::prepare_graph(root, f.region);
    root->_gstate.clip = clip;
    ImagingNode::draw(root, nullptr);
    const int applied = probe->applied;
    root->release();
    c->_update = nullptr;
    c->collect(u);
    return applied;
}

// Frame 1 draws red under key 7 over (0, 0, 4, 4); then `idle` updates pass with nothing drawn;
// frame 2 draws green with the case's changes. A reused rasterisation keeps the red.
TEST(OglCacheNode, TheInputIsDrawnOnlyWhenTheCachedSurfaceCannotServe)
{
    struct Case {
        const char *name;
        int idle;
        bool same_update;
        CacheFrame second;
        bool redrawn;
    };
    const Case cases[] = {
        {"the same update again", 0, true, {7, kGreen}, false},
        {"the next update", 0, false, {7, kGreen}, false},
        {"after three idle updates", 3, false, {7, kGreen}, false},
        {"after four idle updates: aged out", 4, false, {7, kGreen}, true},
        {"another key", 0, false, {8, kGreen}, true},
        {"key 0 caches nothing", 0, false, {0, kGreen}, true},
        {"a refresh asked", 0, false, {7, kGreen, {0, 0, 4, 4}, true}, true},
        {"a region beyond the cached surface", 0, false, {7, kGreen, {0, 0, 6, 6}}, true},
        {"a region inside the cached surface", 0, false, {7, kGreen, {1, 1, 2, 2}}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CacheCanvas canvas(8);
        Context *c = canvas.c;
        auto first = std::make_unique<CacheUpdate>();
        EXPECT_EQ(draw_cached(c, canvas.clip, first->u, CacheFrame{}), 1);
        EXPECT_EQ(c->_surface_cache_bytes, 4u * 4u * 4u);
        EXPECT_EQ(canvas.at(1, 1), kRedPixel);
        if (!k.same_update)
            first.reset();
        for (int i = 0; i < k.idle; ++i) {
            CacheUpdate idle;
            c->collect(idle.u);
        }
        CacheUpdate later;
        Render::Update *u = k.same_update ? first->u : later.u;
        EXPECT_EQ(draw_cached(c, canvas.clip, u, k.second), k.redrawn ? 1 : 0);
        EXPECT_EQ(canvas.at(1, 1), k.redrawn ? kGreenPixel : kRedPixel);
    }
}

// A back end that lost the cached surface's content: it is dropped and the input drawn again.
TEST(OglCacheNode, LostContentIsDrawnAgain)
{
    auto *c = new OglTest::RecordingContext;
    Shape *clip = shape_new_rect({0, 0, 8, 8});
    {
        OglTest::FrameSetup frame(c, clip);
        OglTest::FrameArena arena(c);
        {
            CacheUpdate u;
            EXPECT_EQ(draw_cached(c, clip, u.u, CacheFrame{}), 1);
        }
        struct Case {
            bool lost;
            int applied;
        };
        for (const Case k : {Case{false, 0}, Case{true, 1}, Case{false, 0}}) {
            c->content_lost = k.lost;
            CacheUpdate u;
            EXPECT_EQ(draw_cached(c, clip, u.u, CacheFrame{}), k.applied) << "lost " << k.lost;
        }
        EXPECT_EQ(c->_surface_cache_bytes, 64u);
        c->collect(nullptr);
        EXPECT_EQ(c->_surface_cache, nullptr);
        EXPECT_EQ(c->_surface_cache_bytes, 0u);
    }
    delete c;
    shape_release(clip);
}

// An input that draws nothing caches the null surface: its references stay balanced and it is not
// drawn again while the entry serves.
TEST(OglCacheNode, AnEmptyInputCachesTheNullSurface)
{
    CacheCanvas canvas(8);
    Context *c = canvas.c;
    const CacheFrame outside = {7, kRed, {0, 0, 0, 0}};
    for (int frame = 0; frame < 3; ++frame) {
        CacheUpdate u;
        c->_update = u.u;
        auto *cache = new_node<CacheNode>(c, nullptr, outside.key);
        Surface *s = cache->evaluate();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s, c->_null_surface);
        EXPECT_EQ(s->count, 3) << frame;    // the context's, the entry's and this caller's
        release_surface(c, s);
        cache->release();
        c->_update = nullptr;
        c->collect(u.u);
    }
}

// A node showing a new layer of the size with a background colour.
Render::LayerNode *cache_layer_node(float w, float h, uint32_t background)
{
    return LayerTest::layer_node(0, 0, w, h, background);
}

// A "fade" transition at the progress; flags 0x80 and 0x100 ask for the first and second sequence
// numbers.
Render::Transition *fade_transition(uint16_t flags, float progress)
{
    auto *animation = new Render::TransitionAnimation;
    animation->set_transition_type(static_atom_lookup("fade", 4));
    auto *timing = new Render::Timing;
    timing->set_duration(1);
    animation->set_timing(timing);
    Render::Object::unref(timing);
    Render::Object::set_flags(animation, flags);
    auto *snapshot = new Render::Layer;
    EXPECT_TRUE(animation->prepare(snapshot));
    auto *t = new Render::Transition(animation, flags, progress);
    Render::Object::unref(snapshot);
    Render::Object::unref(animation);
    return t;
}

// A layer in a fade from green (old) to red (new).
Render::LayerNode *fading_node(uint16_t flags, float progress)
{
    Render::LayerNode *n = cache_layer_node(8, 8, kRedLayer);
    n->transition_record = fade_transition(flags, progress);
    n->transition_node = cache_layer_node(8, 8, kGreenLayer);
    return n;
}

// The first sequence number keys the new side, the second the old; a side without one is not cached.
TEST(OglCacheNode, TransitionSidesWithKeysAreCached)
{
    struct Case {
        const char *name;
        uint16_t flags;
        bool new_cached, old_cached;
    };
    const Case cases[] = {
        {"no keys", 0, false, false},
        {"first: the new side", Render::Animation::kAnimationClassFlag80, true, false},
        {"second: the old side", Render::Animation::kAnimationClassFlag100, false, true},
        {"both", Render::Animation::kAnimationClassFlag80 | Render::Animation::kAnimationClassFlag100, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CacheCanvas canvas(8);
        Render::LayerNode *n = fading_node(k.flags, 0.5f);
        auto *t = static_cast<Render::Transition *>(n->transition_record);
        Layer *r = build_layer_graph(canvas.c, n, nullptr, canvas.c->_gstate, 0);
        ASSERT_NE(r, nullptr);
        auto *fade = dynamic_cast<CombineNode *>(r->root);
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->_kind, 5);
        auto *fresh = dynamic_cast<CacheNode *>(fade->input(0));
        auto *old = dynamic_cast<CacheNode *>(fade->input(1));
        EXPECT_EQ(fresh != nullptr, k.new_cached);
        EXPECT_EQ(old != nullptr, k.old_cached);
        if (fresh != nullptr)
            EXPECT_EQ(fresh->_key, t->first_sequence_number());
        if (old != nullptr)
            EXPECT_EQ(old->_key, t->second_sequence_number());
        release_layer(canvas.c, r);
        Render::LayerNode::unref(n);
    }
}

// Both sides cached: a second frame shows the first frame's rasterisations even though the layers
// changed since; once the entries age out the changes show.
TEST(OglCacheNode, ACachedTransitionShowsItsKeptSides)
{
    CacheCanvas canvas(8);
    Context *c = canvas.c;
    Render::LayerNode *n =
        fading_node(Render::Animation::kAnimationClassFlag80 | Render::Animation::kAnimationClassFlag100, 1.0f);
    auto frame = [&] {
        CacheUpdate u;
        c->_update = u.u;
        render_layer_list(c, build_layer_list(c, n, nullptr), c->_gstate);
        c->_update = nullptr;
        c->collect(u.u);
        return canvas.at(4, 4);
    };
    EXPECT_EQ(frame(), kRedPixel);      // the cross-fade at its end shows the new side
    EXPECT_EQ(c->_surface_cache_bytes, 2u * 8u * 8u * 4u);
    n->layer->set_background_color(kGreenLayer);
    EXPECT_EQ(frame(), kRedPixel);
    for (int i = 0; i < 4; ++i) {
        CacheUpdate idle;
        c->collect(idle.u);
    }
    EXPECT_EQ(c->_surface_cache, nullptr);
    EXPECT_EQ(frame(), kGreenPixel);
    Render::LayerNode::unref(n);
}

} // namespace
