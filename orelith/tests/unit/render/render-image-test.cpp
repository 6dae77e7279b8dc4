/*
 * Checks images from their creation over caller memory, through mip levels and counted image
 * memory, to conversion from and to graphics-library images. Pixels builds a source image over
 * bytes the test can inspect, so sharing shows as an equal data pointer, and a copy as a different
 * one plus a line on stderr that is compared with copy_line. A global environment switches that
 * logging on before the tests run. Converted images are cached per source image, so reference
 * counts include the cache until the source is released. Released and count_release record when
 * the caller's pixels are given back.
 */
#include "render/images/image.h"
#include "render/images/image-memory.h"
#include "render/images/mip-layout.h"
#include "render/context/notification.h"
#include "geometry/pixel-format.h"
#include "render-test-support.h"

#include <Dravia/Dravia.h>
#include <Orelith/TNDebug.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TN::Render;
using RenderTest::StderrCapture;

namespace {

// Every copy of a graphics-library image is logged while these tests run.
class ImageCopyLog : public testing::Environment {
public:
    // Runs before the first test; without it the comparisons with copy_line would find no line.
    void SetUp() override { TNSetDebugFlags(0x200, 0x200); }
};
// The constant exists for its initialiser, which registers the environment before main; googletest
// takes ownership of the object.
const testing::Environment *const copy_log = testing::AddGlobalTestEnvironment(new ImageCopyLog);

// Counts release calls and keeps the pointer handed to the last one, so a test can tell one
// release from two.
struct Released {
    int calls = 0;
    void *data = nullptr;
};

// argument is the Released passed at creation, brought back as an untyped pointer; it must outlive
// the image and its copies.
void count_release(void *data, void *argument)
{
    auto *released = static_cast<Released *>(argument);
    ++released->calls;
    released->data = data;
}

// Pixels for a graphics-library image, owned by the test.
struct Pixels {
    // The provider does not free these bytes, so they must outlive the image; ~Pixels releases the
    // image in its body, before the members go.
    std::vector<uint8_t> bytes;
    DRImageRef image = nullptr;

    Pixels(size_t width, size_t height, size_t bpc, size_t bpp, size_t row_bytes, DRColorSpaceRef space,
           uint32_t info, const DRFloat *decode = nullptr, uint8_t fill = 0x40)
        : bytes(row_bytes * height, fill)
    {
        DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
        image = DRImageCreate(width, height, bpc, bpp, row_bytes, space, info, provider, decode, true, 0);
        DRDataProviderRelease(provider);
    }
    ~Pixels()
    {
        // Null when the library refused the parameters or when a test has released the image
        // itself.
        if (image)
            DRImageRelease(image);
    }
};

// Gives the same object on each call, so a source image's space and the requested one are equal by
// pointer as well; it is kept for the life of the process.
DRColorSpaceRef device_rgb()
{
    static DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    return space;
}

// Builds the exact log line, so a test pins the reason and, by comparing the full text, that
// nothing else was printed.
std::string copy_line(DRImageRef image, const std::string &reason)
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void *>(image));
    return "Tarnel: copied DRImageRef " + std::string(pointer) + " - " + reason + "\n";
}

Image *plain_image(uint32_t format, uint32_t width, uint32_t height, void *data, uint32_t row_bytes,
                   Released *released = nullptr)
{
    // &row_bytes points at this function's parameter, so it describes one level and is valid for
    // the length of the call only.
    return Image::new_image(nullptr, format, width, height, 1, data, &row_bytes, released ? count_release : nullptr,
                            released);
}

TEST(RenderImage, RefusesWhatCannotBeAnImage)
{
    uint8_t data[64];
    // 33 entries, the rest of them zero, so that the case with 33 levels cannot read past the
    // array.
    const uint32_t rows[33] = {32, 16, 16, 16};
    const uint32_t short_second[2] = {32, 8};
    struct Case {
        uint32_t format, width, height, levels;
        void *data;
        const uint32_t *rows;
    } cases[] = {
        {14, 4, 4, 1, data, rows},       // no such format
        {99, 4, 4, 1, data, rows},
        {1, 0, 4, 1, data, rows},
        {1, 4, 0, 1, data, rows},
        {1, 4, 4, 1, nullptr, rows},
        {1, 4, 4, 1, data, nullptr},
        {1, 9, 4, 1, data, rows},        // 36 bytes of pixels in a 32-byte row
        {1, 8, 8, 2, data, short_second}, // level 1 is 4 pixels: 16 bytes
        {1, 4, 4, 33, data, rows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        EXPECT_EQ(Image::new_image(nullptr, c.format, c.width, c.height, c.levels, c.data, c.rows, nullptr, nullptr),
                  nullptr);
    }
    // Zero levels is taken as one and not refused.
    Image *image = Image::new_image(nullptr, 1, 8, 4, 0, data, rows, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->level_count(), 1u);
    Object::unref(image);
}

TEST(RenderImage, FormatFlagsAndOpacity)
{
    uint8_t data[256];
    for (uint32_t format = 0; format < kPixelFormatCount; ++format) {
        SCOPED_TRACE(format);
        // 64 bytes a row is enough even for 4 pixels of 16 bytes, the size that format 11 has.
        Image *image = plain_image(format, 4, 4, data, 64);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format(), format);
        const bool opaque = format >= 2 && format <= 7;
        EXPECT_EQ(image->has_flags(Texture::kTextureOpaque), opaque);
        EXPECT_EQ(image->is_opaque(), opaque);
        EXPECT_EQ(image->type(), uint32_t(kTypeImage));
        EXPECT_EQ(image->content_seed(), 1u);
        Object::unref(image);
    }
}

// The context is the test's vector. The object is stored as a bare pointer for comparison and not
// used through it, as it is being finalized.
void note_finalized(void *object, void *context, void *)
{
    static_cast<std::vector<void *> *>(context)->push_back(object);
}

TEST(RenderImage, FinalizeTellsObserversAndReleasesThePixelsOnce)
{
    uint8_t data[128];
    Released released;
    std::vector<void *> finalized;
    Image *image = plain_image(1, 4, 4, data, 32, &released);
    ASSERT_NE(image, nullptr);
    add_observer(kNotificationPixelsFinalized, image, note_finalized, &finalized);
    // Read after creation, so the count includes this image and must be one lower after the last
    // unref.
    const int32_t live = live_object_counts[kTypeImage].load();
    Object::unref(image);
    EXPECT_EQ(finalized, std::vector<void *>{image});
    EXPECT_EQ(released.calls, 1);
    EXPECT_EQ(released.data, data);
    EXPECT_EQ(live_object_counts[kTypeImage].load(), live - 1);
    // The post removed the observer registered for the image.
    remove_observer(kNotificationPixelsFinalized, image, note_finalized, &finalized);
}

TEST(RenderImage, ShowsSizeLevelsAndFormat)
{
    uint8_t data[16 * 16 * 4];
    const uint32_t rows[2] = {64, 32};
    Image *image = Image::new_image(nullptr, 3, 16, 10, 2, data, rows, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    StderrCapture capture;
    image->show(0, 0);
    EXPECT_EQ(capture.text(), "(image [16 10] [2] BRGX8888)");
    Object::unref(image);
}

TEST(RenderImage, LevelsFollowEachOtherAndNeverShrinkBelowOnePixel)
{
    std::vector<uint8_t> data(4096);
    // Levels are 16x3, 8x1, 4x1 and 2x1. The last two need just 16 and 8 bytes a row, so their 32
    // shows that the given row sizes set the offsets.
    const uint32_t rows[4] = {64, 32, 32, 32};
    Image *image = Image::new_image(nullptr, 1, 16, 3, 4, data.data(), rows, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    // 3 / 2 is 1, and halving again stays at 1 instead of reaching 0.
    EXPECT_EQ(image->level_height(1), 1u);
    EXPECT_EQ(image->level_height(3), 1u);
    EXPECT_EQ(image->level_width(3), 2u);
    EXPECT_EQ(image->level_data(1), data.data() + 64 * 3);
    EXPECT_EQ(image->level_data(3), data.data() + 64 * 3 + 32 + 32);
    // The last row of the last level counts to its last pixel: 2 pixels of 4 bytes.
    EXPECT_EQ(image->data_size(), uint64_t(64 * 3 + 32 + 32 + 8));
    Object::unref(image);
}

// One expected layout; the length of widths is also the expected level count.
struct LayoutCase {
    uint32_t format, width, height;
    bool mipmap;
    std::vector<uint32_t> widths, heights;
};

// In these cases a further level is added while half the larger side is above 8: 300 goes on to
// 150, 75, 37, 18 and 9, where 9 / 2 is 4, while 17 stops at once as 17 / 2 is 8. Formats 6 and 7
// keep a single level whatever the size here.
TEST(RenderMipLayout, Levels)
{
    const LayoutCase cases[] = {
        {1, 64, 64, true, {64, 32, 16}, {64, 32, 16}},
        {1, 8, 8, true, {8}, {8}},
        {1, 64, 64, false, {64}, {64}},
        {6, 64, 64, true, {64}, {64}},
        {7, 64, 64, true, {64}, {64}},
        {1, 17, 3, true, {17}, {3}},
        // A wide image: every level keeps at least one row, so drawing it stays inside the block.
        {1, 1024, 2, true, {1024, 512, 256, 128, 64, 32, 16}, {2, 1, 1, 1, 1, 1, 1}},
        {9, 2, 300, true, {2, 1, 1, 1, 1, 1}, {300, 150, 75, 37, 18, 9}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.mipmap);
        MipLayout layout;
        ASSERT_TRUE(mip_layout(c.format, c.width, c.height, c.mipmap, &layout));
        ASSERT_EQ(layout.level_count, c.widths.size());
        uint64_t size = 0;
        for (uint32_t i = 0; i < layout.level_count; ++i) {
            EXPECT_EQ(layout.width[i], c.widths[i]);
            EXPECT_EQ(layout.height[i], c.heights[i]);
            EXPECT_EQ(layout.row_bytes[i], pixel_format_rowbytes(c.format, c.widths[i]));
            // Widened before the multiplication, so the product cannot wrap at 32 bits. The layout
            // counts whole rows, unlike data_size, which ends at the last pixel.
            size += uint64_t(layout.row_bytes[i]) * layout.height[i];
        }
        EXPECT_EQ(layout.size, size);
    }
    MipLayout layout;
    EXPECT_FALSE(mip_layout(14, 4, 4, false, &layout));
    EXPECT_FALSE(mip_layout(1, 0, 4, false, &layout));
    // Rows of 2^34 bytes do not fit the 32-bit row bytes.
    EXPECT_FALSE(mip_layout(11, 0x40000000, 1, false, &layout));
    // Sizes are counted in 64 bits: 2^32 - 1 rows of 3 x 2^30 bytes are refused, not wrapped.
    EXPECT_FALSE(mip_layout(1, 0x30000000, 0xffffffff, false, &layout));
}

TEST(RenderImageMemory, AlignedAndCountedWithNineteenBytesMore)
{
    const uint32_t before = TNGetCurrentImageBytes();
    uint32_t allocated = 0;
    void *memory = image_memory_allocate(640, &allocated);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    // 640 requested and 19 more; the counter moves by the same 659, which image_memory_free is
    // given back to undo it.
    EXPECT_EQ(allocated, 659u);
    EXPECT_EQ(TNGetCurrentImageBytes(), before + 659);
    EXPECT_GE(TNGetMaximumImageBytes(), before + 659);
    std::memset(memory, 0xab, 640);
    image_memory_free(memory, allocated);
    EXPECT_EQ(TNGetCurrentImageBytes(), before);
    // The 19 extra bytes would take the size past 32 bits, so the request is refused and the
    // counter stays.
    EXPECT_EQ(image_memory_allocate(size_t(UINT32_MAX), &allocated), nullptr);
    EXPECT_EQ(TNGetCurrentImageBytes(), before);
}

TEST(RenderImageFromDRImage, NativePixelsAreSharedWithoutCopy)
{
    Pixels pixels(4, 4, 8, 32, 16, device_rgb(), kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little);
    ASSERT_NE(pixels.image, nullptr);
    StderrCapture capture;
    Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(image->format(), 1u);
    EXPECT_EQ(image->data(), pixels.bytes.data());
    EXPECT_EQ(image->row_bytes(0), 16u);
    EXPECT_FALSE(image->has_flags(Image::kImagePrivateCopy));
    // Device RGB is reported as null here, while a generic space is kept as such.
    EXPECT_EQ(image->color_space(), nullptr);
    Object::unref(image);
}

TEST(RenderImageFromDRImage, MipmapsAreCopiedOnceAndLogged)
{
    Pixels pixels(64, 64, 8, 32, 256, device_rgb(), kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little);
    StderrCapture capture;
    Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), true);
    ASSERT_NE(image, nullptr);
    // Three requests, one log line: the later two are answered from the cache.
    Image *again = Image::image_for_dr_image(pixels.image, device_rgb(), true);
    Image *plain = Image::image_for_dr_image(pixels.image, device_rgb(), false);
    EXPECT_EQ(capture.text(), copy_line(pixels.image, "mipmap generation"));
    EXPECT_EQ(again, image);
    EXPECT_EQ(plain, image);   // a mipmapped image serves a plain request too
    EXPECT_EQ(image->level_count(), 3u);
    EXPECT_TRUE(image->has_flags(Image::kImageMipmapped | Image::kImagePrivateCopy));
    EXPECT_NE(image->data(), pixels.bytes.data());
    // The first level can be compared as one block because 64 pixels fill the 256-byte rows with
    // no padding.
    EXPECT_EQ(std::memcmp(image->data(), pixels.bytes.data(), pixels.bytes.size()), 0);
    Object::unref(plain);
    Object::unref(again);
    Object::unref(image);
}

// ARGB in memory order (big-endian premultiplied-first) drawn into BGRA.
TEST(RenderImageFromDRImage, NonNativePixelsAreDrawnIntoFormatOne)
{
    Pixels pixels(3, 2, 8, 32, 12, device_rgb(), kDRImageAlphaPremultipliedFirst);
    const uint8_t argb[6][4] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255},
                                {128, 64, 32, 16}, {0, 0, 0, 0}, {255, 10, 20, 30}};
    // The provider refers to this memory instead of copying it, so filling it before the image is
    // drawn is early enough.
    std::memcpy(pixels.bytes.data(), argb, sizeof argb);
    StderrCapture capture;
    Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(capture.text(), copy_line(pixels.image, "non-native format (0)"));
    EXPECT_EQ(image->format(), 1u);
    EXPECT_TRUE(image->has_flags(Image::kImagePrivateCopy));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows of the copy may be longer than 3 x 4 bytes, so the address uses its own row
            // size.
            const uint8_t *bgra = image->level_data(0) + y * image->row_bytes(0) + x * 4;
            const uint8_t *source = argb[y * 3 + x];
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The byte order is reversed with the premultiplied values unchanged: 128, 64, 32, 16
            // becomes 16, 32, 64, 128.
            EXPECT_EQ(bgra[0], source[3]);
            EXPECT_EQ(bgra[1], source[2]);
            EXPECT_EQ(bgra[2], source[1]);
            EXPECT_EQ(bgra[3], source[0]);
        }
    Object::unref(image);
}

// Each row gives a source and the reason logged for copying it. A copy comes out as format 3 for
// the gray, skip-first and 555 sources and as format 1 for the others. A null reason means that
// the pixels are shared in their own format.
TEST(RenderImageFromDRImage, ReasonsForCopies)
{
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    // An 8-bit mask is shared with the decode {1, 0}; with {0, 1} or none it is copied.
    const DRFloat inverted[2] = {1, 0}, straight[2] = {0, 1}, rgb_decode[6] = {0, 1, 0, 1, 0, 1};
    struct Case {
        const char *name;
        size_t bpc, bpp, row_bytes;
        DRColorSpaceRef space;
        uint32_t info;
        const DRFloat *decode;
        const char *reason;     // null: shared without a line
        uint32_t format;
    } cases[] = {
        {"mask without decode", 8, 8, 4, nullptr, 0, nullptr, "bad decode array", 1},
        {"mask with straight decode", 8, 8, 4, nullptr, 0, straight, "bad decode array", 1},
        {"mask", 8, 8, 4, nullptr, 0, inverted, nullptr, 8},
        {"16-bit mask", 16, 16, 8, nullptr, 0, inverted, "bad image format (16 bpp, 16 bpc, 0 info)", 1},
        {"gray", 8, 8, 4, gray, 0, nullptr, "non-RGB color model", 3},
        {"generic RGB", 8, 32, 16, generic, 0x2002, nullptr, "needs color matching", 1},
        {"decode", 8, 32, 16, device_rgb(), 0x2002, rgb_decode, "decode or mask", 1},
        {"alpha last", 8, 32, 16, device_rgb(), 0x2001, nullptr, "bad image format (32 bpp, 8 bpc, 8193 info)", 1},
        {"skip first little", 8, 32, 16, device_rgb(), 0x2006, nullptr, nullptr, 3},
        {"skip first big", 8, 32, 16, device_rgb(), 0x6, nullptr, "non-native format (2)", 3},
        {"555 little", 5, 16, 8, device_rgb(), 0x1006, nullptr, nullptr, 5},
        {"555 big", 5, 16, 8, device_rgb(), 0x6, nullptr, "non-native format (4)", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pixels pixels(4, 4, c.bpc, c.bpp, c.row_bytes, c.space, c.info, c.decode);
        ASSERT_NE(pixels.image, nullptr);
        StderrCapture capture;
        Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), false);
        ASSERT_NE(image, nullptr);
        // The info in the message is decimal: 0x2001 prints as 8193.
        EXPECT_EQ(capture.text(), c.reason ? copy_line(pixels.image, c.reason) : std::string());
        EXPECT_EQ(image->format(), c.format);
        // Ties both outcomes together: equal pointers exactly when no reason is expected.
        EXPECT_EQ(image->data() == pixels.bytes.data(), c.reason == nullptr);
        Object::unref(image);
    }
    DRColorSpaceRelease(generic);
    DRColorSpaceRelease(gray);
}

TEST(RenderImageFromDRImage, OneImagePerDRImageForgottenWhenItGoes)
{
    // On the heap so that the source can go in the middle of the test.
    auto *pixels = new Pixels(4, 4, 8, 32, 16, device_rgb(), 0x2002);
    Image *image = Image::image_for_dr_image(pixels->image, device_rgb(), false);
    Image *again = Image::image_for_dr_image(pixels->image, device_rgb(), false);
    EXPECT_EQ(again, image);
    EXPECT_EQ(Object::ref_count(image), 3u);   // two callers and the cache
    Object::unref(again);
    // The cache's reference goes with the DRImage; the pixels stay while the image holds them.
    delete pixels;
    EXPECT_EQ(Object::ref_count(image), 1u);
    Object::unref(image);
}

TEST(RenderImageFromDRImage, AColourSpaceThatDiffersMakesANewImage)
{
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    Pixels pixels(4, 4, 8, 32, 16, generic, 0x2002);
    Image *matched = Image::image_for_dr_image(pixels.image, generic, false);
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(matched->data(), pixels.bytes.data());
    EXPECT_EQ(matched->color_space(), generic);
    StderrCapture capture;
    Image *drawn = Image::image_for_dr_image(pixels.image, device_rgb(), false);
    ASSERT_NE(drawn, nullptr);
    // matched is still held, so its address cannot be reused and a different pointer proves a new
    // image.
    EXPECT_NE(drawn, matched);
    EXPECT_EQ(capture.text(), copy_line(pixels.image, "needs color matching"));
    Object::unref(drawn);
    Object::unref(matched);
    DRColorSpaceRelease(generic);
}

TEST(RenderImageFromDRImage, AUniformImageKeepsItsColourInEveryLevel)
{
    Pixels pixels(40, 24, 8, 32, 160, device_rgb(), kDRImageAlphaPremultipliedFirst);
    // One colour throughout, written as ARGB; blending with anything outside the source would
    // change a smaller level.
    for (size_t i = 0; i < pixels.bytes.size(); i += 4) {
        const uint8_t argb[4] = {200, 180, 60, 20};
        std::memcpy(&pixels.bytes[i], argb, 4);
    }
    Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), true);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->level_count(), 3u);   // 40x24, 20x12, 10x6
    for (uint32_t level = 0; level < image->level_count(); ++level)
        for (uint32_t y = 0; y < image->level_height(level); ++y)
            for (uint32_t x = 0; x < image->level_width(level); ++x) {
                const uint8_t *bgra = image->level_data(level) + y * image->row_bytes(level) + x * 4;
                SCOPED_TRACE(testing::Message() << "level " << level << " " << x << "," << y);
                // ASSERT stops at the first wrong pixel; the three levels hold 960 + 240 + 60 =
                // 1260 of them.
                ASSERT_EQ(bgra[0], 20);
                ASSERT_EQ(bgra[1], 60);
                ASSERT_EQ(bgra[2], 180);
                ASSERT_EQ(bgra[3], 200);
            }
    Object::unref(image);
}

TEST(RenderImageFromDRImage, ADrawnCopyIsCountedAsImageMemory)
{
    Pixels pixels(10, 10, 8, 32, 40, device_rgb(), kDRImageAlphaPremultipliedFirst);
    const uint32_t before = TNGetCurrentImageBytes();
    StderrCapture capture;
    Image *image = Image::image_for_dr_image(pixels.image, device_rgb(), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(capture.text(), copy_line(pixels.image, "non-native format (0)"));
    EXPECT_EQ(TNGetCurrentImageBytes(), before + 659);   // 10 rows of 64 bytes and 19
    Object::unref(image);
    EXPECT_EQ(TNGetCurrentImageBytes(), before + 659);   // the cache keeps it while the DRImage lives
    // Letting the source go empties its cache entry, which held the last reference to the copy.
    DRImageRelease(pixels.image);
    // ~Pixels would otherwise release the image a second time.
    pixels.image = nullptr;
    EXPECT_EQ(TNGetCurrentImageBytes(), before);
}

TEST(RenderImageCopy, SharesThePixelsWhileTheSeedStays)
{
    std::vector<uint8_t> data(4 * 32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    Released released;
    Image *image = plain_image(1, 8, 4, data.data(), 32, &released);
    DRImageRef copy = image->copy_dr_image();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DRImageGetWidth(copy), 8u);
    EXPECT_EQ(DRImageGetHeight(copy), 4u);
    EXPECT_EQ(DRImageGetBytesPerRow(copy), 32u);
    EXPECT_EQ(DRImageGetBitmapInfo(copy), 0x2002u);
    DRDataProviderRef provider = DRImageGetDataProvider(copy);
    EXPECT_EQ(DRDataProviderGetSize(provider), 4u * 32);
    const void *bytes = DRDataProviderGetBytePointer(provider);
    EXPECT_EQ(bytes, data.data());
    DRDataProviderUngetBytePointer(provider, bytes);

    DRImageRef again = image->copy_dr_image();
    // Same seed, same copy, with a reference of its own for this caller.
    EXPECT_EQ(again, copy);
    DRImageRelease(again);
    // After the seed is raised the kept copy no longer serves. copy stays alive and keeps its
    // address, so the comparison that follows cannot match by chance.
    image->raise_content_seed();
    DRImageRef fresh = image->copy_dr_image();
    EXPECT_NE(fresh, copy);

    // The pixels stay while a copy lives, also after the image is gone.
    Object::unref(image);
    EXPECT_EQ(released.calls, 0);
    DRImageRelease(copy);
    EXPECT_EQ(released.calls, 0);
    DRImageRelease(fresh);
    EXPECT_EQ(released.calls, 1);
}

// Format 5 has 5 bits a component in 16-bit pixels, so the pixel size is not simply the component
// size times the number of components.
TEST(RenderImageCopy, FormatsGiveTheirComponentSizes)
{
    uint8_t data[1024];
    struct Case {
        uint32_t format;
        size_t bpc, bpp;
    } cases[] = {{1, 8, 32}, {3, 8, 32}, {5, 5, 16}, {9, 8, 8}, {10, 16, 64}, {11, 32, 128}, {13, 32, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // No release callback is given; data outlives both the image and its copy, which go at the
        // end of the round.
        Image *image = plain_image(c.format, 4, 2, data, 64);
        DRImageRef copy = image->copy_dr_image();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(DRImageGetBitsPerComponent(copy), c.bpc);
        EXPECT_EQ(DRImageGetBitsPerPixel(copy), c.bpp);
        DRImageRelease(copy);
        Object::unref(image);
    }
}

} // namespace
