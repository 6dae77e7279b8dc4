#include "render-test-support.h"
#include "render/model/color.h"
#include "render/images/image.h"
#include "render/model/pattern.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>
#include <Orelith/TNDebug.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TN::Render;

namespace {

// A DRPattern over a w x h image of premultiplied BGRA words (little-endian 0xAARRGGBB), with the
// image, the provider's pixels and the spaces the tests ask in.
struct PatternFixture {
    std::vector<uint32_t> pixels;
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRColorSpaceRef generic_rgb = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);     // both need
    DRColorSpaceRef generic_gray = DRColorSpaceCreateWithName(kDRColorSpaceGenericGray);   // matching
    DRImageRef image = nullptr;
    DRPatternRef pattern = nullptr;

    PatternFixture(size_t w, size_t h, std::vector<uint32_t> words) : pixels(std::move(words))
    {
        DRDataProviderRef provider =
            DRDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * 4, nullptr);
        image = DRImageCreate(w, h, 8, 32, w * 4, rgb, 0x2002, provider, nullptr, false, 0);
        DRDataProviderRelease(provider);
        pattern = DRPatternCreateWithImage(image);
    }
    ~PatternFixture()
    {
        if (pattern != nullptr)
            DRPatternRelease(pattern);
        DRImageRelease(image);
        DRColorSpaceRelease(rgb);
        DRColorSpaceRelease(generic_rgb);
        DRColorSpaceRelease(generic_gray);
    }
};

int32_t live_patterns()
{
    return live_object_counts[kTypePattern].load();
}

} // namespace

// One Pattern per DRPattern and space; another space replaces it; deallocation removes it.
TEST(RenderPattern, CacheCases)
{
    const int32_t live = live_patterns();
    PatternFixture f(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    ASSERT_NE(f.pattern, nullptr);
    Pattern *a = Pattern::pattern_for_dr_pattern(f.pattern, f.generic_rgb);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type(), uint32_t(kTypePattern));
    EXPECT_EQ(Pattern::pattern_for_dr_pattern(f.pattern, f.generic_rgb), a) << "same object twice";
    EXPECT_EQ(Object::ref_count(a), 3u) << "the cache's and two callers'";
    Object::unref(a);

    Pattern *b = Pattern::pattern_for_dr_pattern(f.pattern, f.generic_gray);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a) << "another colour space";
    EXPECT_EQ(Object::ref_count(a), 1u) << "dropped by the cache";
    EXPECT_EQ(Pattern::pattern_for_dr_pattern(f.pattern, nullptr), b) << "a null space matches";
    Object::unref(b);
    EXPECT_EQ(live_patterns(), live + 2);

    EXPECT_EQ(Object::ref_count(b), 2u);
    DRPatternRelease(f.pattern);             // will-deallocate: the entry goes
    f.pattern = nullptr;
    EXPECT_EQ(Object::ref_count(b), 1u);
    Object::unref(a);
    Object::unref(b);
    EXPECT_EQ(live_patterns(), live);

    PatternFixture g(2, 2, {0, 0, 0, 0});
    Pattern *c = Pattern::pattern_for_dr_pattern(g.pattern, g.rgb);
    ASSERT_NE(c, nullptr) << "a later request builds a new Pattern";
    Object::unref(c);
    EXPECT_EQ(Pattern::pattern_for_dr_pattern(nullptr, g.rgb), nullptr);
}

// The fields come from the DRPattern; the cell is the pattern's image as a render image.
TEST(RenderPattern, FieldsCellAndShow)
{
    PatternFixture f(2, 1, {0xffff0000, 0x80000080});
    Pattern *p = Pattern::pattern_for_dr_pattern(f.pattern, f.rgb);
    ASSERT_NE(p, nullptr);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p->matrix()[i], identity[i]) << i;
    EXPECT_EQ(p->bounds()[2], 2);
    EXPECT_EQ(p->bounds()[3], 1);
    EXPECT_EQ(p->step()[0], 2);
    EXPECT_EQ(p->step()[1], 1);
    ASSERT_NE(p->cell(), nullptr);
    EXPECT_EQ(p->cell()->width(), 2u);
    EXPECT_EQ(p->cell()->height(), 1u);
    {
        RenderTest::StderrCapture capture;
        p->show(0, 0);
        EXPECT_EQ(capture.text(),
                  "(pattern [0 0 2 1] [2 1]\n  (matrix [1 0 0 1 0 0])\n  (cell (image [2 1] [1] BGRA8888)))");
    }
    Object::unref(p);
}

// Cells rendered for patterns without an image: ceil sizes, rows (W x 4 + 31) & ~31, counted
// memory given back with the image; bounds that cannot give a cell give none.
TEST(RenderPattern, RenderedCells)
{
    PatternFixture f(2, 2, {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000});
    const uint32_t before = TNGetCurrentImageBytes();
    DRImageRef cell = Pattern::render_cell(f.pattern, f.rgb, DRRectMake(0, 0, 10.2, 3.5));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(DRImageGetWidth(cell), 11u);
    EXPECT_EQ(DRImageGetHeight(cell), 4u);
    EXPECT_EQ(DRImageGetBytesPerRow(cell), 64u);
    EXPECT_EQ(TNGetCurrentImageBytes(), before + 64 * 4 + 19);
    DRImageRelease(cell);
    EXPECT_EQ(TNGetCurrentImageBytes(), before);

    for (const DRRect &bad : {DRRectMake(0, 0, 0, 4), DRRectMake(0, 0, NAN, 4), DRRectMake(0, 0, 4, INFINITY),
                              DRRectMake(0, 0, 1e9, 1e9)})
        EXPECT_EQ(Pattern::render_cell(f.pattern, f.rgb, bad), nullptr) << bad.size.width << " x " << bad.size.height;

    // Through the seam, a Pattern renders its cell: the opaque red pattern gives an opaque cell of
    // the pattern's colour.
    PatternFixture g(2, 2, {0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000});
    Pattern::set_render_cells(true);
    Pattern *p = Pattern::pattern_for_dr_pattern(g.pattern, g.rgb);
    Pattern::set_render_cells(false);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->cell(), nullptr);
    EXPECT_EQ(p->cell()->width(), 2u);
    EXPECT_EQ(p->cell()->format(), DRPatternIsOpaque(g.pattern) ? 3u : 1u);
    Object::unref(p);
}

// A pattern colour hands its render pattern out; without the out-argument none is made.
TEST(RenderPattern, ColourConversion)
{
    PatternFixture f(1, 1, {0xff0000ff});
    DRColorSpaceRef pattern_space = DRColorSpaceCreatePattern(nullptr);
    const DRFloat alpha[1] = {1};
    DRColorRef patterned = DRColorCreateWithPattern(pattern_space, f.pattern, alpha);
    const int32_t live = live_patterns();
    EXPECT_EQ(color_from_dr_color(patterned, f.rgb, nullptr), 0u);
    EXPECT_EQ(live_patterns(), live);
    Pattern *p = nullptr;
    EXPECT_EQ(color_from_dr_color(patterned, f.rgb, &p), 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, Pattern::pattern_for_dr_pattern(f.pattern, f.rgb));
    Object::unref(p);
    Object::unref(p);
    DRColorRelease(patterned);
    DRColorSpaceRelease(pattern_space);
}
