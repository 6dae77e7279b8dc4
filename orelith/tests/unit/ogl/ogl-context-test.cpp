/*
 * Drives the OGL renderer through its C interface and checks the frame sequence, the collection of
 * texture records and the settings calls. Most tests create a Renderer over a recording back end,
 * begin a Render::Update, hand it over through ref_of and then inspect the recorded calls or the
 * context's fields. When an image dies, an observer queues its cached record, and a later collect
 * destroys or retires it, depending on the seeds of the record and the update. Each test finishes
 * the updates it begins.
 */
#include "render/images/color-program.h"
#include "geometry/color.h"
#include "ogl-test-support.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/update/update.h"
#include "../render/render-test-support.h"

#include <Orelith/TNDebug.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace TN;
using OglTest::RecordingContext;

namespace {

const DRRect kBounds = {{0, 0}, {100, 100}};

// The C reference is the same pointer under an opaque type; no reference is taken, so the update
// must outlive its use.
TNRenderUpdateRef ref_of(Render::Update *update)
{
    return reinterpret_cast<TNRenderUpdateRef>(update);
}

// A render context whose root layer covers the bounds, so an update lists one root node.
struct RootContext {
    Render::Context *context = Render::Context::new_context(nullptr);
    Render::Layer *layer = new Render::Layer();
    RootContext()
    {
        layer->set_position({50, 50});
        layer->set_bounds({{0, 0}, {100, 100}});
        layer->set_border_width(1);   // draws something, so the update gives the root bounds
        // The commit and the choice of root happen under the context's mutex, and the root id must
        // be the 1 that the layer was committed under.
        context->lock_mutex();
        context->commit_object(1, layer, 0x3ffff);
        context->set_root_layer_id(1);
        context->unlock_mutex();
    }
    ~RootContext() { Render::Context::destroy(context); }
};

// Owns a renderer made with the recording callbacks. The member c is the context behind ref and is
// borrowed, so it is gone once ref is destroyed; ref must be declared first because c is
// initialised from it.
struct Renderer {
    TNRenderOGLRef ref;
    RecordingContext *c;
    explicit Renderer(uint32_t flags = 0)
        : ref(TNRenderOGLNew(&OglTest::kRecordingCallbacks, nullptr, flags)), c(RecordingContext::of(ref))
    {
    }
    ~Renderer() { TNRenderOGLDestroy(ref); }
};

// An 8 x 8 image the test owns a reference to.
Render::Image *small_image()
{
    // Static storage keeps the pixels valid for as long as an image may refer to them. A row is 8
    // pixels of 4 bytes, hence 32.
    static uint32_t pixels[64];
    const uint32_t row_bytes = 32;
    return Render::Image::new_image(nullptr, 1, 8, 8, 1, pixels, &row_bytes, nullptr, nullptr);
}

// Puts a record straight into the image cache, as if key had been drawn in the update with this
// seed. Seed 0 means no update holds it back, so the first collect after its release may destroy
// it. The cache keeps the record; the returned pointer is only for inspection.
OGL::Image *cache_record(RecordingContext *c, void *key, uint32_t seed)
{
    OGL::Image *record = c->new_image();
    record->texture = static_cast<Render::Texture *>(key);
    record->seed = seed;
    x_hash_table_set(c->_image_cache, key, record, false);
    return record;
}

// Walks the queue without a lock, so call it only while no other thread can be releasing images.
size_t queued(OGL::ImageQueueNode *queue)
{
    size_t n = 0;
    for (; queue; queue = queue->next)
        ++n;
    return n;
}

} // namespace

// Without root layers there is nothing to draw, with or without a region, so the back end must
// never see begin_frame. The frame still counts, the seed is still marked as collected and the
// context must let go of the update.
TEST(OglContext, EmptyUpdateDrawsNothingButCollectsAndCountsAFrame)
{
    Renderer r;
    for (bool with_region : {false, true}) {
        Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
        if (with_region)
            u->set_rect(kBounds);   // a region but no root layers
        r.c->calls.clear();
        // The counter is not tied to this renderer, so only the difference across the call is
        // checked.
        const int32_t frames = TNGetFrameCounter();
        TNRenderOGLRender(r.ref, ref_of(u));
        EXPECT_EQ(TNGetFrameCounter(), frames + 1);
        EXPECT_EQ(r.c->count("begin_frame"), 0);
        EXPECT_EQ(r.c->count("get_parameter 0"), 1);     // the pending error, after the collect
        EXPECT_EQ(r.c->_collected_seed, u->seed());
        EXPECT_EQ(r.c->_update, nullptr);
        Render::Update::finish(u);
    }
}

TEST(OglContext, FrameWithRootsSetsUpAndEndsTheDrawingState)
{
    RootContext root;
    Renderer r;
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    u->add_context(root.context);
    u->set_rect(kBounds);
    r.c->calls.clear();
    TNRenderOGLRender(r.ref, ref_of(u));
    // The frame's own calls around the layer's drawing: the border's primitives come between the
    // set-up and the end of the frame.
    std::vector<std::string> frame_calls;
    // The number of primitives depends on how the border is drawn, so draws are counted apart and
    // only the remaining calls are compared exactly.
    size_t draws = 0;
    for (const std::string &call : r.c->calls) {
        if (call == "draw_primitives")
            ++draws;
        else
            frame_calls.push_back(call);
    }
    const std::vector<std::string> expected = {"get_parameter 0", "get_parameter 3", "begin_frame",
                                               "get_parameter 4", "end_frame", "get_parameter 0"};
    EXPECT_EQ(frame_calls, expected);
    EXPECT_GT(draws, 0u);
    const auto first_draw = std::find(r.c->calls.begin(), r.c->calls.end(), "draw_primitives");
    // Indices 0 to 3 are the four set-up calls, ending with the read of parameter 4, so the first
    // draw may come at index 4 at the earliest.
    EXPECT_GT(first_draw - r.c->calls.begin(), 3);   // after begin_frame and its parameter read
    // These pointers serve one frame only; left set, they would refer to state that ended with it.
    EXPECT_EQ(r.c->_state, nullptr);
    EXPECT_EQ(r.c->_vertices, nullptr);
    EXPECT_EQ(r.c->_arena, nullptr);
    EXPECT_EQ(r.c->_texture_units, 3u);
    Render::Update::finish(u);
}

TEST(OglContext, RenderingErrorIsPrinted)
{
    Renderer r;
    // Parameter 0 is the pending error. It is read even for an update that draws nothing, and it
    // is printed in hexadecimal without a prefix.
    r.c->parameters[0] = 0x8876;
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    RenderTest::StderrCapture capture;
    TNRenderOGLRender(r.ref, ref_of(u));
    EXPECT_NE(capture.text().find("Tarnel: rendering error 8876\n"), std::string::npos);
    Render::Update::finish(u);
}

// A collect remembers the seed of its update and does nothing when given that seed again. The
// second record therefore waits in the queue, although its own seed of 0 would let it go, until an
// update with a new seed is collected.
TEST(OglContext, CollectWithTheSameUpdateWorksOnce)
{
    int destroyed = 0; // outlives the renderer, whose end destroys the records that count here
    Renderer r;
    r.c->destroyed_records = &destroyed;
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    Render::Image *image = small_image();
    cache_record(r.c, image, 0);
    Render::Object::unref(image);                 // the observer queues the record
    EXPECT_EQ(queued(r.c->_released), 1u);
    TNRenderOGLCollect(r.ref, ref_of(u));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(r.c->deleted_textures, 1);

    image = small_image();
    cache_record(r.c, image, 0);
    Render::Object::unref(image);
    TNRenderOGLCollect(r.ref, ref_of(u));         // the same update again: nothing done
    EXPECT_EQ(destroyed, 1);
    Render::Update *next = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    TNRenderOGLCollect(r.ref, ref_of(next));
    EXPECT_EQ(destroyed, 2);
    Render::Update::finish(next);
    Render::Update::finish(u);
}

// A released record may be destroyed only once the collecting update's reference seed has reached
// the record's seed. Say u has seed 5 and a lower reference seed: the record, marked 5, survives
// the collect with u, survives another update with the same reference seed, and goes when later
// brings the reference seed 5.
TEST(OglContext, RecordInUseStaysQueuedUntilAHigherReferenceSeed)
{
    int destroyed = 0; // outlives the renderer, whose end destroys the records that count here
    Renderer r;
    r.c->destroyed_records = &destroyed;
    Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    Render::Image *image = small_image();
    cache_record(r.c, image, u->seed());           // drawn in this update
    Render::Object::unref(image);
    TNRenderOGLCollect(r.ref, ref_of(u));
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(queued(r.c->_released), 1u);

    // This update has a new seed, so the collect is not skipped as a repeat; the record stays
    // because of the reference seed alone.
    Render::Update *same_reference = Render::Update::begin(nullptr, 0, 0, nullptr, u->reference_seed(), &kBounds);
    TNRenderOGLCollect(r.ref, ref_of(same_reference));
    EXPECT_EQ(destroyed, 0);
    Render::Update *later = Render::Update::begin(nullptr, 0, 0, nullptr, u->seed(), &kBounds);
    TNRenderOGLCollect(r.ref, ref_of(later));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(queued(r.c->_released), 0u);
    for (Render::Update *each : {later, same_reference, u})
        Render::Update::finish(each);
}

// The record is keyed by the block, which outlives the image, so the image's end puts it on the
// stale queue instead of the released one. Collecting resets its seed from 5 to 0 and invalidates
// it, but leaves it in the cache for the block's next use.
TEST(OglContext, StaleRecordOfASharedImageIsRetiredNotDestroyed)
{
    int destroyed = 0; // outlives the renderer, whose end destroys the records that count here
    Renderer r;
    r.c->destroyed_records = &destroyed;
    auto *block = new RenderTest::TestObject(Render::kTypeShmem);
    block->init_flags(0x8);
    Render::Image *image = small_image();
    image->set_source(block);
    OGL::Image *record = cache_record(r.c, block, 5);
    Render::Object::unref(image);                  // the block's record goes stale
    EXPECT_EQ(queued(r.c->_stale), 1u);
    TNRenderOGLCollect(r.ref, nullptr);
    EXPECT_EQ(record->seed, 0u);
    EXPECT_EQ(r.c->invalidated, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(x_hash_table_lookup(r.c->_image_cache, block), record);
    Render::Object::unref(block);
}

// Images may be released on any thread while the renderer collects on another. All records enter
// the cache before the threads start, and each thread releases its own half, so only the observers
// and the collects run against each other.
TEST(OglContext, ObserversRunOnTheThreadThatFinalizes)
{
    int destroyed = 0; // outlives the renderer, whose end destroys the records that count here
    Renderer r;
    r.c->destroyed_records = &destroyed;
    std::vector<Render::Image *> images;
    for (int i = 0; i < 64; ++i) {
        images.push_back(small_image());
        cache_record(r.c, images.back(), 0);
    }
    std::thread a([&] {
        for (int i = 0; i < 32; ++i)
            Render::Object::unref(images[size_t(i)]);
    });
    std::thread b([&] {
        for (int i = 32; i < 64; ++i)
            Render::Object::unref(images[size_t(i)]);
    });
    for (int round = 0; round < 8; ++round)
        TNRenderOGLCollect(r.ref, nullptr);        // concurrently with the observers
    a.join();
    b.join();
    // Picks up whatever was queued after the last concurrent round. Exactly 64 destructions show
    // that no record was lost or destroyed twice.
    TNRenderOGLCollect(r.ref, nullptr);
    EXPECT_EQ(destroyed, 64);
    EXPECT_EQ(r.c->_image_cache->count, 0);
}

// The effective flags are the renderer's own or-ed with the global word as it was when they were
// last combined: 0x8 | 0x40 = 0x48 at creation, then 0x1 | 0x80 = 0x81 after the set call.
TEST(OglRendererInterface, FeatureFlagsWithTheGlobalWord)
{
    TNRenderSetGlobalFeatureFlags(0x40);
    Renderer r(0x8);
    EXPECT_EQ(TNRenderOGLGetFeatureFlags(r.ref), 0x48u);
    TNRenderSetGlobalFeatureFlags(0x80);
    EXPECT_EQ(TNRenderOGLGetFeatureFlags(r.ref), 0x48u);   // until the next change or frame
    TNRenderOGLSetFeatureFlags(r.ref, 0x1);
    EXPECT_EQ(TNRenderOGLGetFeatureFlags(r.ref), 0x81u);
    // The word is shared by the whole process, so it is cleared for the tests that follow.
    TNRenderSetGlobalFeatureFlags(0);
}

// Bit 0x200 forces lookup tables, and changing it makes the context read parameter 11 again. Going
// from 0x200 to 0x201 changes only another bit, so the count stays at 1.
TEST(OglRendererInterface, OnlyAForceLookupChangeRefreshesColourMatching)
{
    Renderer r;
    ASSERT_NE(r.c->color_program_cache(), nullptr);
    r.c->calls.clear();
    TNRenderOGLSetFeatureFlags(r.ref, 0x1 | 0x8 | 0x10);
    EXPECT_EQ(r.c->count("get_parameter 11"), 0);
    TNRenderOGLSetFeatureFlags(r.ref, 0x200);
    EXPECT_EQ(r.c->count("get_parameter 11"), 1);
    EXPECT_EQ(r.c->_color_programs->force_lookup_tables, 1);
    TNRenderOGLSetFeatureFlags(r.ref, 0x201);
    EXPECT_EQ(r.c->count("get_parameter 11"), 1);
    TNRenderOGLSetFeatureFlags(r.ref, 0);
    EXPECT_EQ(r.c->_color_programs->force_lookup_tables, 0);
}

// Only a different pointer announces a device change: the first set counts 1, repeating it adds
// nothing, and the second address makes 2.
TEST(OglRendererInterface, SameDeviceDoesNotChangeTheDevice)
{
    Renderer r;
    int device_a = 0, device_b = 0;
    TNRenderOGLSetGLContext(r.ref, &device_a);
    TNRenderOGLSetGLContext(r.ref, &device_a);
    EXPECT_EQ(r.c->count("will_change_device"), 1);
    EXPECT_EQ(TNRenderOGLGetGLContext(r.ref), &device_a);
    TNRenderOGLSetGLContext(r.ref, &device_b);
    EXPECT_EQ(r.c->count("will_change_device"), 2);
}

TEST(OglRendererInterface, ColourSpaceChangeFlushesOrDropsThePrograms)
{
    Renderer r;
    ColorProgramCache *cache = r.c->color_program_cache();
    ASSERT_NE(cache, nullptr);
    DRColorSpaceRef gray = get_standard_color_space(kStandardGenericGray);
    // Puts a program into the cache, so that a flush can be told from a cache that was empty all
    // along.
    ASSERT_NE(lookup_color_program(cache, gray, false, false), nullptr);
    TNRenderOGLSetColorSpace(r.ref, r.c->_color_space);        // identical: nothing
    EXPECT_NE(cache->programs, nullptr);
    TNRenderOGLSetColorSpace(r.ref, get_standard_color_space(kStandardGenericRGB));
    EXPECT_EQ(r.c->_color_programs, cache);
    EXPECT_EQ(cache->programs, nullptr);
    EXPECT_EQ(DRColorTransformGetColorSpace(cache->destination), get_standard_color_space(kStandardGenericRGB));
    DRColorSpaceRef pattern = DRColorSpaceCreatePattern(nullptr);
    // The cache pointer must not be used after this call, since the context has dropped the cache.
    TNRenderOGLSetColorSpace(r.ref, pattern);                  // no transform: the cache goes
    EXPECT_EQ(r.c->_color_programs, nullptr);
    DRColorSpaceRelease(pattern);
}

TEST(OglRendererInterface, FailingBackEndGivesNull)
{
    // Only the first callback is filled in and the rest are null, so creation must stop at the
    // null result. The 0x200 passed below must not be applied to a renderer that does not exist.
    static const TNRenderCallbacks failing = {[](void *, void *) -> TNRenderOGLRef { return nullptr; }};
    EXPECT_EQ(TNRenderOGLNew(&failing, nullptr, 0x200), nullptr);
    EXPECT_EQ(TNRenderOGLNew(&kTNRenderDX9Callbacks, nullptr, 0), nullptr);
}

// Dense regions become their bounds; a region covering at most half of them is kept.
TEST(OglRendererInterface, PrepareUpdateShape)
{
    struct Case {
        const char *name;
        std::vector<IntRect> rects;
        uint32_t flags;
        bool simplified;
    };
    // Each pair of rectangles has bounds of 100 x 10 = 1000. Two of 20 x 10 cover 400, two of 25 x
    // 10 cover 500 and two of 30 x 10 cover 600; only more than half is simplified, unless flag
    // 0x10 is set.
    const Case cases[] = {
        {"40 % kept", {{0, 0, 20, 10}, {80, 0, 20, 10}}, 0, false},
        {"exactly half kept", {{0, 0, 25, 10}, {75, 0, 25, 10}}, 0, false},
        {"60 % simplified", {{0, 0, 30, 10}, {70, 0, 30, 10}}, 0, true},
        {"flag 0x10 simplifies 40 %", {{0, 0, 20, 10}, {80, 0, 20, 10}}, 0x10, true},
        {"one rectangle untouched", {{5, 5, 10, 10}}, 0x10, false},
        {"empty untouched", {}, 0x10, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Renderer r(k.flags);
        Render::Update *u = Render::Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
        // The union replaces the shape through the pointer, so it must start from a reference the
        // test owns.
        Shape *shape = shape_retain(shape_empty());
        for (const IntRect &rect : k.rects)
            shape_union_rect_into(&shape, rect);
        u->set_shape(shape);
        TNRenderOGLPrepareUpdateShape(r.ref, ref_of(u));
        if (k.simplified) {
            EXPECT_TRUE(shape_is_rect(u->update_shape(), shape_get_bounds(shape)));
        } else {
            // Compares pointers, not contents: a region that is kept must be the very same shape
            // object.
            EXPECT_EQ(u->update_shape(), shape);
        }
        shape_release(shape);
        Render::Update::finish(u);
    }
}
