// Tiled textures: the mip level chosen for a scale, the visible part and tile range, and the pixels
// of tile-by-tile and composed drawing against a plain bind of the same image.

#include "sw-test-support.h"
#include "ogl/image.h"
#include "ogl/layer-content.h"
#include "ogl/shape.h"
#include "ogl/tiled-draw.h"
#include "render/images/image.h"
#include "render/images/tiled-texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using SWTest::Canvas;

namespace {

// A square texture with a size and a level count but no tiles: enough to test the choice of level
// and tile range, not to draw. It is made with new and given up through unref.
class LevelsOnly : public Render::TiledTexture, public X::Allocator {
public:
    LevelsOnly(uint32_t side, uint32_t levels, int32_t first)
        : TiledTexture(side, side, nullptr, 256, 256, levels, first)
    {
    }
    uint32_t type() const override { return Render::kTypeSurface; }
    Render::Texture *tile(uint32_t, uint32_t, uint32_t, float *, float *) override { return nullptr; }
};

// The first fields are the input to choose_level, those from level on the expected result.
struct LevelCase {
    const char *what;
    uint32_t side, levels;
    int32_t first;
    float scale;            // of the gstate transform; 1 = translation only
    uint32_t min_filter;
    float bias;
    int32_t level;
    // Weight of the chosen level; 1 means that the next coarser level adds nothing.
    double fraction;
    bool trilinear, lanczos;
    // Scale left to apply at the chosen level. When minified it is scale x 2^(level - first): 0.3
    // at level 1 leaves 0.6, and 0.01 at level 3 leaves 0.08. The magnified row expects 1 although
    // its scale is 2.
    double effective;
};

// Runs choose_level for texture drawn under a gstate of scale (and translation) over clip.
TiledDraw choose(Context *c, Render::TiledTexture *t, float scale, uint32_t min_filter, float bias,
                 const IntRect &clip_rect, float tx = 0, float ty = 0)
{
    // The clip, transform and gstate live only for this call, so callers read the numbers in the
    // result and do not draw with it.
    Shape *clip = shape_new_rect(clip_rect);
    TNTransform3D m = TNTransform3DMakeScale(scale, scale, 1);
    m.m41 = tx;
    m.m42 = ty;
    Gstate g = *c->_gstate;
    g.clip = clip;
    g.transform = &m;
    // Exact comparison: a NaN scale is not equal to 1 and so takes the general path.
    g.translation_only = scale == 1;
    Gstate *previous = set_gstate(c, &g);
    TiledDraw d;
    d.choose_level(t, c, 0x2, min_filter, kFilterCodeLinear, bias, nullptr);
    // The previous gstate goes back before the clip is released, because g is a local that refers
    // to it.
    set_gstate(c, previous);
    shape_release(clip);
    return d;
}

} // namespace

TEST(OglTiledDraw, ChooseLevel)
{
    // The level wanted is -log2(scale) plus the bias and the first level: 0.5 gives 1, or 2 with a
    // bias of 1, and a first level of 1 drawn at twice its size gives 0. A scale of 0.01 would
    // give about 6.6 and is held at the last level, 3. A scale of 0.3 gives 1.737: level 1 is
    // chosen, with a weight of 1 - 0.737 = 0.263.
    const LevelCase cases[] = {
        {"half size, trilinear", 1024, 4, 0, 0.5f, kFilterCodeTrilinear, 0, 1, 1, true, false, 1},
        {"exactly level 0: trilinear off", 1024, 4, 0, 1, kFilterCodeTrilinear, 0, 0, 1, false, false, 1},
        {"0.3: between levels 1 and 2", 1024, 4, 0, 0.3f, kFilterCodeTrilinear, 0, 1, 1 - (-std::log2(0.3) - 1),
         true, false, 0.6},
        {"bias of one level", 1024, 4, 0, 0.5f, kFilterCodeTrilinear, 1, 2, 1, true, false, 2},
        {"lanczos", 1024, 4, 0, 0.5f, kFilterCodeLanczos, 0, 1, 1, false, true, 1},
        {"linear", 1024, 4, 0, 0.25f, kFilterCodeLinear, 0, 2, 1, false, false, 1},
        {"magnified: level 0 at its own scale", 1024, 4, 0, 2, kFilterCodeTrilinear, 0, 0, 1, false, false, 1},
        {"far minified: the coarsest level", 1024, 4, 0, 0.01f, kFilterCodeLinear, 0, 3, 1, false, false, 0.08},
        {"zero scale: the coarsest level", 1024, 4, 0, 0, kFilterCodeTrilinear, 0, 3, 1, true, false, 0},
        {"non-finite scale taken as 1", 1024, 4, 0, NAN, kFilterCodeTrilinear, 0, 0, 1, false, false, 1},
        {"infinite scale taken as 1", 1024, 4, 0, INFINITY, kFilterCodeTrilinear, 0, 0, 1, false, false, 1},
        {"first level 1, unscaled", 1024, 3, 1, 1, kFilterCodeLinear, 0, 1, 1, false, false, 1},
        {"first level 1, twice the size", 1024, 3, 1, 2, kFilterCodeTrilinear, 0, 0, 1, false, false, 1},
    };
    // Only lends its context and gstate; nothing is drawn on it.
    Canvas canvas(8, 8);
    for (const LevelCase &k : cases) {
        SCOPED_TRACE(k.what);
        auto *t = new LevelsOnly(k.side, k.levels, k.first);
        const TiledDraw d = choose(canvas.c, t, k.scale, k.min_filter, k.bias, {0, 0, 8, 8});
        EXPECT_EQ(d.level, k.level);
        EXPECT_NEAR(d.trilinear_fraction, k.fraction, 1e-5);
        EXPECT_EQ(d.trilinear, k.trilinear);
        EXPECT_EQ(d.lanczos, k.lanczos);
        EXPECT_NEAR(d.effective_scale, k.effective, 1e-5);
        // The tiles themselves are never filtered between levels.
        EXPECT_TRUE(d.min_filter == kFilterCodeLinear || d.min_filter == kFilterCodeNearest) << d.min_filter;
        Render::Object::unref(t);
    }
}

TEST(OglTiledDraw, VisibleRectAndTileRange)
{
    Canvas canvas(8, 8);
    auto *t = new LevelsOnly(1024, 4, 0);
    struct Case {
        const char *what;
        float scale, tx, ty;
        IntRect clip;
        int32_t level;
        // In texels of the chosen level. In the translated case the clip reaches 300 - 10.5 =
        // 289.5 by 100 - 20.25 = 79.75 texels, expected as 290 by 80.
        IntRect visible;
        // First tile and one past the last, for tiles of 256 texels: a width of 290 touches
        // columns 0 and 1, hence {0, 2}, while 260 to 270 lies wholly in column 1, hence {1, 2}.
        // An empty visible part gives {0, 0}.
        uint32_t columns[2], rows[2];
        // The part of the translation below a whole pixel.
        float fraction[2];
    } cases[] = {
        {"translated", 1, 10.5f, 20.25f, {0, 0, 300, 100}, 0, {0, 0, 290, 80}, {0, 2}, {0, 1}, {0.5f, 0.25f}},
        {"inside, second column", 1, 0, 0, {260, 300, 10, 10}, 0, {260, 300, 10, 10}, {1, 2}, {1, 2}, {0, 0}},
        {"half size: level 1 texels", 0.5f, 0, 0, {0, 0, 200, 100}, 1, {0, 0, 200, 100}, {0, 1}, {0, 1}, {0, 0}},
        {"clip beside the texture", 1, 0, 0, {2000, 0, 10, 10}, 0, {0, 0, 0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {"singular transform", 0, 0, 0, {0, 0, 10, 10}, 3, {0, 0, 0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const TiledDraw d = choose(canvas.c, t, k.scale, kFilterCodeLinear, 0, k.clip, k.tx, k.ty);
        EXPECT_EQ(d.level, k.level);
        EXPECT_EQ(d.visible.x, k.visible.x);
        EXPECT_EQ(d.visible.y, k.visible.y);
        EXPECT_EQ(d.visible.width, k.visible.width);
        EXPECT_EQ(d.visible.height, k.visible.height);
        EXPECT_EQ(d.first_column, k.columns[0]);
        EXPECT_EQ(d.column_end, k.columns[1]);
        EXPECT_EQ(d.first_row, k.rows[0]);
        EXPECT_EQ(d.row_end, k.rows[1]);
        EXPECT_FLOAT_EQ(d.translation_fraction[0], k.fraction[0]);
        EXPECT_FLOAT_EQ(d.translation_fraction[1], k.fraction[1]);
    }
    Render::Object::unref(t);

    // Both sides of the visible part beyond 4096 device pixels: coarser levels until the last.
    auto *large = new LevelsOnly(8192, 3, 0);
    // A coarser level does not shrink the area in device pixels, so the first call runs on to the
    // last level, 2. In the second one side is below the limit, which is enough to keep level 0.
    EXPECT_EQ(choose(canvas.c, large, 1, kFilterCodeLinear, 0, {0, 0, 5000, 5000}).level, 2);
    EXPECT_EQ(choose(canvas.c, large, 1, kFilterCodeLinear, 0, {0, 0, 5000, 3000}).level, 0);
    Render::Object::unref(large);
}

namespace {

// A width x height image whose texels all differ, drawn unscaled three ways into canvases of its size.
struct TiledPixels {
    uint32_t width, height;
    std::vector<uint32_t> texels;
    Render::Image *image;

    TiledPixels(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t(w) * h)
    {
        // The alpha is full and the multiplier odd, so the low 24 bits differ between texels for
        // any image of fewer than 2^24 texels. Texel 0 is 0xff000000, which is still
        // distinguishable from an untouched pixel of 0.
        for (uint32_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xff000000u | (i * 2654435761u & 0x00ffffffu);
        const uint32_t row_bytes = w * 4;
        image = Render::Image::new_image(nullptr, 1, w, h, 1, texels.data(), &row_bytes, nullptr, nullptr);
    }
    // The texel vector is a member, so it is freed only after the image has been given up here.
    ~TiledPixels() { Render::Object::unref(image); }

    // Keeps a pointer to r, so the caller's rectangle must live as long as the description is
    // used.
    QuadDesc desc(const FloatRect &r) const
    {
        QuadDesc d = {};
        d.rect = &r;
        d.transform = &TNTransform3DIdentity;
        d.translation_only = 1;
        return d;
    }
    // The image bound as one texture (or, tiled, through TiledDraw::bind) and drawn as one quad.
    std::vector<uint32_t> drawn_bound(bool tiled) const
    {
        // The braces matter: with parentheses this line would declare a function taking two ints.
        Canvas canvas{int(width), int(height)};
        const FloatRect r = {0, 0, float(width), float(height)};
        float tc[4];
        Image *record;
        if (tiled) {
            TiledDraw d;
            // Nearest filtering at scale 1 copies texels unchanged, which lets the test compare
            // whole canvases for equality.
            d.choose_level(image->tiled_view(false), canvas.c, 0, kFilterCodeNearest, kFilterCodeNearest, 0,
                           nullptr);
            record = d.bind(0, tc);
        } else {
            record = canvas.c->bind_texture(0, image, kDrawNotTiled, kFilterCodeNearest, kFilterCodeNearest, 0,
                                            nullptr, tc);
        }
        // An empty result marks a failed bind; the test checks the plain drawing for it before
        // comparing.
        if (record == nullptr)
            return {};
        // The quad is drawn by a direct call, so the state colour is set here; the tile-by-tile
        // path sets none itself.
        canvas.c->_state->color = 0xffffffff;
        draw_image_rect_aa(canvas.c, desc(r), tc);
        canvas.c->unbind_texture(record, 0);
        return canvas.pixels;
    }
    std::vector<uint32_t> drawn_tile_by_tile() const
    {
        Canvas canvas{int(width), int(height)};
        TiledDraw d;
        d.choose_level(image->tiled_view(false), canvas.c, 0, kFilterCodeNearest, kFilterCodeNearest, 0, nullptr);
        d.draw_tiles();
        return canvas.pixels;
    }
};

} // namespace

TEST(OglTiledDraw, TilesDrawTheSamePixelsAsThePlainTexture)
{
    struct Case {
        uint32_t width, height;
    } cases[] = {
        {4, 4},     // one tile: bound itself
        {300, 3},   // two columns: composed into a surface
        {5, 260},   // two rows
    };
    // The plain bind is the reference that both tiled paths must match exactly.
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
        TiledPixels p(k.width, k.height);
        ASSERT_NE(p.image, nullptr);
        const std::vector<uint32_t> plain = p.drawn_bound(false);
        ASSERT_FALSE(plain.empty());
        // Three blank canvases would also be equal, so make sure something was drawn.
        EXPECT_NE(plain[0], 0u);
        EXPECT_EQ(p.drawn_tile_by_tile(), plain);
        EXPECT_EQ(p.drawn_bound(true), plain);
    }
}

// Between two levels, trilinear drawing weighs the chosen level's tile against the next coarser
// one's by the trilinear fraction.
TEST(OglTiledDraw, TrilinearTilesBlendTwoLevels)
{
    // Level 0: 8 x 8 red; level 1: 4 x 4 blue.
    std::vector<uint32_t> pixels(64 + 16, 0xffff0000);
    // The levels lie one after the other: 64 texels of level 0, then the 16 of level 1.
    std::fill(pixels.begin() + 64, pixels.end(), 0xff0000ff);
    // Bytes per row of each level: 8 x 4 and 4 x 4.
    const uint32_t rows[2] = {32, 16};
    Render::Image *image = Render::Image::new_image(nullptr, 1, 8, 8, 2, pixels.data(), rows, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    Canvas canvas(8, 8);
    const TNTransform3D m = TNTransform3DMakeScale(0.7f, 0.7f, 1);
    Gstate g = *canvas.c->_gstate;
    g.transform = &m;
    g.translation_only = 0;
    // The gstate and its transform stay in force until draw_tiles has run, so both must outlive
    // that call.
    Gstate *previous = set_gstate(canvas.c, &g);
    TiledDraw d;
    d.choose_level(image->tiled_view(false), canvas.c, kDrawMinifiedX | kDrawMinifiedY, kFilterCodeTrilinear,
                   kFilterCodeLinear, 0, nullptr);
    ASSERT_TRUE(d.trilinear);
    ASSERT_EQ(d.level, 0);
    // log2(0.7) is about -0.515, so level 0 weighs 0.485 and level 1 0.515: red comes to about 124
    // and blue to about 131.
    const double fraction = 1 + std::log2(0.7);
    EXPECT_NEAR(d.trilinear_fraction, fraction, 1e-5);
    d.draw_tiles();
    set_gstate(canvas.c, previous);
    // The image covers 5.6 pixels each way, so this pixel lies well inside, clear of partly
    // covered edges.
    const uint32_t p = canvas.at(2, 2);
    EXPECT_EQ(p >> 24, 0xffu);
    EXPECT_NEAR(double((p >> 16) & 0xff), 255 * fraction, 2);
    EXPECT_NEAR(double(p & 0xff), 255 * (1 - fraction), 2);
    EXPECT_EQ(canvas.at(7, 7), 0u);     // 8 x 0.7 pixels are drawn
    Render::Object::unref(image);
}
