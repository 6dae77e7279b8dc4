/*
 * Exercises the size, aperture, seed and level arithmetic of Texture and TiledTexture through two
 * small concrete subclasses. Plain textures are given flags, an aspect ratio and an aperture, and
 * then asked for their display size or insets. Tiled textures are asked for the scale and size of
 * each level, including levels outside the range. Objects are made with one reference, which the
 * test drops at its end.
 */
#include "render/model/interpolator.h"
#include "render/images/texture.h"
#include "render/images/tiled-texture.h"

#include <gtest/gtest.h>

using namespace TN::Render;

namespace {

class TestTexture : public Texture, public X::Allocator {
public:
    TestTexture(uint32_t width, uint32_t height) : Texture(width, height, nullptr) {}
    uint32_t type() const override { return kTypeSurface; }
    using Object::init_flags;
};

class TestTiledTexture : public TiledTexture, public X::Allocator {
public:
    TestTiledTexture(uint32_t width, uint32_t height, uint32_t levels, int32_t first)
        : TiledTexture(width, height, nullptr, 256, 256, levels, first)
    {
    }
    uint32_t type() const override { return kTypeSurface; }
    // Level arithmetic needs no pixels, so this stub has no tiles to give.
    Texture *tile(uint32_t, uint32_t, uint32_t, float *, float *) override { return nullptr; }
};

struct DisplayCase {
    uint32_t width, height;
    uint16_t flags;
    float ratio;
    TN::IntRect aperture;   // width 0: none set
    float display_width, display_height;
};

// The aperture crops first and the ratio then scales only the width: with both flags, 704 x 470 at
// ratio 0.5 gives 352 x 470. A negative ratio gives width 0, and an aperture without its flag
// changes nothing.
TEST(RenderTexture, DisplaySize)
{
    const DisplayCase cases[] = {
        {720, 480, 0, 0.9f, {0, 0, 0, 0}, 720, 480},
        {720, 480, Texture::kTextureUseAspectRatio, 0.9f, {0, 0, 0, 0}, 648, 480},
        {720, 480, Texture::kTextureUseCleanAperture, 1, {8, 0, 704, 480}, 704, 480},
        {720, 480, Texture::kTextureUseCleanAperture, 1, {0, 0, 0, 0}, 720, 480},
        {720, 480, 0, 1, {8, 0, 704, 480}, 720, 480},
        {720, 480, Texture::kTextureUseCleanAperture | Texture::kTextureUseAspectRatio, 0.5f, {8, 4, 704, 470}, 352,
         470},
        {100, 50, Texture::kTextureUseAspectRatio, -2, {0, 0, 0, 0}, 0, 50},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " flags " << c.flags << " ratio " << c.ratio);
        auto *texture = new TestTexture(c.width, c.height);
        texture->init_flags(c.flags);
        texture->set_pixel_aspect_ratio(c.ratio);
        // Skipping the call for width 0 covers a texture whose aperture flag is set but which
        // never received an aperture; it shows its full size.
        if (c.aperture.width)
            texture->set_clean_aperture(c.aperture);
        const DRSize size = texture->display_size();
        EXPECT_EQ(size.width, c.display_width);
        EXPECT_EQ(size.height, c.display_height);
        Object::unref(texture);
    }
}

TEST(RenderTexture, CleanApertureInsetsAreClampedNotWrapped)
{
    auto *texture = new TestTexture(1000, 100);
    texture->init_flags(Texture::kTextureUseCleanAperture);
    texture->set_clean_aperture(TN::IntRect{8, 2, 980, 90});
    // The four insets are left, y, right and the remaining height, each in one byte. Here right is
    // 1000 - 8 - 980 = 12 and the last is 100 - 2 - 90 = 8. The pointer is read again after the
    // next set_clean_aperture, so it must keep showing the current values.
    const uint8_t *insets = texture->clean_aperture_insets();
    EXPECT_EQ(insets[0], 8);
    EXPECT_EQ(insets[1], 2);
    EXPECT_EQ(insets[2], 12);
    EXPECT_EQ(insets[3], 8);
    EXPECT_EQ(texture->clean_aperture(), (TN::IntRect{8, 2, 980, 90}));

    // An inset of 300 stays 255 rather than becoming 44; an aperture reaching outside gives 0.
    texture->set_clean_aperture(TN::IntRect{300, -5, 400, 120});
    EXPECT_EQ(insets[0], 255);
    EXPECT_EQ(insets[1], 0);
    EXPECT_EQ(insets[2], 255);
    EXPECT_EQ(insets[3], 0);
    // Both side insets are clamped to 255, the right one from 1000 - 300 - 400 = 300, so the width
    // is 1000 - 255 - 255 = 490.
    EXPECT_EQ(texture->display_size().width, 490);
    EXPECT_EQ(texture->display_size().height, 100);

    // Insets wider than a small texture show nothing rather than a wrapped size.
    auto *small = new TestTexture(10, 10);
    small->init_flags(Texture::kTextureUseCleanAperture);
    small->set_clean_aperture(TN::IntRect{300, 0, 10, 10});
    // The left inset is clamped to 255 and 10 - 255 is negative, which unsigned arithmetic would
    // turn into a huge width.
    EXPECT_EQ(small->display_size().width, 0);
    Object::unref(small);
    Object::unref(texture);
}

TEST(RenderTexture, StartsWithSeedOneAndIsItsOwnTexture)
{
    auto *texture = new TestTexture(4, 4);
    EXPECT_EQ(texture->content_seed(), 1u);
    texture->raise_content_seed();
    EXPECT_EQ(texture->content_seed(), 2u);
    EXPECT_EQ(texture->as_texture(), texture);
    EXPECT_EQ(texture->as_tiled_texture(), nullptr);
    EXPECT_EQ(texture->tiled_view(false), nullptr);
    EXPECT_FALSE(texture->is_opaque());
    EXPECT_EQ(texture->pixel_aspect_ratio(), 1);
    Object::unref(texture);
}

TEST(RenderTexture, InterpolatesThroughAnInterpolator)
{
    auto *a = new TestTexture(4, 4);
    auto *b = new TestTexture(4, 4);
    Object *between = interpolate_objects(a, b, 0.25f);
    ASSERT_NE(between, nullptr);
    // The type is asserted before the cast below, since static_cast does not check it.
    ASSERT_EQ(between->type(), uint32_t(kTypeInterpolator));
    auto *interpolator = static_cast<Interpolator *>(between);
    EXPECT_EQ(interpolator->from(), a);
    EXPECT_EQ(interpolator->to(), b);
    EXPECT_EQ(interpolator->factor(), 0.25f);
    Object::unref(between);
    Object::unref(a);
    Object::unref(b);
}

// A level's scale is its rounded-down size divided by the full size, so level 2 of 300 x 200 is 75
// x 50 and scales by 0.25. Levels below 0 or past the last give a zero scale.
TEST(RenderTiledTexture, LevelScale)
{
    auto *texture = new TestTiledTexture(300, 200, 3, 0);
    EXPECT_EQ(texture->as_tiled_texture(), texture);
    const DRSize zero = texture->level_scale(-1);
    EXPECT_EQ(zero.width, 0);
    EXPECT_EQ(zero.height, 0);
    EXPECT_EQ(texture->level_scale(0).width, 1);
    EXPECT_EQ(texture->level_scale(1).width, 0.5f);
    EXPECT_EQ(texture->level_scale(2).width, 75.0f / 300);
    EXPECT_EQ(texture->level_scale(2).height, 50.0f / 200);
    EXPECT_EQ(texture->level_scale(3).width, 0);
    EXPECT_EQ(texture->level_width(2), 75u);
    Object::unref(texture);

    // A first level of 1 makes level 0 twice the full size; levels never shrink below one pixel.
    auto *shifted = new TestTiledTexture(300, 3, 12, 1);
    EXPECT_EQ(shifted->level_scale(0).width, 2);
    EXPECT_EQ(shifted->level_height(11), 1u);
    // Height 3 has long been halved away by level 11, so the one-pixel minimum applies and the
    // scale is 1/3 instead of 0.
    EXPECT_EQ(shifted->level_scale(11).height, 1.0f / 3);
    Object::unref(shifted);
}

} // namespace
