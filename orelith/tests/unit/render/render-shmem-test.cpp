/*
 * Tests shared pixel blocks, the images laid over them and pixel buffers, from allocation to the
 * last release. A block is either plain zeroed memory or starts with a 32-byte header followed by
 * its mip levels, and region copies and clears work on those levels. Images and pixel buffers
 * refer to a block's memory without copying it, so many tests compare data pointers and then drop
 * references in a chosen order. The byte counter is global to the process, which is why it is
 * compared with a value read at the start of a test.
 */
#include "render/images/image.h"
#include "render/context/notification.h"
#include "render/images/pixel-buffer.h"
#include "geometry/pixel-format.h"
#include "render/images/shared-memory.h"
#include "render-test-support.h"

#include <Dravia/Dravia.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <Orelith/TNDebug.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TN::Render;
using RenderTest::StderrCapture;

namespace {

// Copies the bytes out, so the offset needs no alignment and the block no particular type.
uint32_t read_word(const void *block, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t *>(block) + offset, 4);
    return word;
}

// The 32-bit pixel at (x, y) of a level, y counted from the bottom row.
uint32_t &pixel(ShmemImage *image, uint32_t level, uint32_t x, uint32_t y)
{
    // Memory holds the top row first, so y = 0 of a 16-row level is memory row 15. Nothing is
    // range checked: a y at or above the level's height wraps around as unsigned and points
    // outside the block.
    uint8_t *row = image->level_data(level) + uint64_t(image->level_height(level) - 1 - y) * image->row_bytes(level);
    return reinterpret_cast<uint32_t *>(row)[x];
}

// The caller owns the region and gives it back with DRSReleaseRegion.
DRSRegionRef region_of(float x, float y, float w, float h)
{
    const DRRect rect = DRRectMake(x, y, w, h);
    return DRSNewRegionWithRect(&rect);
}

TEST(ShmemTest, ImageBlockHasTheLayoutOfItsHeader)
{
    const uint32_t before = TNGetCurrentImageBytes();
    Shmem *block = Shmem::new_image(1, 100, 50, 3);
    ASSERT_NE(block, nullptr);
    // Rows are rounded up to 32 bytes per level: 100 pixels are 400 bytes and take 416, 50 take
    // 224, 25 take 128. Heights halve rounding down, 50, 25, 12, so the total is 32 + 20800 + 5600
    // + 1536 = 27968.
    EXPECT_EQ(block->size(), 32u + 416 * 50 + 224 * 25 + 128 * 12);
    EXPECT_EQ(block->size(), 27968u);
    EXPECT_EQ(TNGetCurrentImageBytes(), before + 27968);
    // The mask limits the comparison to bits 2 to 5, so other flags of the object cannot disturb
    // it.
    EXPECT_EQ(block->flags() & 0x3c, Shmem::kShmemHoldsImage | Shmem::kShmemCalloced | Shmem::kShmemCounted);
    // The header as 32-bit words: word 3 is the offset of the first level, 32, followed by the
    // format, width, height and level count. The first three words start at zero.
    const uint32_t words[8] = {0, 0, 0, 32, 1, 100, 50, 3};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(read_word(block->data(), i * 4), words[i]) << "word " << i;
    ShmemImage *image = block->image();
    EXPECT_EQ(image->level_data(1) - image->level_data(0), 416 * 50);
    EXPECT_EQ(image->level_data(2) - image->level_data(1), 224 * 25);
    EXPECT_EQ(image->level_width(2), 25u);
    EXPECT_EQ(image->level_height(2), 12u);
    Object::unref(block);
    EXPECT_EQ(TNGetCurrentImageBytes(), before);
}

TEST(ShmemTest, KeepCountedLeavesTheBytesCounted)
{
    const uint32_t before = TNGetCurrentImageBytes();
    Shmem *block = Shmem::new_image(1, 8, 8, 1);
    Object::set_flags(block, Shmem::kShmemKeepCounted);
    // Read before the unref, which destroys the block. Its bytes stay in the global counter for
    // the rest of the run, so later tests must not expect the counter to start at zero.
    const uint32_t size = block->size();
    Object::unref(block);
    EXPECT_EQ(TNGetCurrentImageBytes(), before + size);
}

TEST(ShmemTest, SizesBeyondTheSizeWordAreRefusedWithTheirWholeSize)
{
    struct Case {
        uint32_t width, height, levels;
        uint64_t size;   // 0: the line names no size that is checked here
    } cases[] = {
        {65536, 65536, 1, 32 + uint64_t(262144) * 65536},   // would wrap to 32 in 32 bits
        {40000, 40000, 1, 32 + uint64_t(160000) * 40000},
    };
    // The message must carry the full 64-bit size. 40000 pixels make rows of 160000 bytes, and
    // 40000 such rows exceed 32 bits without wrapping to a tiny number, unlike the first case.
    // Each pass has its own capture, so each text holds one line.
    for (const Case &c : cases) {
        StderrCapture capture;
        EXPECT_EQ(Shmem::new_image(1, c.width, c.height, c.levels), nullptr);
        EXPECT_EQ(capture.text(), "Tarnel: failed to allocate " + std::to_string(c.size) + " bytes\n");
    }
    StderrCapture capture;
    EXPECT_EQ(Shmem::new_shmem(uint64_t(1) << 33), nullptr);
    EXPECT_EQ(capture.text(), "Tarnel: failed to allocate 8589934592 bytes\n");
}

TEST(ShmemTest, PlainBlockIsZeroedAndShowsItsSize)
{
    Shmem *block = Shmem::new_shmem(1328);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->image(), nullptr);
    // A plain block carries neither the image flag nor the counted flag, only the one for zeroed
    // memory.
    EXPECT_EQ(block->flags() & 0x3c, Shmem::kShmemCalloced);
    const std::vector<uint8_t> zero(1328, 0);
    EXPECT_EQ(std::memcmp(block->data(), zero.data(), 1328), 0);
    StderrCapture capture;
    block->show(0, 0);
    EXPECT_EQ(capture.text(), "(shmem 1328 bytes)");
    Object::unref(block);
}

struct Teardown {
    std::vector<std::string> events;
};

TEST(ShmemTest, DestructionNotifiesThenRunsTheHookThenTheRelease)
{
    // The callbacks are lambdas without captures, passed as plain function pointers, so what they
    // touch has to be static. The list is cleared first because statics survive when the test is
    // repeated in one process.
    static Teardown teardown;
    teardown.events.clear();
    static uint8_t memory[64];
    // The block wraps memory it did not allocate; the release callback must get that same pointer
    // back, and the event text tells if it does not.
    auto *block = new Shmem(64, memory, 0, [](void *data, void *) {
        teardown.events.push_back(data == memory ? "release" : "release of other data");
    }, nullptr);
    block->set_destroy_hook([](Shmem *, void *) { teardown.events.push_back("hook"); }, nullptr);
    add_observer(kNotificationPixelsFinalized, block,
                 [](void *, void *, void *) { teardown.events.push_back("notification"); }, nullptr);
    // Drops the only reference, so the whole teardown runs inside this call. Observers come first,
    // while the memory has not yet been released.
    Object::unref(block);
    EXPECT_EQ(teardown.events, (std::vector<std::string>{"notification", "hook", "release"}));
}

TEST(ShmemTest, RegionCopyTakesEachLevelsRectanglesRoundedOutwardsFromTheBottom)
{
    Shmem *from = Shmem::new_image(1, 16, 16, 3);
    Shmem *to = Shmem::new_image(1, 16, 16, 3);
    ShmemImage *source = from->image();
    // Each pixel encodes its level, row and column. The level part starts at 1, so no source pixel
    // is 0 and a pixel that was not copied can be told from one that was.
    for (uint32_t level = 0; level < 3; ++level)
        for (uint32_t y = 0; y < source->level_height(level); ++y)
            for (uint32_t x = 0; x < source->level_width(level); ++x)
                pixel(source, level, x, y) = (level + 1) << 16 | y << 8 | x;
    DRSRegionRef region = region_of(3, 3, 2, 2);
    ShmemImage::copy_region(to->image(), source, region);
    // The region spans 3 to 5 on both axes. Level 1 halves that to 1.5 to 2.5, which widens to 1
    // to 3; level 2 gives 0.75 to 1.25, which widens to 0 to 2.
    struct Expected {
        uint32_t level, x0, y0, x1, y1;
    } expected[] = {{0, 3, 3, 5, 5}, {1, 1, 1, 3, 3}, {2, 0, 0, 2, 2}};
    for (const Expected &e : expected) {
        ShmemImage *copy = to->image();
        for (uint32_t y = 0; y < copy->level_height(e.level); ++y)
            for (uint32_t x = 0; x < copy->level_width(e.level); ++x) {
                // Pixels outside the rectangle must still be 0 from allocation, so a copy that
                // takes too much fails as surely as one that takes too little.
                const bool inside = x >= e.x0 && x < e.x1 && y >= e.y0 && y < e.y1;
                EXPECT_EQ(pixel(copy, e.level, x, y), inside ? pixel(source, e.level, x, y) : 0u)
                    << "level " << e.level << " pixel " << x << "," << y;
            }
    }
    // Rows from the bottom: region row 0 is the last row in memory.
    DRSRegionRef bottom = region_of(0, 0, 1, 1);
    // Empties the target completely, so the pixel read next can only come from the second copy.
    ShmemImage::clear_region(to->image(), nullptr);
    ShmemImage::copy_region(to->image(), source, bottom);
    // Rows are 16 x 4 = 64 bytes, so the last of the 16 starts at 15 * 64. This reads memory
    // directly instead of using pixel(), which would flip the rows itself.
    const uint32_t *last_row = reinterpret_cast<uint32_t *>(to->image()->level_data(0) + 15 * 64);
    EXPECT_EQ(last_row[0], 0x10000u);
    DRSReleaseRegion(bottom);
    DRSReleaseRegion(region);
    Object::unref(from);
    Object::unref(to);
}

TEST(ShmemTest, RegionCopyNeedsTheSameLayoutAndStaysInsideBothBlocks)
{
    // All blocks start zeroed, so a refused copy leaves 0 behind. A different format or level
    // count refuses the copy; a different size does not.
    Shmem *from = Shmem::new_image(1, 8, 8, 1);
    Shmem *other_format = Shmem::new_image(3, 8, 8, 1);
    Shmem *other_levels = Shmem::new_image(1, 8, 8, 2);
    Shmem *smaller = Shmem::new_image(1, 4, 4, 1);
    std::memset(from->image()->level_data(0), 0xff, 8 * 32);
    // Far larger than any of the blocks on every side, so the copy itself has to cut it down to
    // the pixels that exist.
    DRSRegionRef all = region_of(-100, -100, 1000, 1000);
    ShmemImage::copy_region(other_format->image(), from->image(), all);
    ShmemImage::copy_region(other_levels->image(), from->image(), all);
    EXPECT_EQ(pixel(other_format->image(), 0, 0, 0), 0u);
    EXPECT_EQ(pixel(other_levels->image(), 0, 0, 0), 0u);
    // The smaller block only gets its own pixels (rows from the bottom of each block).
    ShmemImage::copy_region(smaller->image(), from->image(), all);
    EXPECT_EQ(pixel(smaller->image(), 0, 3, 3), 0xffffffffu);
    // Here the source is the smaller block, so the same region has to be cut to the source's 4 x 4
    // as well.
    ShmemImage::copy_region(from->image(), smaller->image(), all);
    DRSReleaseRegion(all);
    for (Shmem *block : {from, other_format, other_levels, smaller})
        Object::unref(block);
}

TEST(ShmemTest, ClearZeroesTheRegionInEveryLevelOrEverything)
{
    Shmem *block = Shmem::new_image(1, 8, 8, 2);
    ShmemImage *image = block->image();
    // All that follows the header, row padding included: 8 rows of 32 bytes and 4 rows of 32,
    // where level 1 needs just 16 per row, give 384.
    const size_t bytes = block->size() - 32;
    std::memset(image->level_data(0), 0xab, bytes);
    DRSRegionRef region = region_of(0, 0, 2, 2);
    ShmemImage::clear_region(image, region);
    EXPECT_EQ(pixel(image, 0, 1, 1), 0u);
    EXPECT_EQ(pixel(image, 0, 2, 1), 0xababababu);
    // The 2 x 2 region shrinks to a single pixel in level 1, so (0, 0) is cleared and its
    // neighbour keeps the fill.
    EXPECT_EQ(pixel(image, 1, 0, 0), 0u);
    EXPECT_EQ(pixel(image, 1, 1, 0), 0xababababu);
    ShmemImage::clear_region(image, nullptr);
    const std::vector<uint8_t> zero(bytes, 0);
    EXPECT_EQ(std::memcmp(image->level_data(0), zero.data(), bytes), 0);
    DRSReleaseRegion(region);
    Object::unref(block);
}

TEST(ShmemTest, ImagesOverTheBlockHoldAUseOfThePixelsWhileTheyLive)
{
    Shmem *block = Shmem::new_image(1, 20, 10, 2);
    ShmemImage *header = block->image();
    // A value other than the initial 0, so the image's seed is seen to come from the header.
    header->seed.store(7);
    Image *image = Image::new_with_shmem(block, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(header->use_count.load(), 1u);
    EXPECT_EQ(image->content_seed(), 7u);
    EXPECT_EQ(image->source(), block);
    EXPECT_EQ(image->level_count(), 2u);
    EXPECT_EQ(image->data(), header->level_data(0));
    EXPECT_EQ(image->level_data(1), header->level_data(1));
    EXPECT_EQ(image->row_bytes(0), 96u);

    DRImageRef drawing = block->copy_dr_image();
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(header->use_count.load(), 2u);
    EXPECT_EQ(DRImageGetWidth(drawing), 20u);
    EXPECT_EQ(DRImageGetBytesPerRow(drawing), 96u);

    // Routed through the general entry as well.
    Image *routed = Image::new_with_shmem_source(nullptr, block, 1, 20, 10, 96);
    // The arguments name no level count, so the two levels can only come from the block's header.
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->level_count(), 2u);
    EXPECT_EQ(header->use_count.load(), 3u);

    // From here the header pointer is valid only because the images hold the block. After the last
    // of them goes it must not be read.
    Object::unref(block);   // the images keep it
    Object::unref(routed);
    EXPECT_EQ(header->use_count.load(), 2u);
    Object::unref(image);
    EXPECT_EQ(header->use_count.load(), 1u);
    DRImageRelease(drawing);   // the last use: the block goes too
}

TEST(ShmemTest, SourceImageOverAPlainBlockMustFitIt)
{
    // 200 bytes: three full rows of 64 plus 8 for the last. The last row needs just its pixels, so
    // 2 x 4 fits exactly at 3 * 64 + 8, while 16 x 4 needs 256 and is refused.
    Shmem *block = Shmem::new_shmem(4 * 16 * 3 + 8);
    EXPECT_EQ(Image::new_with_shmem_source(nullptr, block, 1, 16, 4, 64), nullptr);
    Image *image = Image::new_with_shmem_source(nullptr, block, 1, 2, 4, 64);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->data(), block->data());
    EXPECT_EQ(image->source(), block);
    Object::unref(image);
    // A source that is no shared memory block gives no image.
    RenderTest::TestObject other;
    EXPECT_EQ(Image::new_with_shmem_source(nullptr, &other, 1, 2, 4, 64), nullptr);
    Object::unref(block);
}

OBNumberRef number(double value)
{
    return OBNumberCreate(nullptr, kOBNumberDoubleType, &value);
}

// Takes over one reference to each value: it is released once the dictionary has been given it.
// Callers pass freshly created objects or retain first, as the colour space test does, and release
// the returned dictionary themselves.
OBDictionaryRef dictionary(std::vector<std::pair<const char *, OBTypeRef>> entries)
{
    OBMutableDictionaryRef result =
        OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    for (auto &entry : entries) {
        OBStringRef key = OBStringCreateWithCString(nullptr, entry.first, kOBStringEncodingUTF8);
        OBDictionarySetValue(result, key, entry.second);
        OBRelease(key);
        OBRelease(entry.second);
    }
    return result;
}

OBDictionaryRef aperture(double hoffset, double voffset, double w, double h)
{
    return dictionary({{"HorizontalOffset", number(hoffset)},
                       {"VerticalOffset", number(voffset)},
                       {"Width", number(w)},
                       {"Height", number(h)}});
}

TEST(PixelBufferTest, OpacityFollowsThePixelType)
{
    struct Case {
        uint32_t type;
        bool opaque;
    } cases[] = {{four_cc("BGRA"), false}, {four_cc("2vuy"), true}, {four_cc("RGBA"), false},
                 {four_cc("b64a"), false}, {four_cc("yuvs"), true}};
    for (const Case &c : cases) {
        auto *buffer = new PixelBuffer(nullptr, nullptr, 4, 4, 16, c.type);
        EXPECT_EQ(buffer->is_opaque(), c.opaque) << c.type;
        EXPECT_EQ(buffer->has_flags(0x1), c.opaque) << c.type;
        Object::unref(buffer);
    }
    // Type 32 is a plain number and not four characters; it belongs to ARGB8888, which has alpha.
    auto *k32 = new PixelBuffer(nullptr, nullptr, 4, 4, 16, 32);
    EXPECT_FALSE(k32->is_opaque());
    Object::unref(k32);
}

TEST(PixelBufferTest, AttachmentsGiveAspectRatioAndColourSpace)
{
    auto *plain = new PixelBuffer(nullptr, nullptr, 4, 4, 16, four_cc("BGRA"));
    EXPECT_FLOAT_EQ(plain->pixel_aspect_ratio(), 1.0f);
    EXPECT_EQ(plain->color_space(), nullptr);
    Object::unref(plain);

    OBDictionaryRef empty = dictionary({});
    auto *without = new PixelBuffer(empty, nullptr, 4, 4, 16, four_cc("BGRA"));
    EXPECT_FLOAT_EQ(without->pixel_aspect_ratio(), 1.0f);
    Object::unref(without);
    OBRelease(empty);

    DRColorSpaceRef space = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    OBDictionaryRef attachments = dictionary({
        {"PXPixelAspectRatio", dictionary({{"HorizontalSpacing", number(10)}, {"VerticalSpacing", number(11)}})},
        {"DRColorSpace", DRColorSpaceRetain(space)},
    });
    // The ratio is horizontal over vertical spacing, 10 / 11 here. Without attachments, or with an
    // empty dictionary, it is 1.
    auto *buffer = new PixelBuffer(attachments, nullptr, 4, 4, 16, four_cc("BGRA"));
    EXPECT_FLOAT_EQ(buffer->pixel_aspect_ratio(), 10.0f / 11.0f);
    EXPECT_EQ(buffer->attachments(), attachments);
    Object::unref(buffer);
    OBRelease(attachments);
    DRColorSpaceRelease(space);
}

TEST(PixelBufferTest, CleanApertureGivesInsetsThatFitTheirBytes)
{
    // Insets are half the space left over, shifted by the offsets. For 700 x 470 in 720 x 480 that
    // is 10 and 5; offset 4, 2 makes left 14, right 6, top 3, bottom 7. A width of 700.5 leaves
    // 9.75 a side, rounded to 10. If one inset would be negative or above 255, such as 310 for
    // width 100, or the aperture is empty, all four are 0.
    struct Case {
        const char *name;
        double hoffset, voffset, w, h;
        uint8_t insets[4];   // left, top, right, bottom
    } cases[] = {
        {"centred", 0, 0, 704, 480, {8, 0, 8, 0}},
        {"offset", 4, 2, 700, 470, {14, 3, 6, 7}},
        {"fractional", 0, 0, 700.5, 480, {10, 0, 10, 0}},
        {"whole frame", 0, 0, 720, 480, {0, 0, 0, 0}},
        {"outside the frame", 100, 0, 704, 480, {0, 0, 0, 0}},
        {"larger than the frame", 0, 0, 800, 480, {0, 0, 0, 0}},
        {"insets above 255", 0, 0, 100, 480, {0, 0, 0, 0}},
        {"empty", 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        OBDictionaryRef attachments = dictionary({{"PXCleanAperture", aperture(c.hoffset, c.voffset, c.w, c.h)}});
        auto *buffer = new PixelBuffer(attachments, nullptr, 720, 480, 2880, four_cc("BGRA"));
        const uint8_t *insets = buffer->clean_aperture_insets();
        EXPECT_EQ((std::vector<int>{insets[0], insets[1], insets[2], insets[3]}),
                  (std::vector<int>{c.insets[0], c.insets[1], c.insets[2], c.insets[3]}))
            << c.name;
        Object::unref(buffer);
        OBRelease(attachments);
    }
    // The preferred aperture wins over the plain one.
    OBDictionaryRef both = dictionary({{"PXCleanAperture", aperture(0, 0, 704, 480)},
                                       {"PXPreferredCleanAperture", aperture(0, 0, 700, 480)}});
    auto *buffer = new PixelBuffer(both, nullptr, 720, 480, 2880, four_cc("BGRA"));
    // 10 comes from the preferred width of 700; the plain 704 would give 8.
    EXPECT_EQ(buffer->clean_aperture_insets()[0], 10);
    Object::unref(buffer);
    OBRelease(both);
}

TEST(PixelBufferTest, ImageIsMadeOnceOverTheBufferAndShowsClientChanges)
{
    Shmem *memory = Shmem::new_shmem(4 * 16);
    auto *buffer = new PixelBuffer(nullptr, memory, 4, 4, 16, four_cc("BGRA"));
    // The buffer holds its own reference, so memory stays usable below until the buffer goes.
    Object::unref(memory);
    Image *image = buffer->image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(buffer->image(), image);
    EXPECT_EQ(image->format(), 1u);
    EXPECT_EQ(image->data(), memory->data());
    // Word 5 is pixel (1, 1) at four words a row. Writing after the image was made shows that it
    // reads the block itself and not a copy.
    static_cast<uint32_t *>(memory->data())[5] = 0x11223344;
    EXPECT_EQ(reinterpret_cast<uint32_t *>(image->data())[5], 0x11223344u);
    StderrCapture capture;
    buffer->show(0, 0);
    EXPECT_EQ(capture.text(), "(pixel-buffer BGRA [4 4])");

    auto *opaque = new PixelBuffer(nullptr, memory, 4, 4, 16, four_cc("2vuy"));
    Image *yuv = opaque->image();
    ASSERT_NE(yuv, nullptr);
    EXPECT_TRUE(yuv->has_flags(0x1));
    // A type with no matching format still makes a buffer, but one without an image.
    auto *unknown = new PixelBuffer(nullptr, memory, 4, 4, 16, four_cc("zzzz"));
    EXPECT_EQ(unknown->image(), nullptr);
    Object::unref(unknown);
    Object::unref(opaque);

    static int finalized;
    finalized = 0;
    add_observer(kNotificationPixelsFinalized, buffer, [](void *, void *, void *) { ++finalized; }, nullptr);
    // The last reference goes here; the observer must run exactly once.
    Object::unref(buffer);
    EXPECT_EQ(finalized, 1);
}

} // namespace
