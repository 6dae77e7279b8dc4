// The sub-image cache: when it applies, reuse and redraw, edge replication, ageing and finalised
// sources.

#include "render/images/image.h"
#include "render/images/subimage-cache.h"
#include "render/update/update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TN::Render;

namespace {

const DRRect kSubimageTestBounds = {{0, 0}, {16, 16}};

// Every image the cache hands to its release callback, in order.
struct Released {
    std::vector<Image *> images;
    static void record(void *argument, Image *image) { static_cast<Released *>(argument)->images.push_back(image); }
};

struct SubimageCacheFixture : ::testing::Test {
    SubimageCache cache;
    Released released;
    std::vector<Update *> updates;

    void SetUp() override { cache.init(Released::record, &released); }
    void TearDown() override
    {
        cache.destroy();
        for (Update *u : updates)
            Update::finish(u);
    }
    const Update *at(double time)
    {
        updates.push_back(Update::begin(nullptr, 0, time, nullptr, 0, &kSubimageTestBounds));
        return updates.back();
    }
};

// A width x height image of format 1 whose pixel (x, y), counted in memory rows, is
// 0xff000000 | quadrant colour: red top-left, green top-right, blue bottom-left, white bottom-right.
struct QuadrantImage {
    std::vector<uint32_t> pixels;
    Image *image;
    static constexpr uint32_t kColors[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};

    QuadrantImage(uint32_t width, uint32_t height, uint32_t format = 1) : pixels(width * height)
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixels[y * width + x] = kColors[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        const uint32_t row_bytes = width * 4;
        image = Image::new_image(nullptr, format, width, height, 1, pixels.data(), &row_bytes, nullptr, nullptr);
    }
    ~QuadrantImage()
    {
        if (image != nullptr)
            Object::unref(image);
    }
};

uint32_t subimage_pixel(const Image *image, uint32_t x, uint32_t row)
{
    uint32_t p;
    std::memcpy(&p, static_cast<const uint8_t *>(image->data()) + row * image->row_bytes(0) + x * 4, 4);
    return p;
}

} // namespace

TEST_F(SubimageCacheFixture, AppliesOnlyToSmallImagesAndUsableRectangles)
{
    QuadrantImage small(4, 4), wide(300, 4), tall(4, 300), sixteen_bit(4, 4, 4);
    ASSERT_NE(sixteen_bit.image, nullptr);
    struct Case {
        const char *what;
        Image *image;
        float x, y, w, h;
    } cases[] = {
        {"the whole width", small.image, 0, 0, 4, 2},
        {"the whole height", small.image, 0, 0, 2, 4},
        {"past the width", small.image, 1, 0, 3.5f, 2},
        {"wider than 256", wide.image, 0, 0, 2, 2},
        {"taller than 256", tall.image, 0, 0, 2, 2},
        {"not 32 bits per pixel", sixteen_bit.image, 0, 0, 2, 2},
        {"negative x", small.image, -1, 0, 2.5f, 2},
        {"negative y", small.image, 0, -1.5f, 2, 3},
        {"zero width", small.image, 0, 0, 0, 2},
        {"negative height", small.image, 0, 2, 2, -1},
        {"NaN origin", small.image, NAN, 0, 2, 2},
        {"no source", nullptr, 0, 0, 2, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cache.lookup(c.image, c.x, c.y, c.w, c.h, at(1)), nullptr) << c.what;
    EXPECT_NE(cache.lookup(small.image, 0, 0, 2, 2, at(1)), nullptr);
}

TEST_F(SubimageCacheFixture, ReplicatesTheEdgesOfAHalfSizeCopy)
{
    QuadrantImage source(4, 4);
    Image *copy = cache.lookup(source.image, 0, 0, 2, 2, at(1));
    ASSERT_NE(copy, nullptr);
    // One level: the copy has the source's size, the drawn area is its bottom-left 2 x 2.
    ASSERT_EQ(copy->width(), 4u);
    ASSERT_EQ(copy->height(), 4u);
    EXPECT_EQ(copy->format(), 1u);
    // The half-size copy keeps each quadrant's colour in one pixel, in memory order.
    EXPECT_EQ(subimage_pixel(copy, 0, 2), QuadrantImage::kColors[0]);
    EXPECT_EQ(subimage_pixel(copy, 1, 2), QuadrantImage::kColors[1]);
    EXPECT_EQ(subimage_pixel(copy, 0, 3), QuadrantImage::kColors[2]);
    EXPECT_EQ(subimage_pixel(copy, 1, 3), QuadrantImage::kColors[3]);
    // The row before repeats the first drawn row, the column after the last drawn column, the corner
    // the last pixel of the first drawn row.
    EXPECT_EQ(subimage_pixel(copy, 0, 1), QuadrantImage::kColors[0]);
    EXPECT_EQ(subimage_pixel(copy, 1, 1), QuadrantImage::kColors[1]);
    EXPECT_EQ(subimage_pixel(copy, 2, 2), QuadrantImage::kColors[1]);
    EXPECT_EQ(subimage_pixel(copy, 2, 3), QuadrantImage::kColors[3]);
    EXPECT_EQ(subimage_pixel(copy, 2, 1), QuadrantImage::kColors[1]);
    // Nothing else is written.
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(subimage_pixel(copy, x, 0), 0u) << x;
    for (uint32_t row = 1; row < 4; ++row)
        EXPECT_EQ(subimage_pixel(copy, 3, row), 0u) << row;
}

TEST_F(SubimageCacheFixture, StartsFromTheSmallestLevelThatCovers)
{
    // Level 0 is 8 x 8, level 1 4 x 4, level 2 2 x 2.
    std::vector<uint32_t> pixels(64 + 16 + 4, 0xff808080);
    const uint32_t rows[3] = {32, 16, 8};
    Image *source = Image::new_image(nullptr, 1, 8, 8, 3, pixels.data(), rows, nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    struct Case {
        float w, h;
        uint32_t side;
    } cases[] = {{1.5f, 1.5f, 2}, {2, 2, 2}, {2.5f, 1, 4}, {3, 4, 4}, {5, 1, 8}};
    for (const Case &c : cases) {
        Image *copy = cache.lookup(source, 0, 0, c.w, c.h, at(1));
        ASSERT_NE(copy, nullptr) << c.w;
        EXPECT_EQ(copy->width(), c.side) << c.w;
        EXPECT_EQ(copy->height(), c.side) << c.w;
    }
    Object::unref(source);
}

TEST_F(SubimageCacheFixture, ReusesTheSameRectangleAndRedrawsAChangedOne)
{
    QuadrantImage source(4, 4);
    Image *first = cache.lookup(source.image, 0, 0, 2, 2, at(1));
    ASSERT_NE(first, nullptr);
    const uint32_t seed = first->content_seed();
    EXPECT_TRUE(released.images.empty());

    EXPECT_EQ(cache.lookup(source.image, 0.0005f, 0, 2, 2, at(2)), first);
    EXPECT_EQ(first->content_seed(), seed);
    EXPECT_TRUE(released.images.empty());

    // 0.01 off: the same image (same level size), redrawn, its seed raised, handed to the renderer
    // first because its pixels change.
    EXPECT_EQ(cache.lookup(source.image, 0.01f, 0, 2, 2, at(3)), first);
    EXPECT_EQ(first->content_seed(), seed + 1);
    ASSERT_EQ(released.images.size(), 1u);
    EXPECT_EQ(released.images[0], first);
    EXPECT_EQ(cache.entry_count(), 1u);
}

TEST_F(SubimageCacheFixture, DropsEntriesIdleForMoreThanFiveSeconds)
{
    QuadrantImage a(4, 4), b(4, 4);
    Image *old_copy = cache.lookup(a.image, 0, 0, 2, 2, at(10));
    Image *kept_copy = cache.lookup(b.image, 0, 0, 2, 2, at(14));
    ASSERT_NE(old_copy, nullptr);
    ASSERT_NE(kept_copy, nullptr);

    cache.collect(at(15));      // 5 s exactly: nothing is idle long enough
    EXPECT_EQ(cache.entry_count(), 2u);
    EXPECT_TRUE(released.images.empty());

    cache.collect(at(15.5));
    EXPECT_EQ(cache.entry_count(), 1u);
    ASSERT_EQ(released.images.size(), 1u);
    EXPECT_EQ(released.images[0], old_copy);

    cache.collect(nullptr);     // no time: only queued entries go
    EXPECT_EQ(cache.entry_count(), 1u);
    EXPECT_EQ(cache.lookup(b.image, 0, 0, 2, 2, at(16)), kept_copy);
}

TEST_F(SubimageCacheFixture, DropsTheEntryOfAFinalisedSourceAtTheNextCollect)
{
    auto *source = new QuadrantImage(4, 4);
    Image *copy = cache.lookup(source->image, 0, 0, 2, 2, at(1));
    ASSERT_NE(copy, nullptr);
    delete source;      // finalises the source: the entry is only queued
    EXPECT_TRUE(released.images.empty());
    EXPECT_EQ(cache.entry_count(), 1u);

    cache.collect(at(1));
    EXPECT_EQ(cache.entry_count(), 0u);
    ASSERT_EQ(released.images.size(), 1u);
    EXPECT_EQ(released.images[0], copy);
}

TEST_F(SubimageCacheFixture, DestroyHandsEveryImageToTheRenderer)
{
    QuadrantImage a(4, 4), b(8, 8);
    Image *ca = cache.lookup(a.image, 0, 0, 2, 2, at(1));
    Image *cb = cache.lookup(b.image, 1, 1, 2, 2, at(1));
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    cache.destroy();
    EXPECT_EQ(released.images.size(), 2u);
    cache.init(Released::record, &released);    // for TearDown
}
