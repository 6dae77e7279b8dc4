// Bitmap contexts: filling, clipping and drawing images, checked pixel by pixel in every pixel layout the
// render formats use.
#include <Dravia/Dravia.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Takes over the reference returned by a Create call and gives it back at the end of the scope, so
// an ASSERT that returns early from a test still releases the color space.
struct Space
{
    DRColorSpaceRef s;
    explicit Space(DRColorSpaceRef space) : s(space) {}
    ~Space() { DRColorSpaceRelease(s); }
};

// The offset counts bytes, and offset + 4 must stay within the buffer, since nothing checks it.
// The memcpy allows an offset of any alignment. The word has the host's byte order: on a
// little-endian machine the BGRA bytes {0, 128, 255, 255} read as 0xffff8000, that is alpha, red,
// green, blue from the top.
uint32_t word_at(const std::vector<uint8_t> &buffer, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, buffer.data() + offset, 4);
    return v;
}

// Fills the left half of a 4 x 2 bitmap with opaque orange (1, 0.5, 0) through a context and checks the
// bytes of both halves. Row 0 in memory is the top row.
struct FormatCase
{
    const char *name;
    // Only bpc is passed when the context is created. The context has to work out bpp from bpc,
    // the color space and info, and the test compares its answer with this value.
    size_t bpc, bpp;
    uint32_t info;
    // Picks the device gray space instead of device RGB. Together with info 0 it also selects the
    // comparison with a tolerance.
    bool gray;
    std::vector<uint8_t> orange; // the bytes of one filled pixel
};

TEST(DraviaContext, FillsEveryRenderFormat)
{
    const float one = 1.0f;
    std::vector<uint8_t> f_one(4);
    std::memcpy(f_one.data(), &one, 4);
    std::vector<uint8_t> rgbaf;
    // Green is 128 / 255 and not 0.5 because the expected bytes are compared exactly, and the
    // float layout is expected to hold the color after rounding to 8 bits: 0.5 becomes 128, then
    // 128 / 255, about 0.50196.
    for (float v : {1.0f, 128 / 255.0f, 0.0f, 1.0f}) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        rgbaf.insert(rgbaf.end(), b, b + 4);
    }
    // The wider layouts show the same 8-bit step: the half 0x3804 is 0.5 * (1 + 4 / 1024), about
    // 0.50195, the nearest half to 128 / 255. In the layouts with an unused byte, that byte is
    // expected to be 255 after a fill, while the unused top bit of the 16-bit layouts stays 0.
    const std::vector<FormatCase> cases = {
        {"ARGB8888", 8, 32, 0x2, false, {255, 255, 128, 0}},
        {"BGRA8888", 8, 32, 0x2002, false, {0, 128, 255, 255}},
        {"XRGB8888", 8, 32, 0x6, false, {255, 255, 128, 0}},
        {"BRGX8888", 8, 32, 0x2006, false, {0, 128, 255, 255}},
        {"XRGB1555", 5, 16, 0x6, false, {0x7e, 0x00}},  // 11111 10000 00000 big-endian
        {"BGRX5551", 5, 16, 0x1006, false, {0x00, 0x7e}},
        {"S8", 8, 8, 0x7, true, {255}},
        {"A8 (gray)", 8, 8, 0x0, true, {164}},           // linear-light luminance of the orange
        {"RGBAh", 16, 64, 0x0, false, {0x00, 0x3c, 0x04, 0x38, 0x00, 0x00, 0x00, 0x3c}},
        {"RGBAf", 32, 128, 0x101, false, rgbaf},
        {"Af", 32, 32, 0x0, false, f_one},
    };
    for (const FormatCase &fc : cases) {
        SCOPED_TRACE(fc.name);
        Space space(fc.gray ? DRColorSpaceCreateDeviceGray() : DRColorSpaceCreateDeviceRGB());
        // With the 3 extra bytes the second row starts at an odd offset, for example 4 * 2 + 3 =
        // 11 for a 16-bit pixel, so code that assumes aligned pixels or tightly packed rows would
        // fail here.
        const size_t bytes = fc.bpp / 8, row = 4 * bytes + 3; // odd row bytes on purpose
        // Starts at zero, so the unfilled half can be compared with zero bytes in every layout.
        std::vector<uint8_t> buffer(row * 2, 0);
        DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 2, fc.bpc, row, space.s, fc.info);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(DRBitmapContextGetBitsPerPixel(c), fc.bpp);
        DRContextSetRGBFillColor(c, 1, 0.5f, 0, 1);
        // The rectangle is as high as the bitmap, so both rows are filled and only x decides
        // whether a pixel is orange.
        DRContextFillRect(c, DRRectMake(0, 0, 2, 2));
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 4; ++x) {
                const std::vector<uint8_t> got(buffer.begin() + long(y * row + x * bytes),
                                               buffer.begin() + long(y * row + (x + 1) * bytes));
                if (x < 2) {
                    // S8 is gray too but has info 0x7 and must match exactly. Only the layout with
                    // info 0 gets a tolerance of 1, because its value is a computed luminance that
                    // depends on rounding.
                    if (fc.gray && fc.info == 0)
                        EXPECT_NEAR(got[0], fc.orange[0], 1) << x << "," << y;
                    else
                        EXPECT_EQ(got, fc.orange) << x << "," << y;
                } else
                    EXPECT_EQ(got, std::vector<uint8_t>(bytes, 0)) << x << "," << y;
            }
        // Bytes past the pixels of a row are never touched.
        EXPECT_EQ(buffer[4 * bytes], 0);
        DRContextRelease(c);
    }
}

TEST(DraviaContext, UserSpaceIsBottomUpAndScaled)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    std::vector<uint8_t> buffer(4 * 4 * 4, 0);
    // Info 0x2002 with 8 bits per component is the BGRA layout, so word_at gives 0xAARRGGBB values
    // on a little-endian host. The row is 4 pixels * 4 bytes = 16, which explains the offsets y *
    // 16 + x * 4 below.
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 4, 8, 16, rgb.s, 0x2002);
    ASSERT_NE(c, nullptr);
    DRContextSetRGBFillColor(c, 0, 0, 1, 1);
    DRContextFillRect(c, DRRectMake(0, 0, 1, 1)); // bottom-left pixel: last row in memory
    DRContextScaleCTM(c, 2, 2);
    DRContextSetRGBFillColor(c, 0, 1, 0, 1);
    // Under the scale by 2 this covers x 2 to 4 and y 2 to 4 in bitmap pixels. Counted from the
    // bottom, those are rows 0 and 1 in memory.
    DRContextFillRect(c, DRRectMake(1, 1, 1, 1)); // top-right 2 x 2
    EXPECT_EQ(word_at(buffer, 3 * 16), 0xff0000ffu);
    EXPECT_EQ(word_at(buffer, 0 * 16 + 2 * 4), 0xff00ff00u);
    EXPECT_EQ(word_at(buffer, 1 * 16 + 3 * 4), 0xff00ff00u);
    // The pixel just below the green square. It would be painted if the rectangle were placed or
    // scaled wrongly in y.
    EXPECT_EQ(word_at(buffer, 2 * 16 + 2 * 4), 0u);
    // The reported matrix holds only what the caller applied. The flip from bottom-up coordinates
    // to top-down memory does not show in it, so d is +2 and not negative.
    const DRAffineTransform ctm = DRContextGetCTM(c);
    EXPECT_FLOAT_EQ(ctm.a, 2);
    EXPECT_FLOAT_EQ(ctm.d, 2);
    DRContextResetState(c);
    EXPECT_TRUE(DRAffineTransformIsIdentity(DRContextGetCTM(c)));
    // Had the zero scale been accepted, the next rectangle would have no width and the top-left
    // pixel would stay empty.
    DRContextScaleCTM(c, 0, 1); // singular: refused, the context stays usable
    DRContextFillRect(c, DRRectMake(0, 3, 1, 1));
    EXPECT_EQ(word_at(buffer, 0), 0xff000000u); // opaque black after the reset
    DRContextRelease(c);
}

TEST(DraviaContext, SavedStatesComeBackWithTheirColourClipAndTransform)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    std::vector<uint8_t> buffer(4 * 4 * 4, 0);
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 4, 8, 16, rgb.s, 0x2002);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DRBitmapContextGetHeight(c), 4u);
    EXPECT_EQ(DRBitmapContextGetBitsPerComponent(c), 8u);
    EXPECT_EQ(DRBitmapContextGetBitmapInfo(c), 0x2002u);
    // The context hands back the very color space it was created with, compared by pointer. The
    // call adds no reference for the caller, so nothing is released here.
    EXPECT_EQ(DRBitmapContextGetColorSpace(c), rgb.s);
    DRContextSetRGBFillColor(c, 1, 0, 0, 1);
    // Stores red, no clip and the identity transform. The blue color, the clip and the translation
    // set below must all vanish with the first restore.
    DRContextSaveGState(c);
    DRContextSetRGBFillColor(c, 0, 0, 1, 1);
    // The clip has to come before the translation. It then stays at x 0 to 2 while the fill moves
    // to x 1 to 3, leaving pixel 1 alone painted. Set afterwards, the clip would move along and
    // pixel 2 would turn blue as well.
    DRContextClipToRect(c, DRRectMake(0, 0, 2, 4));
    DRContextTranslateCTM(c, 1, 0);
    DRContextFillRect(c, DRRectMake(0, 3, 2, 1)); // top row, x 1..2, cut at x 2 by the clip
    EXPECT_EQ(word_at(buffer, 0), 0u);
    EXPECT_EQ(word_at(buffer, 4), 0xff0000ffu);
    EXPECT_EQ(word_at(buffer, 8), 0u);
    DRContextRestoreGState(c);
    DRContextRestoreGState(c); // nothing saved any more: the state stays
    EXPECT_TRUE(DRAffineTransformIsIdentity(DRContextGetCTM(c)));
    // Red again, no clip, no translation; a path built before a rectangle fill survives it.
    DRContextBeginPath(c);
    DRContextAddRect(c, DRRectMake(0, 0, 1, 1));
    DRContextFillRect(c, DRRectMake(3, 3, 1, 1));
    EXPECT_EQ(word_at(buffer, 12), 0xffff0000u);
    DRContextConcatCTM(c, DRAffineTransformMakeTranslation(0, 1));
    DRContextFillPath(c); // the path was built before the translation
    DRContextFlush(c);
    // Memory row 3 is y 0, where the rectangle was when it was added. Points are fixed by the
    // transform in force at that moment. If the path were transformed at fill time, it would land
    // one row higher, in memory row 2, which is checked to be empty.
    EXPECT_EQ(word_at(buffer, 3 * 16), 0xffff0000u);
    EXPECT_EQ(word_at(buffer, 2 * 16), 0u);
    DRContextRelease(c);
}

TEST(DraviaContext, ClipsToRectsAndRegions)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    std::vector<uint8_t> buffer(4 * 4 * 4, 0);
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 4, 8, 16, rgb.s, 0x2002);
    // The first rectangle is the whole left column, the second a single pixel in the opposite
    // corner, so the region is not one rectangle and a clip to its bounding box would fail the
    // test.
    const DRRect a = DRRectMake(0, 0, 1, 4), b = DRRectMake(3, 3, 1, 1);
    DRSBoundingShapeRef shape = DRSBoundingShapeCreate();
    DRSBoundingShapeAddRect(shape, &a);
    DRSBoundingShapeAddRect(shape, &b);
    DRSRegionRef region = DRSBoundingShapeGetRegion(shape);
    // The region becomes the current path first, and DRContextClip then turns that path into the
    // clip. The calls only work in this order.
    DRContextReplacePathWithShapePath(c, region);
    DRContextClip(c);
    DRContextSetRGBFillColor(c, 1, 1, 1, 1);
    // The fill asks for the whole bitmap, so whatever stays zero was held back by the clip alone.
    DRContextFillRect(c, DRRectMake(0, 0, 4, 4));
    // Region rectangles are bottom-up device pixels: (3, 3) is the top-right pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Here y counts rows in memory, so the region's pixel (3, 3) is tested as y == 0.
            const bool inside = x == 0 || (x == 3 && y == 0);
            EXPECT_EQ(word_at(buffer, size_t(y * 16 + x * 4)), inside ? 0xffffffffu : 0u) << x << "," << y;
        }
    // Drops the region clip, which shares no pixel with the rectangle clipped to next.
    DRContextResetState(c);
    DRContextClipToRect(c, DRRectMake(1, 1, 2, 2));
    DRContextSetCompositeOperation(c, kDRCompositeCopy);
    // Alpha 0.5 rounds to 128, and red premultiplied with it is 128 too, which gives the word
    // 0x80800000.
    DRContextSetRGBFillColor(c, 1, 0, 0, 0.5f);
    DRContextFillRect(c, DRRectMake(0, 0, 4, 4));
    EXPECT_EQ(word_at(buffer, 1 * 16 + 1 * 4), 0x80800000u); // copy replaces with premultiplied red
    // Outside the clip even a copy changes nothing: this pixel keeps the white of the first fill,
    // and the next one, which neither fill reached, stays zero.
    EXPECT_EQ(word_at(buffer, 0), 0xffffffffu);
    EXPECT_EQ(word_at(buffer, 1 * 16 + 3 * 4), 0u);
    DRSReleaseRegion(region);
    DRSBoundingShapeRelease(shape);
    DRContextRelease(c);
}

// Makes an image with 8 bits per component, 32 bits per pixel and no padding between rows. No
// release callback is given, so the vector keeps ownership of the bytes; callers keep it alive and
// unchanged until they have released the image.
DRImageRef make_image(std::vector<uint8_t> &pixels, size_t w, size_t h, uint32_t info, DRColorSpaceRef space)
{
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
    DRImageRef image = DRImageCreate(w, h, 8, 32, w * 4, space, info, provider, nullptr, false, 0);
    // Gives up the local reference, so the returned image is all the caller has to release.
    DRDataProviderRelease(provider);
    return image;
}

TEST(DraviaContext, DrawsImagesUprightAndScaled)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    // 2 x 2 big-endian ARGB image: top row red, green; bottom row blue, white.
    std::vector<uint8_t> pixels = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    DRImageRef image = make_image(pixels, 2, 2, 0x2, rgb.s);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> buffer(4 * 4 * 4, 0);
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 4, 8, 16, rgb.s, 0x2002);
    // The image is stretched to twice its size, so each of its pixels becomes a 2 x 2 block. Its
    // first row must come out at the top although user space runs bottom-up, and with the default
    // interpolation the blocks keep hard edges.
    DRContextDrawImage(c, DRRectMake(0, 0, 4, 4), image);
    const uint32_t expected[4][4] = {{0xffff0000u, 0xffff0000u, 0xff00ff00u, 0xff00ff00u},
                                     {0xffff0000u, 0xffff0000u, 0xff00ff00u, 0xff00ff00u},
                                     {0xff0000ffu, 0xff0000ffu, 0xffffffffu, 0xffffffffu},
                                     {0xff0000ffu, 0xff0000ffu, 0xffffffffu, 0xffffffffu}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(word_at(buffer, size_t(y * 16 + x * 4)), expected[y][x]) << x << "," << y;
    DRContextRelease(c);

    // A 2x downscale of a black and white checkerboard averages to gray.
    std::vector<uint8_t> checker;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.insert(checker.end(), {v, v, v, 255});
        }
    DRImageRef board = DRImageCreate(4, 4, 8, 32, 16, rgb.s, 0x2002,
                                     DRDataProviderCreateWithData(nullptr, checker.data(), checker.size(), nullptr),
                                     nullptr, true, 0);
    // The provider was created inside the argument list and has no variable, so the creator's
    // reference is given up through the getter, which adds none of its own.
    DRDataProviderRelease(DRImageGetDataProvider(board)); // the image holds its own reference
    std::vector<uint8_t> small(2 * 2 * 4, 0);
    DRContextRef s = DRBitmapContextCreate(small.data(), 2, 2, 8, 8, rgb.s, 0x2002);
    DRContextSetCompositeOperation(s, kDRCompositeCopy);
    // Averaging is what this quality must deliver. Picking a single source pixel would give pure 0
    // or 255 in every result.
    DRContextSetInterpolationQuality(s, kDRInterpolationHigh);
    DRContextDrawImage(s, DRRectMake(0, 0, 2, 2), board);
    for (size_t i = 0; i < small.size(); i += 4) {
        // Each 2 x 2 block holds two black and two white pixels: (0 + 0 + 255 + 255) / 4 = 127.5.
        // The tolerance of 2 leaves room for the filter's rounding, while alpha is 255 throughout
        // and must stay exact.
        EXPECT_NEAR(small[i], 128, 2);
        EXPECT_EQ(small[i + 3], 255);
    }
    DRContextRelease(s);
    DRImageRelease(board);
    DRImageRelease(image);
}

TEST(DraviaContext, FillsWithPatternColours)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    // A 2 x 1 cell: red then blue, repeated across a 4 x 2 bitmap.
    std::vector<uint8_t> cell = {255, 255, 0, 0, 255, 0, 0, 255};
    DRImageRef image = make_image(cell, 2, 1, 0x2, rgb.s);
    DRPatternRef pattern = DRPatternCreateWithImage(image);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(DRPatternGetType(pattern), 0);
    EXPECT_TRUE(DRRectEqualToRect(DRPatternGetBounds(pattern), DRRectMake(0, 0, 2, 1)));
    // The pattern is reported as not opaque even though both pixels of the cell have alpha 255.
    EXPECT_FALSE(DRPatternIsOpaque(pattern));
    EXPECT_TRUE(DRPatternIsColored(pattern));
    // No base color space is needed because the cell brings its own colors. The pattern color
    // therefore has a single component, its alpha.
    DRColorSpaceRef pattern_space = DRColorSpaceCreatePattern(nullptr);
    const DRFloat alpha = 1;
    DRColorRef color = DRColorCreateWithPattern(pattern_space, pattern, &alpha);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(DRColorGetPattern(color), pattern);
    std::vector<uint8_t> buffer(4 * 2 * 4, 0);
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 4, 2, 8, 16, rgb.s, 0x2002);
    DRContextSetFillColorWithColor(c, color);
    DRContextFillRect(c, DRRectMake(0, 0, 4, 2));
    // The cell starts at x 0, so even columns are red and odd ones blue. It is one pixel high and
    // repeats upwards too, which makes both rows equal.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(word_at(buffer, size_t(y * 16 + x * 4)), x % 2 == 0 ? 0xffff0000u : 0xff0000ffu) << x << "," << y;
    DRContextRelease(c);
    DRColorRelease(color);
    DRColorSpaceRelease(pattern_space);
    DRPatternRelease(pattern);
    DRImageRelease(image);
}

TEST(DraviaContext, FillsPathsWithTheWindingRule)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    std::vector<uint8_t> buffer(6 * 6 * 4, 0);
    DRContextRef c = DRBitmapContextCreate(buffer.data(), 6, 6, 8, 24, rgb.s, 0x2002);
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathAddRect(path, nullptr, DRRectMake(0, 0, 6, 6));
    // Points inside both rectangles have a winding number of 2. That is not zero, so the winding
    // rule fills them, but it is even, so the even-odd rule leaves them out.
    DRPathAddRect(path, nullptr, DRRectMake(2, 2, 2, 2)); // same direction: the hole stays filled
    DRContextAddPath(c, path);
    DRContextSetRGBFillColor(c, 1, 1, 1, 1);
    DRContextFillPath(c);
    // Memory row 2 is y 3 from the bottom, so this pixel lies within the inner rectangle, x 2 to 4
    // and y 2 to 4.
    EXPECT_EQ(word_at(buffer, 2 * 24 + 2 * 4), 0xffffffffu);
    // The last argument selects the even-odd rule. The path can still be queried here because
    // filling used up the context's current path, not this object.
    EXPECT_TRUE(DRPathContainsPoint(path, nullptr, DRPointMake(3, 3), false));
    EXPECT_FALSE(DRPathContainsPoint(path, nullptr, DRPointMake(3, 3), true));
    EXPECT_FALSE(DRPathContainsPoint(path, nullptr, DRPointMake(7, 3), false));
    DRPathRelease(path);
    DRContextRelease(c);
}

TEST(DraviaContext, SetDataRebindsTheSameContext)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    // One row of 3 pixels needs 12 bytes. The other 4 are padding, to match the 16 row bytes
    // passed below.
    std::vector<uint8_t> first(2 * 2 * 4, 0), second(3 * 1 * 4 + 4, 0);
    DRContextRef c = DRBitmapContextCreate(first.data(), 2, 2, 8, 8, rgb.s, 0x2002);
    DRContextScaleCTM(c, 5, 5);
    // The context takes on a new size, buffer and row length in place, and its graphics state
    // starts afresh.
    ASSERT_TRUE(DRBitmapContextSetData(c, 0, 0, 3, 1, second.data(), 8, 32, 16));
    EXPECT_TRUE(DRAffineTransformIsIdentity(DRContextGetCTM(c)));
    // With the old scale of 5 this rectangle would begin at x 5, outside the 3 pixel wide bitmap.
    // No color was set, so the fill uses the default opaque black.
    DRContextFillRect(c, DRRectMake(1, 0, 1, 1));
    EXPECT_EQ(word_at(second, 4), 0xff000000u);
    EXPECT_EQ(word_at(second, 0), 0u);
    EXPECT_EQ(first, std::vector<uint8_t>(16, 0));
    // Three pixels need 12 bytes per row and only 4 are offered. The failed call also lets go of
    // the buffer bound before, so the next fill must not reach it.
    EXPECT_FALSE(DRBitmapContextSetData(c, 0, 0, 3, 1, second.data(), 8, 32, 4)); // row bytes too small
    DRContextFillRect(c, DRRectMake(0, 0, 3, 1));                                   // unbound: nothing
    EXPECT_EQ(word_at(second, 0), 0u);
    DRContextRelease(c);
}

TEST(DraviaContext, RefusesBadArguments)
{
    Space rgb(DRColorSpaceCreateDeviceRGB());
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(DRBitmapContextCreate(buffer.data(), 0, 2, 8, 16, rgb.s, 0x2002), nullptr);
    // Four pixels of 4 bytes need 16 bytes per row, twice what is given.
    EXPECT_EQ(DRBitmapContextCreate(buffer.data(), 4, 2, 8, 8, rgb.s, 0x2002), nullptr);  // rows too short
    EXPECT_EQ(DRBitmapContextCreate(buffer.data(), 4, 2, 8, 16, nullptr, 0x2002), nullptr);
    // The 12 row bytes are just enough for 4 pixels of 3 bytes, so the refusal can only come from
    // the pixel layout and not from the row length.
    EXPECT_EQ(DRBitmapContextCreate(buffer.data(), 4, 2, 8, 12, rgb.s, 0), nullptr);      // 24-bit RGB
    // Four bytes per pixel times this width does not fit in size_t, so the size has to be checked
    // before it is multiplied or a wrapped, far too small value would pass.
    EXPECT_EQ(DRBitmapContextCreate(nullptr, SIZE_MAX / 2, SIZE_MAX / 2, 8, 0, rgb.s, 0x2002), nullptr);
    // 2^20 * 2^20 * 4 = 2^42 bytes fits in a 64-bit size_t without overflow, yet such a bitmap is
    // refused as well.
    EXPECT_EQ(DRBitmapContextCreate(nullptr, 1u << 20, 1u << 20, 8, 0, rgb.s, 0x2002), nullptr);
    // Here the row length is given by the caller, and multiplying it by the 4 rows is what
    // overflows.
    EXPECT_EQ(DRBitmapContextCreate(nullptr, 4, 4, 8, SIZE_MAX, rgb.s, 0x2002), nullptr);
    // Null arguments are ignored.
    DRContextFillRect(nullptr, DRRectMake(0, 0, 1, 1));
    DRContextDrawImage(nullptr, DRRectMake(0, 0, 1, 1), nullptr);
    // With null data and 0 row bytes the context supplies the memory itself and computes the row
    // length, 4 * 4 = 16.
    DRContextRef c = DRBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb.s, 0x2002);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DRBitmapContextGetBytesPerRow(c), 16u);
    DRContextDrawImage(c, DRRectMake(0, 0, 1, 1), nullptr);
    // The infinite rectangle must be cut to the bitmap without overflowing. Word 15 is the last of
    // the 4 * 4 pixels, and it has to be read before the release because the memory came from the
    // context.
    DRContextFillRect(c, DRRectInfinite);
    EXPECT_EQ(static_cast<uint32_t *>(DRBitmapContextGetData(c))[15], 0xff000000u);
    DRContextRelease(c);
}

} // namespace

namespace {

// Images in every drawable layout are read correctly: each holds opaque orange then a half-transparent
// white pixel (or, without alpha, white), drawn 1:1 into a premultiplied BGRA bitmap.
struct ImageCase
{
    const char *name;
    size_t bpc, bpp;
    uint32_t info;
    bool gray;
    std::vector<uint8_t> bytes;
    // The two expected words of the output, written as 0xAARRGGBB with premultiplied color.
    uint32_t first, second;
};

// Lays the values out one after another in the host's byte order, as pixel memory for the float
// layout.
std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

TEST(DraviaContext, DrawsImagesOfEveryLayout)
{
    // Straight white with alpha 128 must be multiplied on the way in and so ends as 0x80808080,
    // like the premultiplied cases. The unused bytes hold 0 and 9 to show that they are not taken
    // for alpha. Five-bit green 16 widens to 16 * 255 / 31, about 132 or 0x84, hence 0xffff8400. A
    // half or float of 0.5 becomes 128.
    const std::vector<ImageCase> cases = {
        {"ARGB premultiplied", 8, 32, 0x2, false, {255, 255, 128, 0, 128, 128, 128, 128}, 0xffff8000u, 0x80808080u},
        {"BGRA premultiplied", 8, 32, 0x2002, false, {0, 128, 255, 255, 128, 128, 128, 128}, 0xffff8000u, 0x80808080u},
        {"RGBA straight", 8, 32, 0x3, false, {255, 128, 0, 255, 255, 255, 255, 128}, 0xffff8000u, 0x80808080u},
        {"XRGB", 8, 32, 0x6, false, {0, 255, 128, 0, 9, 255, 255, 255}, 0xffff8000u, 0xffffffffu},
        {"BGRX", 8, 32, 0x2006, false, {0, 128, 255, 0, 255, 255, 255, 9}, 0xffff8000u, 0xffffffffu},
        {"XRGB1555", 5, 16, 0x6, false, {0x7e, 0x00, 0x7f, 0xff}, 0xffff8400u, 0xffffffffu},
        {"BGRX5551", 5, 16, 0x1006, false, {0x00, 0x7e, 0xff, 0x7f}, 0xffff8400u, 0xffffffffu},
        {"gray", 8, 8, 0x0, true, {64, 255}, 0xff404040u, 0xffffffffu},
        {"RGBA half", 16, 64, 0x0, false, {0x00, 0x3c, 0x04, 0x38, 0x00, 0x00, 0x00, 0x3c,
                                           0x00, 0x38, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38}, 0xffff8000u, 0x80808080u},
        {"RGBA float", 32, 128, 0x101, false, floats({1, 128 / 255.0f, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f}), 0xffff8000u, 0x80808080u},
    };
    for (const ImageCase &ic : cases) {
        SCOPED_TRACE(ic.name);
        Space space(ic.gray ? DRColorSpaceCreateDeviceGray() : DRColorSpaceCreateDeviceRGB());
        std::vector<uint8_t> bytes = ic.bytes;
        DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
        // The image has a single row, so the size of the whole vector is also its row length.
        DRImageRef image = DRImageCreate(2, 1, ic.bpc, ic.bpp, bytes.size(), space.s, ic.info, provider, nullptr, false, 0);
        DRDataProviderRelease(provider);
        ASSERT_NE(image, nullptr);
        Space rgb(DRColorSpaceCreateDeviceRGB());
        uint32_t out[2] = {0, 0};
        DRContextRef c = DRBitmapContextCreate(out, 2, 1, 8, 8, rgb.s, 0x2002);
        // Copy stores the converted pixels without blending, so the half-transparent one can be
        // compared directly.
        DRContextSetCompositeOperation(c, kDRCompositeCopy);
        DRContextDrawImage(c, DRRectMake(0, 0, 2, 1), image);
        EXPECT_EQ(out[0], ic.first);
        EXPECT_EQ(out[1], ic.second);
        DRContextRelease(c);
        DRImageRelease(image);
    }
}

TEST(DraviaContext, ColourMatchesImagesAndFills)
{
    // A generic RGB (gamma 1.8) mid-gray is lighter than sRGB mid-gray: it lands higher in the bitmap.
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    std::vector<uint8_t> bytes = {128, 128, 128, 255};
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRImageRef image = DRImageCreate(1, 1, 8, 32, 4, generic, 0x2002, provider, nullptr, false, 0);
    DRDataProviderRelease(provider);
    Space display(DRColorSpaceCreateDisplayRGB());
    uint32_t out = 0;
    DRContextRef c = DRBitmapContextCreate(&out, 1, 1, 8, 4, display.s, 0x2002);
    DRContextDrawImage(c, DRRectMake(0, 0, 1, 1), image);
    // The image is gray, so one channel is enough, and the low byte is read. (128 / 255)^1.8 is
    // about 0.289, which encodes to about 0.574, and 0.574 * 255 is about 146.
    EXPECT_NEAR(int(out & 0xff), 146, 1); // 255 * encode_sRGB((128/255)^1.8)
    EXPECT_EQ(out >> 24, 0xffu);
    // A fill must go through the same conversion as an image: 0.5^1.8 is about 0.287 and also ends
    // near 146. The fourth component is alpha.
    const DRFloat half[4] = {0.5f, 0.5f, 0.5f, 1};
    DRColorRef color = DRColorCreate(generic, half);
    DRContextSetFillColorWithColor(c, color);
    DRContextFillRect(c, DRRectMake(0, 0, 1, 1));
    EXPECT_NEAR(int(out & 0xff), 146, 1);
    DRColorRelease(color);
    DRContextRelease(c);
    DRImageRelease(image);
    DRColorSpaceRelease(generic);
}

TEST(DraviaContext, ShadowedLayoutsKeepUntouchedPixelsExactly)
{
    // Half floats that 8 bits cannot hold survive a fill that does not cover them.
    Space rgb(DRColorSpaceCreateDeviceRGB());
    // Two pixels of four halves each, so index 4 is the red and index 7 the alpha of the second
    // pixel. 0x3555 is about 0.333 and 0x3c00 is 1.
    std::vector<uint16_t> pixels = {0x3555, 0x3555, 0x3555, 0x3c00, 0x3555, 0x3555, 0x3555, 0x3c00};
    DRContextRef c = DRBitmapContextCreate(pixels.data(), 2, 1, 16, 16, rgb.s, 0);
    ASSERT_NE(c, nullptr);
    // Covers only the second pixel, with the default opaque black: its red drops to 0 and its
    // alpha stays 1, while the first pixel must keep its exact bits.
    DRContextFillRect(c, DRRectMake(1, 0, 1, 1));
    EXPECT_EQ(pixels[0], 0x3555);
    EXPECT_EQ(pixels[4], 0);
    EXPECT_EQ(pixels[7], 0x3c00);
    DRContextRelease(c);
}

} // namespace
