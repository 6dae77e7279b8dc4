/*
 * Checks how an Image is cut into 256-pixel tiles and who keeps its pixels alive. TestImage
 * supplies the memory and a release callback that counts its calls, so a test can see the moment
 * the last user of the pixels goes away. The tests ask the image for a flipped or unflipped view,
 * ask that view for tiles, and compare their sizes, addresses and seeds. Each non-null tile
 * carries a reference that the caller releases, while a view belongs to its image unless a test
 * takes its own reference.
 */
#include "render/images/image.h"
#include "render/images/tiled-image.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace TN::Render;

namespace {

struct TiledReleased {
    int calls = 0;
};

void count_release(void *, void *argument)
{
    ++static_cast<TiledReleased *>(argument)->calls;
}

// A 300 x 300 BGRA image with two levels whose bytes count up, in memory the test owns.
struct TestImage {
    std::vector<uint8_t> bytes;
    TiledReleased released;
    Image *image;

    TestImage(uint32_t width = 300, uint32_t height = 300, uint32_t levels = 2)
    {
        uint32_t rows[Image::kMaxLevels];
        size_t size = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = std::max<uint32_t>(width >> level, 1), h = std::max<uint32_t>(height >> level, 1);
            // Rows are padded to a multiple of 32 bytes: 300 pixels take 1200 bytes and become
            // 1216, and 150 pixels take 600 and become 608. Levels lie one after another, so level
            // 1 starts at 300 * 1216.
            rows[level] = (w * 4 + 31) & ~31u;
            size += size_t(rows[level]) * h;
        }
        bytes.resize(size);
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        // The image receives the addresses of bytes and released, so neither may move or be
        // destroyed before the release callback has run.
        image = Image::new_image(nullptr, 1, width, height, levels, bytes.data(), rows, count_release, &released);
    }
};

TEST(RenderTiledImage, ViewsAreMadeOncePerOrientation)
{
    TestImage t;
    TiledTexture *view = t.image->tiled_view(false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(t.image->tiled_view(false), view);
    TiledTexture *flipped = t.image->tiled_view(true);
    EXPECT_NE(flipped, view);
    EXPECT_EQ(view->as_tiled_texture(), view);
    EXPECT_EQ(view->tile_width(), 256u);
    EXPECT_EQ(view->tile_height(), 256u);
    EXPECT_EQ(view->level_count(), 2u);
    EXPECT_EQ(view->first_level(), 0);
    EXPECT_NE(view->type(), uint32_t(kTypeImage));
    // The views were never referenced by the test, so dropping the image is enough to release the
    // pixels.
    Object::unref(t.image);
    EXPECT_EQ(t.released.calls, 1);
}

// A 300-pixel side splits into 256 + 44, so column 1 is 44 wide and column 2 would start at 512,
// outside the level. Level 1 is 150 x 150 and fits in one tile; level 2 does not exist.
TEST(RenderTiledImage, TilesAreClippedToTheirLevel)
{
    TestImage t;
    TiledTexture *view = t.image->tiled_view(true);
    struct Case {
        uint32_t level, column, row;
        uint32_t width, height;   // 0: no tile
    } cases[] = {
        {0, 0, 0, 256, 256}, {0, 1, 0, 44, 256}, {0, 1, 1, 44, 44}, {0, 2, 0, 0, 0},
        {1, 0, 0, 150, 150}, {1, 1, 0, 0, 0},    {2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << ": " << c.column << "," << c.row);
        // The -1 values show that tile() fills in both results even when it returns null.
        float fade = -1, second = -1;
        Texture *tile = view->tile(c.level, c.column, c.row, &fade, &second);
        EXPECT_EQ(fade, 1);
        EXPECT_EQ(second, 0);
        if (!c.width) {
            EXPECT_EQ(tile, nullptr);
            continue;
        }
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->width(), c.width);
        EXPECT_EQ(tile->height(), c.height);
        Object::unref(tile);
    }
    Object::unref(t.image);
}

// Unflipped row 0 covers the bottom 256 rows and therefore starts at row 300 - 256 = 44, while row
// 1 is the 44 rows at the top. Level 1 is smaller than a tile, so both orientations start at the
// same byte.
TEST(RenderTiledImage, TilePixelsPointIntoTheLevel)
{
    TestImage t;
    const uint32_t row_bytes = t.image->row_bytes(0);
    ASSERT_EQ(row_bytes, 1216u);
    // Flipped: rows count from the top. Unflipped: from the bottom, so row 0 starts 44 rows down.
    struct Case {
        bool flipped;
        uint32_t level, column, row;
        size_t offset;
    } cases[] = {
        {true, 0, 1, 1, 256 * 1216 + 256 * 4},
        {false, 0, 0, 0, 44 * 1216},
        {false, 0, 1, 1, 256 * 4},
        {false, 1, 0, 0, 300 * 1216},
        {true, 1, 0, 0, 300 * 1216},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flipped << " " << c.level << ": " << c.column << "," << c.row);
        Texture *tile = t.image->tiled_view(c.flipped)->tile(c.level, c.column, c.row, nullptr, nullptr);
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(tile->type(), uint32_t(kTypeImage));
        auto *image = static_cast<Image *>(tile);
        EXPECT_EQ(image->data(), t.bytes.data() + c.offset);
        // A tile points into the level's memory, so it must step by the level's full row length
        // even when it is only 44 pixels wide.
        EXPECT_EQ(image->row_bytes(0), t.image->row_bytes(c.level));
        EXPECT_EQ(image->level_count(), 1u);
        EXPECT_EQ(image->format(), 1u);
        Object::unref(tile);
    }
    Object::unref(t.image);
}

TEST(RenderTiledImage, TilesAreKeptWithTheImageSeed)
{
    TestImage t;
    t.image->raise_content_seed();
    TiledTexture *view = t.image->tiled_view(false);
    Texture *tile = view->tile(0, 0, 0, nullptr, nullptr);
    Texture *again = view->tile(0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(again, tile);
    EXPECT_EQ(tile->content_seed(), 2u);
    // Both calls returned the same tile, yet each added a reference, so two releases are needed.
    Object::unref(again);
    Object::unref(tile);
    Object::unref(t.image);
}

TEST(RenderTiledImage, PixelsOutliveTheImageWhileATileLives)
{
    // The callback writes into this object, so it is deleted only after the tile has gone and the
    // release has been counted.
    auto *t = new TestImage;
    Texture *tile = t->image->tiled_view(false)->tile(0, 1, 1, nullptr, nullptr);
    ASSERT_NE(tile, nullptr);
    Object::unref(t->image);
    EXPECT_EQ(t->released.calls, 0);
    // The tile's pixels are still the image's, and readable.
    auto *image = static_cast<Image *>(tile);
    EXPECT_EQ(image->level_data(0)[0], t->bytes[256 * 4]);
    Object::unref(tile);
    EXPECT_EQ(t->released.calls, 1);
    delete t;
}

TEST(RenderTiledImage, AViewOutlivingItsImageGivesNoTiles)
{
    TestImage t;
    TiledTexture *view = t.image->tiled_view(false);
    // This extra reference keeps the view usable after its image is destroyed.
    Object::ref(view);
    Texture *kept = view->tile(0, 0, 0, nullptr, nullptr);
    Object::unref(t.image);
    EXPECT_EQ(t.released.calls, 0);   // the kept tile holds the pixels
    // This tile was handed out before and is still alive, but the view must not return it once the
    // image is gone; the next line asks for one never made.
    EXPECT_EQ(view->tile(0, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(view->tile(0, 1, 0, nullptr, nullptr), nullptr);
    Object::unref(kept);
    EXPECT_EQ(t.released.calls, 1);
    Object::unref(view);
}

} // namespace
