// Image records: filter choice of bind_texture, record reuse and seeds, lifetime through finalisation
// and collect, colour programs, the renderer's sub-image cache and the lanczos prescale of contents.

#include "sw-test-support.h"
#include "geometry/color.h"
#include "ogl/contents-texture.h"
#include "ogl/layer-content.h"
#include "ogl/software/sampler.h"
#include "render/images/image.h"
#include "render/context/notification.h"
#include "render/images/subimage-cache.h"
#include "render/update/update.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using SWTest::Canvas;

namespace {

// The frame bounds passed to Update::begin throughout these tests. They match the 8 x 8 clip of
// BindingFrame.
const DRRect kImageCacheTestBounds = {{0, 0}, {8, 8}};

// A 4 x 4 image of format 1 over its own pixels, with an optional colour space.
struct TestImage {
    // The image is created over this storage, so the vector must not be resized and must outlive
    // the image. The destructor body drops the image before the vector goes.
    std::vector<uint32_t> pixels;
    Render::Image *image;

    explicit TestImage(uint32_t side = 4, DRColorSpaceRef space = nullptr, uint32_t format = 1)
        : pixels(side * side, 0xff336699)
    {
        // Four bytes to a pixel without padding, so 16 bytes a row for the default side of 4. A
        // format with another pixel size needs its own row length.
        const uint32_t row_bytes = side * 4;
        image = Render::Image::new_image(space, format, side, side, 1, pixels.data(), &row_bytes, nullptr, nullptr);
    }
    ~TestImage() { drop(); }
    // Lets a test finalise the image early. Clearing the pointer makes a second call harmless, so
    // the destructor does not release the image twice.
    void drop()
    {
        if (image != nullptr)
            Render::Object::unref(image);
        image = nullptr;
    }
};

// An update for the renderer to bind under; reference 0 is the seed before its own.
struct FrameUpdate {
    Render::Update *update;
    Context *c;
    // Makes the update current on the context for the lifetime of this object, so the scope of a
    // FrameUpdate is the scope of the frame. Code after the closing brace runs outside any frame.
    FrameUpdate(Context *context, uint32_t reference_seed = 0, double time = 1) : c(context)
    {
        update = Render::Update::begin(nullptr, 0, time, nullptr, reference_seed, &kImageCacheTestBounds);
        c->_update = update;
    }
    ~FrameUpdate()
    {
        // The context lets go of the update before it is finished, so it is not left pointing at
        // one that has ended.
        c->_update = nullptr;
        Render::Update::finish(update);
    }
};

// A recording back end whose bind_image finds or makes the record through the image cache, as the
// back ends do, and counts destroyed records.
class BindingContext : public OglTest::RecordingContext {
public:
    int destroyed = 0;
    BindingContext() { destroyed_records = &destroyed; }
    // The counter is a member of this class and is gone before the base destructor runs. Unhooking
    // it here keeps records destroyed during that teardown from counting into dead memory.
    ~BindingContext() override { destroyed_records = nullptr; }
    Image *bind_image(uint32_t, Render::Texture *texture, uint32_t, uint32_t min_filter, uint32_t mag_filter, float,
                      float texcoords[4]) override
    {
        // With true the record is made if the cache has none. A null record is passed back with
        // the texture coordinates untouched.
        Image *record = image_record(texture, true);
        if (record != nullptr) {
            // The filters arriving here are those bind_texture chose, not necessarily those the
            // caller asked for, and they are stored on a record that may be reused.
            record->min_filter = uint16_t(min_filter);
            record->mag_filter = uint16_t(mag_filter);
            // Reports the whole texture, corners 0 to 1. Any mapping into a sub-rect therefore
            // happens in bind_texture after this call.
            texcoords[0] = texcoords[1] = 0;
            texcoords[2] = texcoords[3] = 1;
        }
        return record;
    }
};

// The order of the members matters, as the frame setup is built from the context and the clip.
// Tests declare their images after this object, so the images are finalised while the context
// still exists.
struct BindingFrame {
    std::unique_ptr<BindingContext> c = std::make_unique<BindingContext>();
    Shape *clip = shape_new_rect({0, 0, 8, 8});
    std::unique_ptr<OglTest::FrameSetup> frame = std::make_unique<OglTest::FrameSetup>(c.get(), clip);
    ~BindingFrame()
    {
        // The frame goes before the context it was set up on, and the clip, which the frame was
        // given, is released last.
        frame.reset();
        c.reset();
        shape_release(clip);
    }
};

} // namespace

// Shows that the draw flags decide whether the requested filters count. Blend, opaque and flip say
// nothing about scale or position, so the third case still binds as nearest, while a single
// scaled, off-grid or sub-rect bit is enough to keep the request.
TEST(OglImageCache, FilterChoiceOfPlainTextures)
{
    struct Case {
        uint32_t draw_flags, min_filter, mag_filter;
        uint16_t bound_min, bound_mag;
    } cases[] = {
        // Pixel-aligned, unscaled, whole texture: exact texel copies whatever the layer asks.
        {0, kFilterCodeTrilinear, kFilterCodeLinear, kFilterCodeNearest, kFilterCodeNearest},
        {0, kFilterCodeLanczos, kFilterCodeLanczos, kFilterCodeNearest, kFilterCodeNearest},
        {kDrawBlend | kDrawOpaque | kDrawFlip, kFilterCodeLinear, kFilterCodeLinear, kFilterCodeNearest,
         kFilterCodeNearest},
        // Anything else keeps the filters, lanczos minification as trilinear.
        {kDrawMinifiedX | kDrawMinifiedY, kFilterCodeLanczos, kFilterCodeLinear, kFilterCodeTrilinear,
         kFilterCodeLinear},
        {kDrawMagnifiedY, kFilterCodeLanczos, kFilterCodeNearest, kFilterCodeTrilinear, kFilterCodeNearest},
        {kDrawOffGridX, kFilterCodeLinear, kFilterCodeLinear, kFilterCodeLinear, kFilterCodeLinear},
        {kDrawSubRect, kFilterCodeNearest, kFilterCodeLinear, kFilterCodeNearest, kFilterCodeLinear},
        {kDrawOffGridY, kFilterCodeTrilinear, kFilterCodeLinear, kFilterCodeTrilinear, kFilterCodeLinear},
    };
    Canvas canvas(4, 4);
    TestImage x;
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "draw flags 0x" << std::hex << k.draw_flags);
        float tc[4];
        // The same image is bound for every case, so the filters must be set anew on each bind and
        // not just when a record is first made.
        Image *record = canvas.c->bind_texture(0, x.image, k.draw_flags | kDrawNotTiled, k.min_filter, k.mag_filter,
                                               0, nullptr, tc);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->min_filter, k.bound_min);
        EXPECT_EQ(record->mag_filter, k.bound_mag);
        canvas.c->unbind_texture(record, 0);
    }
}

TEST(OglImageCache, BindingTwiceReusesTheRecordStampedWithTheSeed)
{
    BindingFrame f;
    TestImage x;
    FrameUpdate u(f.c.get());
    float tc[4];
    Image *first = f.c->bind_texture(1, x.image, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.c->bind_texture(1, x.image, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), first);
    // The stamp is the seed of the current update. collect later compares it with a frame's
    // reference to tell whether the record may still be in use.
    EXPECT_EQ(first->seed, u.update->seed());
    EXPECT_EQ(first->texture, x.image);
    EXPECT_EQ(f.c->image_record(x.image, false), first);
    // The first index is the texture unit, 1 in the binds above, and the second the axis. A scale
    // of 1 means the coordinates already run from 0 to 1.
    EXPECT_EQ(f.c->_state->texcoord_scale[1][0], 1);
    EXPECT_EQ(f.c->_state->texcoord_scale[1][1], 1);

    // With the sub-rect bit the corners are mapped into the geometry's sub-rect.
    ContentsGeometry geo = {};
    const float sub[4] = {0.5f, 0, 1, 0.25f};
    std::copy(sub, sub + 4, geo.sub_rect);
    // Corner 0 maps to the start of the sub-rect and corner 1 to its end: x becomes 0.5 and 1, y
    // becomes 0 and 0.25. The geometry is passed along with the flag, since it holds the
    // rectangle.
    f.c->bind_texture(0, x.image, kDrawSubRect, kFilterCodeLinear, kFilterCodeLinear, 0, &geo, tc);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tc[i], sub[i]) << i;
    // The one record is now bound on units 0 and 1, and each unit is released on its own.
    f.c->unbind_texture(first, 0);
    f.c->unbind_texture(first, 1);
}

// Follows a record from its last use to its deletion. Finalising the image merely queues the
// record; collect destroys it once the frame's reference shows that no pending frame can still
// draw it.
TEST(OglImageCache, AFinalisedTextureIsDeletedOnceNoPendingFrameUsesIt)
{
    BindingFrame f;
    TestImage x;
    uint32_t bound_seed;
    {
        FrameUpdate u(f.c.get());
        float tc[4];
        Image *record = f.c->bind_texture(0, x.image, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc);
        ASSERT_NE(record, nullptr);
        // Saved here because the record must not be relied on once the image is dropped.
        bound_seed = record->seed;
        f.c->unbind_texture(record, 0);
    }
    x.drop();   // notification 3: the record leaves the cache and is queued
    EXPECT_EQ(f.c->_released != nullptr, true);
    EXPECT_EQ(f.c->destroyed, 0);

    {
        // A frame whose reference is older than the record's last use may still draw it.
        Render::Update *older = Render::Update::begin(nullptr, 0, 2, nullptr, bound_seed - 1, &kImageCacheTestBounds);
        f.c->collect(older);
        Render::Update::finish(older);
    }
    EXPECT_EQ(f.c->destroyed, 0);
    EXPECT_EQ(f.c->deleted_textures, 0);
    {
        // A reference of 0 means the seed before the update's own, which is not older than the
        // record's last use, so this collect may delete it.
        Render::Update *later = Render::Update::begin(nullptr, 0, 3, nullptr, 0, &kImageCacheTestBounds);
        f.c->collect(later);
        Render::Update::finish(later);
    }
    EXPECT_EQ(f.c->destroyed, 1);
    // The device texture goes together with the record, not earlier when the image was finalised.
    EXPECT_EQ(f.c->deleted_textures, 1);
}

TEST(OglImageCache, AnInvalidatedTextureLeavesTheCacheAtOnce)
{
    BindingFrame f;
    TestImage x;
    Image *record = f.c->image_record(x.image, true);
    ASSERT_NE(record, nullptr);
    Render::post_notification(5, x.image, nullptr, false);     // the object's contents are void
    EXPECT_EQ(f.c->image_record(x.image, false), nullptr);
    // Comparing addresses works because the old record is merely queued until collect runs, so its
    // memory cannot have been reused for the new one.
    EXPECT_NE(f.c->image_record(x.image, true), record);        // a new record when bound again
    Render::Update *later = Render::Update::begin(nullptr, 0, 3, nullptr, 0, &kImageCacheTestBounds);
    f.c->collect(later);
    Render::Update::finish(later);
    // One record, the retired one, is destroyed. Its replacement is in the cache and its image is
    // still alive.
    EXPECT_EQ(f.c->destroyed, 1);
}

TEST(OglImageCache, ColourProgramsFollowTheFeatureFlag)
{
    DRColorSpaceRef foreign = get_standard_color_space(kStandardGenericRGB);
    ASSERT_NE(foreign, nullptr);
    // Used just to learn whether a conversion exists. The probe canvas ends with its scope, so
    // afterwards the pointer is compared with null and not followed.
    const ColorProgram *program = nullptr;
    {
        Canvas probe(4, 4);
        program = probe.c->color_program_for(foreign, true, false);
    }
    if (program == nullptr)
        GTEST_SKIP() << "no conversion between these spaces here";
    struct Case {
        uint32_t feature_flags;
        bool attached;
    } cases[] = {{0, true}, {kFeatureNoColorMatching, false}};
    for (const Case &k : cases) {
        Canvas canvas(4, 4, 0x1 | k.feature_flags);
        // The flag is set in the effective flags as well as at creation, so that the bind sees it
        // in either place.
        canvas.c->_effective_flags |= k.feature_flags;
        TestImage x(4, foreign);
        ASSERT_NE(x.image, nullptr);
        ASSERT_NE(x.image->color_space(), nullptr);
        float tc[4];
        Image *record = canvas.c->bind_texture(0, x.image, kDrawNotTiled, kFilterCodeLinear, kFilterCodeLinear, 0,
                                               nullptr, tc);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(canvas.c->_state->color_transform[0] != nullptr, k.attached) << k.feature_flags;
        canvas.c->unbind_texture(record, 0);
        // Unbinding must clear the unit's colour transform, or the next texture drawn on that unit
        // would be converted too.
        EXPECT_EQ(canvas.c->_state->color_transform[0], nullptr);
    }
}

TEST(OglImageCache, AnUnbindableTextureGivesNoRecord)
{
    Canvas canvas(4, 4);
    // Half floats have no sampler in software: the draw is skipped.
    std::vector<uint16_t> halves(4 * 4 * 4);
    // Four channels of two bytes make 8 bytes a pixel and 32 a row, matching the 4 * 4 * 4 half
    // floats above.
    const uint32_t row_bytes = 4 * 8;
    Render::Image *half_floats =
        Render::Image::new_image(nullptr, 10, 4, 4, 1, halves.data(), &row_bytes, nullptr, nullptr);
    ASSERT_NE(half_floats, nullptr);
    TestImage plain;
    float tc[4];
    EXPECT_EQ(canvas.c->bind_texture(0, half_floats, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), nullptr);
    // The plain image itself can be bound, so this null comes from the unit number. The next line
    // checks that a missing texture gives null too.
    EXPECT_EQ(canvas.c->bind_texture(3, plain.image, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), nullptr);
    EXPECT_EQ(canvas.c->bind_texture(0, nullptr, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), nullptr);
    Render::Object::unref(half_floats);
}

// A cached copy keeps its identity when it is redrawn at another size, so its record can go stale.
// The sizes go 2, 2.5, 2 so that the pixels already there do not fit the next request.
TEST(OglImageCache, SubimagesDroppedOutsideAFrameInvalidateTheirRecords)
{
    BindingFrame f;
    TestImage x;
    Render::SubimageCache *cache = f.c->subimage_cache();
    EXPECT_EQ(f.c->subimage_cache(), cache);
    Render::Image *copy;
    {
        FrameUpdate u(f.c.get());
        copy = cache->lookup(x.image, 0, 0, 2, 2, u.update);
        ASSERT_NE(copy, nullptr);
        float tc[4];
        ASSERT_NE(f.c->bind_texture(0, copy, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), nullptr);
        // Redrawn inside the frame that used it: the record stays valid.
        ASSERT_EQ(cache->lookup(x.image, 0, 0, 2.5f, 2.5f, u.update), copy);
        EXPECT_EQ(f.c->invalidated, 0);
    }
    // Redrawn outside any frame: its device texture is out of date.
    ASSERT_EQ(cache->lookup(x.image, 0, 0, 2, 2, nullptr), copy);
    EXPECT_EQ(f.c->invalidated, 1);
}

// Checks that prescale_contents swaps in a smaller copy and rewrites the geometry to match, so
// that drawing the copy covers the same area as before. Unscaled contents come back as the
// original texture.
TEST(OglImageCache, MinifiedContentsAreDrawnFromAResampledCopy)
{
    Canvas canvas(8, 8);
    TestImage x;
    struct Case {
        const char *what;
        float scale;
        float sub_rect[4];      // x1 0: none
        bool copied;
        float copied_sub_rect[4];
    } cases[] = {
        {"half size", 0.5f, {0, 0, 0, 0}, true, {0, 0, 0.5f, 0.5f}},
        {"half size, right half", 0.5f, {0.5f, 0, 1, 1}, true, {0.25f, 0, 0.5f, 0.5f}},
        {"unscaled", 1, {0, 0, 0, 0}, false, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ContentsGeometry geo = {};
        geo.min_scale = -1;
        // The size of the part being drawn, in texels: 4 without a sub-rect, and 4 * (1 - 0.5) = 2
        // for the right half.
        geo.source_size[0] = 4 * (k.sub_rect[2] > 0 ? k.sub_rect[2] - k.sub_rect[0] : 1);
        geo.source_size[1] = 4;
        geo.transform = TNTransform3DMakeScale(k.scale, k.scale, 1);
        const float rect[4] = {0, 0, geo.source_size[0], geo.source_size[1]};
        // The flags are worked out from the transform and rectangle, so the half scale is what
        // marks the contents as minified here. The sub-rect bit is added separately below.
        geo.draw_flags = pixel_alignment(geo.transform, rect, false);
        if (k.sub_rect[2] > 0) {
            std::copy(k.sub_rect, k.sub_rect + 4, geo.sub_rect);
            geo.draw_flags |= kDrawSubRect;
        }
        Render::Texture *drawn = prescale_contents(canvas.c, x.image, &geo);
        if (!k.copied) {
            EXPECT_EQ(drawn, x.image);
            continue;
        }
        ASSERT_NE(drawn, x.image);
        EXPECT_EQ(drawn, canvas.c->subimage_cache()->lookup(x.image, 0, 0, 2, 2, nullptr));
        // The scale of 0.5 has moved into the copy's pixels, so the transform is left at 1 and the
        // source size is halved: 2 for the whole image, 1 for its right half.
        EXPECT_FLOAT_EQ(geo.transform.m11, 1);
        EXPECT_FLOAT_EQ(geo.transform.m22, 1);
        EXPECT_FLOAT_EQ(geo.source_size[0], 2 * (k.sub_rect[2] > 0 ? k.sub_rect[2] - k.sub_rect[0] : 1));
        // Set even when no sub-rect was asked for. The 2 x 2 result fills a corner of a 4 x 4
        // copy, so the whole image ends at 0.5 and the right half runs from 0.25 to 0.5 in x.
        EXPECT_TRUE(geo.draw_flags & kDrawSubRect);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(geo.sub_rect[i], k.copied_sub_rect[i]) << i;
        float tc[4];
        // Binds with the rewritten flags and geometry. The ones from before the prescale would
        // address the wrong part of the copy.
        Image *record = canvas.c->bind_texture(0, drawn, geo.draw_flags | kDrawNotTiled, kFilterCodeLanczos,
                                               kFilterCodeLinear, 0, &geo, tc);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->texture, drawn);
        canvas.c->unbind_texture(record, 0);
    }
}

namespace {

// Stands for a shared-memory block holding an image: object flag 0x8.
class SharedBlock : public Render::Texture, public X::Allocator {
public:
    // The flag is set at construction, so it is in place before an image takes the block as its
    // source.
    SharedBlock() : Texture(4, 4, nullptr) { init_flags(0x8); }
    uint32_t type() const override { return Render::kTypeSurface; }
};

} // namespace

TEST(OglImageCache, ImagesOfOneSharedBlockShareARecord)
{
    BindingFrame f;
    auto *block = new SharedBlock;
    TestImage a, b, alone;
    a.image->set_source(block);
    b.image->set_source(block);
    Image *record = f.c->image_record(a.image, true);
    ASSERT_NE(record, nullptr);
    // The record is kept under the block and not under the image that asked for it. That is how b
    // finds it without creating one, while an image without a source gets its own.
    EXPECT_EQ(record->texture, block);
    EXPECT_EQ(f.c->image_record(b.image, false), record);
    EXPECT_NE(f.c->image_record(alone.image, true), record);
    {
        FrameUpdate u(f.c.get());
        float tc[4];
        ASSERT_EQ(f.c->bind_texture(0, a.image, 0, kFilterCodeLinear, kFilterCodeLinear, 0, nullptr, tc), record);
        f.c->unbind_texture(record, 0);
        // Makes sure the record carries a stamp, so that the 0 after the collect below shows a
        // real reset.
        EXPECT_NE(record->seed, 0u);
    }
    // Finalising one image of the block retires the record's content; the record stays for the others.
    a.drop();
    Render::Update *later = Render::Update::begin(nullptr, 0, 3, nullptr, 0, &kImageCacheTestBounds);
    f.c->collect(later);
    Render::Update::finish(later);
    // The record object survives with its seed back at 0, and nothing is destroyed because b still
    // uses the same block.
    EXPECT_EQ(record->seed, 0u);
    EXPECT_EQ(f.c->image_record(b.image, false), record);
    EXPECT_EQ(f.c->destroyed, 0);
    Render::Object::unref(block);
}
