#include "ogl-test-support.h"
#include "ogl/surface-cache.h"
#include "render/update/update.h"

#include <gtest/gtest.h>

using namespace TN;
using namespace TN::OGL;
using OglTest::RecordingContext;

namespace {

const DRRect kUpdateBounds = {{0, 0}, {64, 64}};

// One update begun and finished around a scope; seeds run up by one per update.
struct UpdateScope {
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kUpdateBounds);
    ~UpdateScope() { Render::Update::finish(u); }
};

bool cached(const Context &c, uint32_t key)
{
    const SurfaceCacheEntry *head = c._surface_cache, *e = head;
    if (head == nullptr)
        return false;
    do {
        if (e->key == key)
            return e->surface != nullptr;
        e = e->next;
    } while (e != head);
    return false;
}

// Caches a w x h surface under key during its own update; returns that update's seed.
uint32_t cache_surface(RecordingContext &c, uint32_t key, int32_t w, int32_t h)
{
    UpdateScope update;
    c._update = update.u;
    set_cached_surface(&c, lookup_cached_surface(&c, key), c.new_surface({0, 0, w, h}));
    c._update = nullptr;
    return update.u->seed();
}

int free_surfaces(const Context &c)
{
    int n = 0;
    for (const Surface *s = c._free_surfaces; s != nullptr; s = s->next)
        ++n;
    return n;
}

} // namespace

// An entry unused for 4 update seeds goes at the collect of the fourth; its surface is released.
TEST(OglSurfaceCache, EntriesAgeByFourSeeds)
{
    RecordingContext c;
    const uint32_t seed = cache_surface(c, 7, 10, 10);
    EXPECT_EQ(c._surface_cache_bytes, 400u);
    for (uint32_t later = 1; later <= 4; ++later) {
        UpdateScope update;
        ASSERT_EQ(update.u->seed(), seed + later);
        c.collect(update.u);
        EXPECT_EQ(cached(c, 7), later < 4) << "collect at seed + " << later;
    }
    EXPECT_EQ(c._surface_cache, nullptr);
    EXPECT_EQ(c._surface_cache_bytes, 0u);
    EXPECT_EQ(free_surfaces(c), 1);
}

// Over the budget the oldest use goes first, however recent; a lookup makes an entry the newest.
TEST(OglSurfaceCache, OldestFirstOverBudget)
{
    struct Case {
        const char *name;
        uint32_t touched;       // key looked up again before the collect, 0 none
        uint32_t gone;
    };
    const Case cases[] = {{"untouched: the first cached goes", 0, 1}, {"first looked up again: the second goes", 1, 2}};
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        RecordingContext c;
        c._surface_budget = 1000;
        for (uint32_t key = 1; key <= 3; ++key)
            cache_surface(c, key, 10, 10);     // 400 bytes each
        UpdateScope update;
        c._update = update.u;
        if (t.touched != 0)
            lookup_cached_surface(&c, t.touched);
        c._update = nullptr;
        c.collect(update.u);
        for (uint32_t key = 1; key <= 3; ++key)
            EXPECT_EQ(cached(c, key), key != t.gone) << key;
        EXPECT_EQ(c._surface_cache_bytes, 800u);
    }
}

TEST(OglSurfaceCache, LookupStoreAndLostContent)
{
    RecordingContext c;
    EXPECT_EQ(lookup_cached_surface(&c, 0), nullptr);
    SurfaceCacheEntry *e = lookup_cached_surface(&c, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lookup_cached_surface(&c, 5), e);
    EXPECT_FALSE(check_cached_surface(&c, e));
    Surface *s = c.new_surface({0, 0, 4, 8});
    set_cached_surface(&c, e, s);
    set_cached_surface(&c, e, s);       // the same surface: nothing changes
    EXPECT_EQ(c._surface_cache_bytes, 128u);
    EXPECT_EQ(s->count, 1);
    EXPECT_TRUE(check_cached_surface(&c, e));
    c.content_lost = true;
    EXPECT_FALSE(check_cached_surface(&c, e));
    EXPECT_EQ(e->surface, nullptr);
    EXPECT_EQ(c._surface_cache_bytes, 0u);
    EXPECT_EQ(c._free_surfaces, s);
    c.purge();
    EXPECT_EQ(c._surface_cache, nullptr);
}

// A released surface waits 4 collects on the free list (purge hint 2 at the second and third), then
// is deleted; a collect of everything deletes it at once.
TEST(OglSurfaces, FreeListAgeing)
{
    RecordingContext c;
    release_surface(&c, c.new_surface({0, 0, 8, 8}));
    c.calls.clear();
    const std::vector<std::vector<std::string>> expected = {
        {}, {"surface_purge_hint 2"}, {"surface_purge_hint 2"}, {"delete_surface"}};
    for (const auto &calls : expected) {
        UpdateScope update;
        c.calls.clear();
        c.collect(update.u);
        EXPECT_EQ(c.calls, calls);
    }
    EXPECT_EQ(c._free_surfaces, nullptr);

    release_surface(&c, c.new_surface({0, 0, 8, 8}));
    c.calls.clear();
    c.collect(nullptr);
    EXPECT_EQ(c.calls, std::vector<std::string>{"delete_surface"});
}

// The software back end takes a released surface back for the next request that fits.
TEST(OglSurfaces, ReleasedSurfaceReusedNextFrame)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, 0);
    Context *c = reinterpret_cast<Context *>(renderer);
    Surface *a = c->new_surface({0, 0, 16, 16});
    release_surface(c, a);
    {
        UpdateScope update;
        c->collect(update.u);
    }
    Surface *b = c->new_surface({3, 4, 12, 10});
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->count, 1);
    EXPECT_EQ(c->_free_surfaces, nullptr);
    release_surface(c, b);
    TNRenderOGLDestroy(renderer);
}

TEST(OglSurfaces, TargetStack)
{
    RecordingContext c;
    Surface *a = c.new_surface({0, 0, 4, 4}), *b = c.new_surface({0, 0, 4, 4});
    push_target(&c, a);
    push_target(&c, a);                 // already the top: not stacked twice
    EXPECT_TRUE(a->needs_clear);
    push_target(&c, b);
    bind_target(&c);
    EXPECT_EQ(c._bound_target, b);
    b->needs_clear = 0;                 // as the back end does when it clears
    b->cleared = 1;
    c.calls.clear();
    pop_target(&c);
    EXPECT_EQ(c._target, a);
    EXPECT_TRUE(c.calls.empty()) << "binding stays lazy";
    // A surface popped without ever being drawn is bound first, so that it gets cleared.
    pop_target(&c);
    EXPECT_EQ(c.calls, std::vector<std::string>{"set_target surface"});
    EXPECT_EQ(c._target, nullptr);
    EXPECT_EQ(c._bound_target, a);
    // Releasing the bound target binds the top of the stack.
    c.calls.clear();
    release_surface(&c, a);
    EXPECT_EQ(c.calls, std::vector<std::string>{"set_target destination"});
    EXPECT_EQ(c._bound_target, nullptr);
    // Pushed again once cleared, it needs no clearing.
    push_target(&c, b);
    EXPECT_FALSE(b->needs_clear);
    pop_target(&c);
    release_surface(&c, b);
}

TEST(OglSurfaces, NullSurfaceIsSharedUntilEverythingIsCollected)
{
    RecordingContext c;
    Surface *n = null_surface(&c);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(null_surface(&c), n);
    EXPECT_EQ(n->count, 3);             // its own and two handed out
    {
        UpdateScope update;
        c.collect(update.u);
    }
    EXPECT_EQ(c._null_surface, n);
    c.calls.clear();
    c.collect(nullptr);
    EXPECT_EQ(c._null_surface, nullptr);
    EXPECT_EQ(c.count("delete_surface"), 1);
}

// Nothing makes pool surfaces: taking one asks the back end, which has none.
TEST(OglSurfaces, PoolStaysEmpty)
{
    RecordingContext c;
    EXPECT_EQ(take_pool_surface(&c, 16, 16), nullptr);
    EXPECT_EQ(c._pool_surfaces, nullptr);
}
