// The Direct3D 9 back end on the OpenGL device against the software back end: the same scenes
// (fills, rounded corners, borders, groups, masks, rotated layers, every image format) agree
// within a small tolerance away from antialiased edges, with procedural edges and with both edge
// texture variants, with rows top-down and bottom-up, over the whole frame and a part of it.

#include "dx9-scene-support.h"
#include "layer-test-support.h"
#include "ogl-test-support.h"

#include "ogl/shadow.h"
#include "ogl/shape.h"
#include "ogl/surface.h"
#include "ogl/software/context.h"
#include "ogl/layer-list.h"
#include "render/images/image.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/pattern.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using namespace DX9Scene;

namespace {

// The scene documents repeat these numbers as text (the root layer is 96 x 80 at 48 40), so a
// change here has to be made there as well.
constexpr uint32_t kWidth = 96, kHeight = 80;

// Why nothing was compared: the GL device needs Mesa's EGL and its llvmpipe driver.
std::string no_gl_device(const std::string &error, const char *what)
{
    return "EGL cannot start here (" + error + "): the " + what +
           " are not compared (packages libegl-mesa0 and libgl1-mesa-dri)";
}
// Largest difference compare() is given for ordinary draws. Blurs, the five-bit image formats and
// the draw without a program bring their own limits.
constexpr int kTolerance = 3;

struct SceneRow {
    const char *name;
    const char *layers;     // sublayers of a 96 x 80 root with a grey backdrop
};

// Each row aims at one way of drawing. In the groups row the two 40 x 40 squares lie 26 and 16
// apart and so overlap by 14 x 24; there, opacity applied to each square instead of to the group
// gives another colour. In the rounded corners row the 30 x 30 layer with radius 15 is a full
// circle.
const SceneRow kScenes[] = {
    {"fills",
     "<TNLayer bounds=\"0 0 40 30\" position=\"24 20\" backgroundColor=\"red\"/>"
     "<TNLayer bounds=\"0 0 40 30\" position=\"60 40\" opacity=\"0.5\" backgroundColor=\"#2040ff\"/>"
     "<TNLayer bounds=\"0 0 30 20\" position=\"30 60\"><backgroundColor opacity=\"60%\">#00ff00</backgroundColor>"
     "</TNLayer>"},
    {"rounded corners",
     "<TNLayer bounds=\"0 0 60 50\" position=\"40 36\" cornerRadius=\"12\" backgroundColor=\"#ffcc00\"/>"
     "<TNLayer bounds=\"0 0 30 30\" position=\"76 56\" cornerRadius=\"15\" opacity=\"0.75\""
     " backgroundColor=\"blue\"/>"},
    {"borders",
     "<TNLayer bounds=\"0 0 50 40\" position=\"30 28\" borderWidth=\"4\" borderColor=\"white\""
     " backgroundColor=\"#804020\"/>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"68 52\" cornerRadius=\"8\" borderWidth=\"3\" borderColor=\"black\"/>"},
    {"groups",
     "<TNLayer bounds=\"0 0 70 60\" position=\"48 40\" opacity=\"0.5\"><sublayers>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"20 20\" backgroundColor=\"red\"/>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"46 36\" backgroundColor=\"#00ff00\"/>"
     "</sublayers></TNLayer>"},
    {"masks",
     "<TNLayer bounds=\"0 0 64 56\" position=\"48 40\" backgroundColor=\"#ff00ff\">"
     "<mask bounds=\"0 0 40 40\" position=\"32 28\" cornerRadius=\"10\" backgroundColor=\"white\"/>"
     "</TNLayer>"
     "<TNLayer bounds=\"0 0 40 30\" position=\"24 60\" masksToBounds=\"true\" cornerRadius=\"6\""
     " backgroundColor=\"#20a0a0\"><sublayers>"
     "<TNLayer bounds=\"0 0 30 30\" position=\"40 20\" backgroundColor=\"yellow\"/>"
     "</sublayers></TNLayer>"},
    {"shadows",
     "<TNLayer bounds=\"0 0 40 30\" position=\"30 28\" backgroundColor=\"#e0e020\" shadowOpacity=\"0.8\""
     " shadowRadius=\"4\" shadowOffset=\"5 6\"/>"
     "<TNLayer bounds=\"0 0 30 30\" position=\"68 52\" cornerRadius=\"8\" backgroundColor=\"#2080ff\""
     " shadowOpacity=\"0.6\" shadowRadius=\"2\" shadowOffset=\"-4 3\"/>"},
    {"rotated",
     "<TNLayer bounds=\"0 0 40 40\" position=\"48 40\" transform=\"rotate(30deg)\" cornerRadius=\"4\""
     " backgroundColor=\"#ff8000\" borderWidth=\"2\" borderColor=\"white\"/>"},
};

// The row's text is pasted in unchecked between the sublayers tags, so it has to consist of whole
// layer elements.
std::string document(const SceneRow &scene)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<tnml xmlns=\"http://orelith.org/ns/tnml/1\">"
                       "<TNLayer bounds=\"0 0 96 80\" position=\"48 40\" backgroundColor=\"#808080\"><sublayers>") +
           scene.layers + "</sublayers></TNLayer></tnml>";
}

// The software rendering, rows top-down in memory.
std::vector<uint32_t> render_software(TNXContextRef context, bool top_down, const DRRect &rect)
{
    // Starts at zero, so pixels that a partial update leaves undrawn read as 0 in the comparison.
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    // The row order has to be the one render_device() uses for the same variant, because the two
    // buffers are compared without any reordering.
    const uint32_t flags = top_down ? kTNRenderFeatureTopDown : 0;
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, flags);
    uint8_t *first = reinterpret_cast<uint8_t *>(pixels.data());
    // The row stride is 96 * 4 = 384 bytes and stays positive for both row orders; the renderer
    // learns the direction from the flag alone.
    EXPECT_TRUE(TNRenderSoftwareSetDestination(renderer, first, size_t(kWidth) * 4, 32, nullptr, 0, 0, 0, kWidth,
                                               kHeight));
    const DRRect bounds = {{0, 0}, {DRFloat(kWidth), DRFloat(kHeight)}};
    // The bounds stay the whole frame even for a partial update; only the last argument narrows
    // what is redrawn.
    render_update(renderer, context, bounds, rect);
    // The renderer was given a pointer into the vector, so it is destroyed before the vector goes
    // to the caller.
    TNRenderOGLDestroy(renderer);
    return pixels;
}

// Takes the same arguments as render_software() plus the device that receives the drawing. An
// empty result means that no renderer could be created; the layer scene test catches that by
// comparing sizes before it compares pixels.
std::vector<uint32_t> render_device(Device &device, TNXContextRef context, bool top_down, const DRRect &rect)
{
    TNRenderOGLRef renderer =
        TNRenderOGLNew(&kTNRenderDX9Callbacks, device.renderer_device, top_down ? kTNRenderFeatureTopDown : 0);
    // The ASSERT macros return without a value and so cannot be used in a function returning a
    // vector; an EXPECT with an early return does the same job.
    EXPECT_NE(renderer, nullptr);
    if (renderer == nullptr)
        return {};
    const DRRect bounds = {{0, 0}, {DRFloat(kWidth), DRFloat(kHeight)}};
    render_update(renderer, context, bounds, rect);
    TNRenderOGLDestroy(renderer);
    // The frame is read from the device and not from the renderer, so it can still be fetched
    // after the renderer is destroyed.
    return device.pixels();
}

// One way of running a scene: how the device gets its antialiased edges, the row order, and the
// area to update. The first two are fixed when a Device is constructed, so each variant needs a
// device of its own.
struct Variant {
    EdgeCaps edges;
    bool top_down;
    DRRect rect;    // the update shape
};

// The partial rectangles sit off centre, so a wrong flip selects other rows: y 12 to 42 of an
// 80-row frame becomes 38 to 68 when counted from the other end. Procedural edges run in both row
// orders, border textures only top-down and clamp textures only bottom-up.
const Variant kVariants[] = {
    {kProceduralEdges, true, {{0, 0}, {kWidth, kHeight}}},
    {kProceduralEdges, false, {{0, 0}, {kWidth, kHeight}}},
    {kBorderEdgeTextures, true, {{0, 0}, {kWidth, kHeight}}},
    {kClampEdgeTextures, false, {{0, 0}, {kWidth, kHeight}}},
    // A part of the frame: the scissor, flipped for rows bottom-up.
    {kProceduralEdges, false, {{10, 12}, {50, 30}}},
    {kBorderEdgeTextures, true, {{30, 6}, {40, 50}}},
};

std::string describe(const Variant &v)
{
    // The casts drop fractions, which is enough for the whole-number rectangles of the table; the
    // fifth row ends in "update 10 12 50 30".
    return std::string(edge_caps_name(v.edges)) + (v.top_down ? ", top-down" : ", bottom-up") + ", update " +
           std::to_string(int(v.rect.origin.x)) + " " + std::to_string(int(v.rect.origin.y)) + " " +
           std::to_string(int(v.rect.size.width)) + " " + std::to_string(int(v.rect.size.height));
}

} // namespace

// Renders each scene in each variant with both back ends. The context is built once per scene and
// shared by all its variants, while device and renderers are new each time, so no pixels or cached
// state carry over from one variant to the next.
TEST(DX9Scene, LayerScenesAgreeWithTheSoftwareBackEnd)
{
    {
        // A small device tried first, so that a machine without a working driver gives one clear
        // message. The block ends its life before the real devices are made. Its absence fails the
        // test and does not skip it.
        Device probe(8, 8, kProceduralEdges, true);
        if (probe.gl == nullptr)
            GTEST_FAIL() << no_gl_device(probe.error, "scenes");
    }
    for (const SceneRow &scene : kScenes) {
        TNXContextRef context = context_of_document(document(scene));
        ASSERT_NE(context, nullptr) << scene.name;
        for (const Variant &v : kVariants) {
            // Names scene and variant in any failure below, which the loops would otherwise leave
            // unidentified.
            SCOPED_TRACE(std::string(scene.name) + ", " + describe(v));
            Device device(kWidth, kHeight, v.edges, v.top_down);
            ASSERT_NE(device.gl, nullptr) << device.error;
            const std::vector<uint32_t> software = render_software(context, v.top_down, v.rect);
            const std::vector<uint32_t> drawn = render_device(device, context, v.top_down, v.rect);
            // Stops here when render_device() returned an empty vector, before compare() reads
            // width * height pixels from it.
            ASSERT_EQ(drawn.size(), software.size());
            const Comparison c = compare(software, drawn, kWidth, kHeight, kTolerance);
            EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
            // Guards against an empty success: if too many pixels were left out as near an edge,
            // zero mismatches would prove little. At least 4609 of the 7680 pixels have to be
            // compared.
            EXPECT_GT(c.compared, size_t(kWidth) * kHeight * 6 / 10) << "too little of the frame is flat";
        }
        OBRelease(context);
    }
}

namespace {

// Draws through a frame's state set up by hand, as the frame routine does: on the software back
// end into memory, on the Direct3D 9 back end onto the device.
using DrawFunction = void (*)(Context *c, Render::Image *image);

// Runs one draw function on the software back end without a layer tree. Rows are always top-down
// here, as in draw_device(), so the two results can be compared directly.
std::vector<uint32_t> draw_software(DrawFunction draw, Render::Image *image)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
    TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(kWidth) * 4, 32, nullptr, 0, 0, 0, kWidth, kHeight);
    // The opaque renderer reference is the Context itself, which gives the draw function access to
    // the drawing state.
    Context *c = reinterpret_cast<Context *>(renderer);
    Shape *clip = shape_new_rect({0, 0, int32_t(kWidth), int32_t(kHeight)});
    {
        // The inner block ends the frame while the clip shape and the renderer still exist; both
        // are given up only afterwards.
        OglTest::FrameSetup frame(c, clip);
        draw(c, image);
    }
    shape_release(clip);
    TNRenderOGLDestroy(renderer);
    return pixels;
}

// The device counterpart of draw_software(). The device has to be top-down as well, which the
// tests ensure by passing true as its last constructor argument.
std::vector<uint32_t> draw_device(Device &device, DrawFunction draw, Render::Image *image)
{
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device.renderer_device, kTNRenderFeatureTopDown);
    Context *c = reinterpret_cast<Context *>(renderer);
    Shape *clip = shape_new_rect({0, 0, int32_t(kWidth), int32_t(kHeight)});
    // No render_update() runs on this path, so bounds and device are prepared by hand, before the
    // frame is set up. The software path makes neither call.
    c->_bounds = {0, 0, int32_t(kWidth), int32_t(kHeight)};
    EXPECT_TRUE(c->prepare_device());
    {
        OglTest::FrameSetup frame(c, clip);
        draw(c, image);
    }
    shape_release(clip);
    TNRenderOGLDestroy(renderer);
    return device.pixels();
}

// The image at five times its size (80 x 60 of the 96 x 80 frame), at a whole-pixel place, with
// point sampling: texel blocks of 4 x 4 become flat blocks of 20 x 20 pixels.
void draw_image_enlarged(Context *c, Render::Image *image)
{
    float texcoords[4];
    // Binding comes first because it fills in texcoords, which the quad needs. On failure the
    // ASSERT leaves only this function; the caller carries on, but the test is marked as failed.
    ASSERT_NE(c->bind_image(0, image, 0, 0x2600, 0x2600, 0, texcoords), nullptr);
    c->_state->color = 0xffffffff;
    c->_state->combiner = kCombinerTexture;
    c->_state->flags |= TextureStageState::kBlendingEnabled;
    // For the 16 x 12 test images this spans x 8 to 88 and y 8 to 68, so the whole enlarged image
    // fits in the frame with a margin on each side.
    const FloatRect rect = {8, 8, 5.0f * float(image->width()), 5.0f * float(image->height())};
    const QuadDesc desc = {&rect, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr};
    draw_image_rect_aa(c, desc, texcoords);
    // The unit is released and blending switched off again, so the frame ends without the image
    // bound.
    c->unbind_unit(0);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

// Rounded and square shapes with antialiased edges over an opaque backdrop.
void draw_edged_shapes(Context *c, Render::Image *)
{
    const FloatRect backdrop = {0, 0, float(kWidth), float(kHeight)};
    // fill_color() takes alpha in the low byte, whereas the state's colour below has it in the
    // high byte. This is an opaque grey, laid down before blending is switched on.
    fill_color(c, {&backdrop, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr}, 0x404040ff);
    c->_state->flags |= TextureStageState::kBlendingEnabled;
    // The fractions put the edges between pixels: the left edge at 6.5 covers half of a pixel
    // column and the top edge at 5.25 three quarters of a row. Whole numbers would leave the
    // straight sides without partial coverage.
    const FloatRect round = {6.5f, 5.25f, 50, 40};
    QuadDesc desc = {&round, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr};
    desc.antialias = 1;
    desc.edge_mask = 15;
    c->_state->color = 0xff20c0ff;     // vertex byte order: red 0xff, green 0xc0, blue 0x20
    fill_rounded_rect(c, desc, 14);
    const FloatRect square = {40.25f, 30.75f, 45, 38};
    // The descriptor holds a pointer to the rectangle, so only that pointer changes and the
    // antialiasing settings carry over to the second shape.
    desc.rect = &square;
    // In vertex byte order this is blue 0xc0 with alpha 0xc0, a premultiplied blue of about three
    // quarters opacity. It overlaps the round shape, so blending over an antialiased corner is
    // covered too.
    c->_state->color = 0xc0c00000;
    fill_rounded_rect(c, desc, 0);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

// Texels of a 16 x 12 image of the format in 4 x 4 blocks of one value; colours stay within their
// alpha so both back ends read valid premultiplied pixels.
// Opaque and translucent shapes drawn into a surface over 16, 12 .. 64, 52.
Surface *surface_with_shapes(Context *c)
{
    // The caller owns the surface and has to give it back with release_surface(); a null result
    // means that none could be made. The shapes stay at least 16 pixels away from each side of the
    // frame, which leaves room for the largest blur radius used.
    Surface *s = c->new_surface({16, 12, 48, 40});
    if (s == nullptr)
        return nullptr;
    // Between push and pop all drawing goes into the surface. The pop has to happen before
    // returning, or the caller's blur or shadow would not land in the frame.
    push_target(c, s);
    bind_target(c);
    const FloatRect square = {20, 16, 20, 18};
    fill_color(c, {&square, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr}, 0xff2000ff);
    const FloatRect bar = {36, 30, 24, 14};
    // Alpha is the low byte, 0x80, and no colour exceeds it, so the value is valid as
    // premultiplied. The bar spans 36 to 60 by 30 to 44 and shares a 4 x 4 corner with the square.
    fill_color(c, {&bar, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr}, 0x00608080);
    pop_target(c);
    return s;
}

// The shapes blurred with the radius in the function's name, drawn into the destination.
template <int Radius>
void draw_blurred(Context *c, Render::Image *)
{
    // The radius is a template parameter because a DrawFunction is a plain function pointer with
    // no room for an extra value.
    Surface *s = surface_with_shapes(c);
    ASSERT_NE(s, nullptr);
    // The blur runs with the texture combiner set; the colour combiner is put back afterwards so
    // that later drawing does not inherit it.
    c->_state->combiner = kCombinerTexture;
    c->blur_surface(s, float(Radius), float(Radius) / 2, nullptr);
    c->_state->combiner = kCombinerColor;
    release_surface(c, s);
}

// The shapes over their shadow (black, offset 4, 3, radius 3, opacity 0.75).
void draw_shadowed(Context *c, Render::Image *)
{
    Surface *s = surface_with_shapes(c);
    ASSERT_NE(s, nullptr);
    const float offset[2] = {4, 3};
    // As with fill_color(), the shadow colour keeps alpha in the low byte, so 0x000000ff is opaque
    // black and the 0.75 is applied on top of it.
    draw_with_shadow(c, 0x000000ff, 3, offset, 0.75f, s, TNTransform3DIdentity);
    release_surface(c, s);
}

// Combiner 12 (no program) fills a surface with the vertex colour, combined into the destination.
void draw_without_program(Context *c, Render::Image *)
{
    Surface *s = c->new_surface({10, 10, 40, 30});
    ASSERT_NE(s, nullptr);
    push_target(c, s);
    bind_target(c);
    c->_state->combiner = kCombinerNone;
    c->_state->color = 0xff0080ff;      // vertex byte order: red 0xff, green 0x80, blue 0x00
    // The quad lies inside the surface (10 to 50 by 10 to 40) and covers 32 x 24 = 768 pixels,
    // well above the 200 drawn pixels the test asks for.
    const float q[4][2] = {{12, 12}, {44, 12}, {44, 36}, {12, 36}};
    reserve_quads(c, 1);
    add_quad(c, q);
    // The quad has to be flushed while the surface is still the target and no combiner program is
    // selected; both are changed just below.
    flush_primitives(c);
    empty_primitives(c);
    c->_state->combiner = kCombinerColor;
    pop_target(c);
    // Up to here the frame itself is untouched. This step draws the surface into it with the
    // texture combiner, and the surface can be released after that.
    combine(c, kCombinerTexture, nullptr, s, nullptr, nullptr, 0);
    release_surface(c, s);
}

// One draw for the surface test. The tolerance belongs to the row because a flat fill has to match
// exactly while a blur may round differently.
struct DrawRow {
    const char *name;
    DrawFunction draw;
    int tolerance;
    bool keeps_coverage;    // a blur: the total alpha stays that of the shapes
};

// Total alpha of surface_with_shapes: 20 x 18 opaque and 24 x 14 at 0x80.
constexpr double kShapesAlpha = 20 * 18 * 255 + 24 * 14 * 128;

// Builds an image of one pixel format from repeatable pseudo-random texels, in 4 x 4 blocks of one
// value. The struct owns both the bytes and one reference to the image made from them.
struct FormatImage {
    uint32_t format;
    uint32_t bytes_per_pixel;
    std::vector<uint8_t> data;
    Render::Image *image = nullptr;

    FormatImage(uint32_t f, uint32_t bpp, int alpha_byte) : format(f), bytes_per_pixel(bpp)
    {
        const uint32_t w = 16, h = 12, row = w * bpp;
        data.resize(size_t(row) * h);
        // Seeding with the format number gives each format its own pattern, the same on every run.
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values.
        uint32_t seed = 7 + f;
        for (uint32_t by = 0; by < h / 4; ++by)
            for (uint32_t bx = 0; bx < w / 4; ++bx) {
                uint8_t pixel[4];
                seed = seed * 1103515245u + 12345u;
                // Gives 64 to 255: the remainder is at most 191. No block is so transparent that
                // its colours would nearly vanish.
                const uint8_t alpha = uint8_t(64 + (seed >> 16) % 192);
                for (uint32_t i = 0; i < bpp; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    // With an alpha byte, colours are limited to 0 through alpha; for alpha 100
                    // the remainder modulo 101 is at most 100. Without one, the full range 0 to
                    // 255 is used and the alpha computed above is ignored.
                    const uint32_t range = alpha_byte >= 0 ? alpha + 1u : 256u;
                    pixel[i] = int(i) == alpha_byte ? alpha : uint8_t((seed >> 16) % range);
                }
                for (uint32_t y = by * 4; y < by * 4 + 4; ++y)
                    for (uint32_t x = bx * 4; x < bx * 4 + 4; ++x)
                        std::memcpy(&data[size_t(y) * row + size_t(x) * bpp], pixel, bpp);
            }
        // The image is created from the member vector's storage, so data is filled completely
        // first and not resized afterwards.
        image = Render::Image::new_image(nullptr, f, w, h, 1, data.data(), &row, nullptr, nullptr);
    }
    // The destructor body runs before the members are destroyed, so the image is let go while its
    // texel bytes still exist.
    ~FormatImage()
    {
        if (image)
            Render::Object::unref(image);
    }
};

struct FormatRow {
    uint32_t format;
    uint32_t bytes_per_pixel;
    int alpha_byte;     // byte holding alpha (colours kept within it), -1 for none
    int tolerance;
};

// 5-bit channels: the software sampler widens them by a shift, the device by 255 / 31 (up to 7 apart).
constexpr int kFiveBitTolerance = 8;

// Formats 4 and 5 need the wider limit: a full 31 becomes 31 * 8 = 248 by the shift but 255 on the
// device. Formats 6 and 7 also take two bytes a pixel, yet keep the ordinary tolerance.
const FormatRow kFormats[] = {
    {0, 4, 0, kTolerance},  {1, 4, 3, kTolerance},  {2, 4, -1, kTolerance},
    {3, 4, -1, kTolerance}, {4, 2, -1, kFiveBitTolerance}, {5, 2, -1, kFiveBitTolerance},
    {6, 2, -1, kTolerance}, {7, 2, -1, kTolerance}, {8, 1, -1, kTolerance}, {9, 1, -1, kTolerance},
};

// Writes to error on success as well as on failure, so the pointer must not be null.
bool gl_device_starts(std::string *error)
{
    Device probe(8, 8, kProceduralEdges, true);
    *error = probe.error;
    return probe.gl != nullptr;
}

} // namespace

// Both back ends draw the very same image object, so a mismatch comes from how they read or sample
// the format and not from differing texels.
TEST(DX9Scene, EveryImageFormatDrawsAsInSoftware)
{
    std::string error;
    if (!gl_device_starts(&error))
        GTEST_FAIL() << no_gl_device(error, "images");
    for (const FormatRow &row : kFormats) {
        SCOPED_TRACE("format " + std::to_string(row.format));
        FormatImage image(row.format, row.bytes_per_pixel, row.alpha_byte);
        ASSERT_NE(image.image, nullptr);
        Device device(kWidth, kHeight, kProceduralEdges, true);
        const std::vector<uint32_t> software = draw_software(draw_image_enlarged, image.image);
        const std::vector<uint32_t> drawn = draw_device(device, draw_image_enlarged, image.image);
        const Comparison c = compare(software, drawn, kWidth, kHeight, row.tolerance);
        EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
        // More than 3840 pixels are needed. The image covers 4800 of the 7680, so even if all 2880
        // pixels around it count, at least 961 inside the image have to be compared too.
        EXPECT_GT(c.compared, size_t(kWidth) * kHeight / 2);
    }
}

TEST(DX9Scene, AntialiasedShapesAgreeWithEachEdgeKind)
{
    std::string error;
    if (!gl_device_starts(&error))
        GTEST_FAIL() << no_gl_device(error, "shapes");
    // Rendered once, since the edge kind is a property of the device only; the three devices are
    // all measured against this frame.
    const std::vector<uint32_t> software = draw_software(draw_edged_shapes, nullptr);
    for (EdgeCaps edges : {kProceduralEdges, kBorderEdgeTextures, kClampEdgeTextures}) {
        SCOPED_TRACE(edge_caps_name(edges));
        Device device(kWidth, kHeight, edges, true);
        const std::vector<uint32_t> drawn = draw_device(device, draw_edged_shapes, nullptr);
        const Comparison c = compare(software, drawn, kWidth, kHeight, kTolerance);
        EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
        EXPECT_GT(c.compared, size_t(kWidth) * kHeight * 7 / 10);
        // Along the edges coverage differs by method, but only a little.
        int worst = 0;
        // Looks at every pixel, including those near edges that compare() leaves out, and so
        // bounds how far the coverage methods may drift apart: 64 is about a quarter of a
        // channel's range.
        for (size_t i = 0; i < software.size(); ++i)
            worst = std::max(worst, channel_distance(software[i], drawn[i]));
        EXPECT_LE(worst, 64);
    }
}

TEST(DX9Scene, BlursShadowsAndSurfacesAgreeWithTheSoftwareBackEnd)
{
    std::string error;
    if (!gl_device_starts(&error))
        GTEST_FAIL() << no_gl_device(error, "surfaces");
    // Radii 2, 6 and 16 take full passes of 7 and 11 taps and half passes (combiners 8-11). Both
    // back ends sum each pass's samples in floating point and round once (the software one carries
    // the remainder along the row), so they differ by a unit or two and keep the same coverage.
    constexpr int kBlurTolerance = 2;
    // Only the blur rows check total alpha: a blur spreads coverage without adding any, whereas
    // the shadow adds its own and the last row does not draw the shapes at all.
    const DrawRow rows[] = {
        {"blur 2", draw_blurred<2>, kBlurTolerance, true},   {"blur 6", draw_blurred<6>, kBlurTolerance, true},
        {"blur 16", draw_blurred<16>, kBlurTolerance, true}, {"shadow", draw_shadowed, kTolerance, false},
        {"no program", draw_without_program, 0, false},
    };
    for (const DrawRow &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint32_t> software = draw_software(row.draw, nullptr);
        Device device(kWidth, kHeight, kProceduralEdges, true);
        const std::vector<uint32_t> drawn = draw_device(device, row.draw, nullptr);
        const Comparison c = compare(software, drawn, kWidth, kHeight, row.tolerance);
        EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
        EXPECT_GT(c.compared, size_t(kWidth) * kHeight / 2);
        int drawn_pixels = 0;
        double device_alpha = 0, software_alpha = 0;
        for (size_t i = 0; i < software.size(); ++i) {
            // Counted in the software frame, so that two equally blank frames cannot pass as
            // agreement.
            drawn_pixels += software[i] != 0;
            device_alpha += drawn[i] >> 24;
            software_alpha += software[i] >> 24;
        }
        EXPECT_GT(drawn_pixels, 200);
        if (row.keeps_coverage) {
            // kShapesAlpha is 91800 + 43008 = 134808 and counts the 4 x 4 overlap of the shapes
            // twice. That is 2048 to 4080 too much, depending on how the overlap is drawn, or
            // about 1.5 to 3 percent, which the 5 percent allows for.
            EXPECT_NEAR(device_alpha / kShapesAlpha, 1.0, 0.05);
            // The two back ends share that overlap, so against each other a tighter limit of one
            // percent holds.
            EXPECT_NEAR(software_alpha / device_alpha, 1.0, 0.01);
        }
    }
}

namespace {

// A root layer over a grey backdrop holding a graphics-library image as contents three times: at
// its size, enlarged with linear filtering, and rotated.
TNXContextRef context_with_image_layers(std::vector<uint32_t> *texels)
{
    // The texels live in the caller's vector, and the provider gets its storage without a release
    // callback. The vector therefore has to outlive the returned context and must not be resized
    // meanwhile. The caller also has to release the context.
    constexpr int kSide = 16;
    texels->resize(kSide * kSide);
    // A checkerboard of 4 x 4 blocks: x 5, y 0 gives 1 + 0, odd, an opaque blue. Even blocks are
    // translucent in the upper half and opaque white in the lower, so a vertical flip changes the
    // picture.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            (*texels)[size_t(y) * kSide + size_t(x)] =
                (x / 4 + y / 4) % 2 ? 0xff2060c0u : (y < 8 ? 0x80804000u : 0xffffffffu);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, texels->data(), texels->size() * 4, nullptr);
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    // Alpha first in a little-endian 32-bit word puts it in the top byte, matching the constants
    // above. Colours there do not exceed alpha, as premultiplied data requires.
    DRImageRef image = DRImageCreate(kSide, kSide, 8, 32, kSide * 4, space,
                                     kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little, provider, nullptr,
                                     false, 0);
    DRColorSpaceRelease(space);
    DRDataProviderRelease(provider);
    TNXLayerRef root = TNXLayerCreate(kTNXLayer);
    TNXLayerSetBounds(root, DRRect{{0, 0}, {DRFloat(kWidth), DRFloat(kHeight)}});
    TNXLayerSetPosition(root, DRPoint{DRFloat(kWidth) / 2, DRFloat(kHeight) / 2});
    DRColorRef grey = DRColorCreateGenericRGB(0.5f, 0.5f, 0.5f, 1);
    TNXLayerSetBackgroundColor(root, grey);
    DRColorRelease(grey);
    struct Placement {
        DRFloat x, y, side, angle;
    };
    // Sides of 16, 48 and 32 draw the 16 texels at one, three and two times their size; the last
    // layer is also turned by 0.4 radians, about 23 degrees.
    const Placement placements[] = {{14, 14, 16, 0}, {58, 26, 48, 0}, {30, 58, 32, 0.4f}};
    for (uint32_t i = 0; i < 3; ++i) {
        TNXLayerRef layer = TNXLayerCreate(kTNXLayer);
        TNXLayerSetBounds(layer, DRRect{{0, 0}, {placements[i].side, placements[i].side}});
        TNXLayerSetPosition(layer, DRPoint{placements[i].x, placements[i].y});
        TNXLayerSetContents(layer, image);
        if (placements[i].angle != 0)
            TNXLayerSetTransform(layer, TNTransform3DMakeRotation(placements[i].angle, 0, 0, 1));
        TNXLayerInsertSublayer(root, layer, i);
        // The root holds the inserted layer, so only the reference from TNXLayerCreate is dropped
        // here.
        OBRelease(layer);
    }
    DRImageRelease(image);
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXContextSetLayer(context, root);
    // The tree is flushed before the context is returned, so the caller can render it at once.
    TNXContextFlush(context);
    OBRelease(root);
    return context;
}

} // namespace

TEST(DX9Scene, ImageContentsAgreeWithTheSoftwareBackEnd)
{
    std::string error;
    if (!gl_device_starts(&error))
        GTEST_FAIL() << no_gl_device(error, "contents");
    // Declared in the test body so that the image bytes last until the context is released at the
    // end.
    std::vector<uint32_t> texels;
    TNXContextRef context = context_with_image_layers(&texels);
    const DRRect whole = {{0, 0}, {kWidth, kHeight}};
    for (bool top_down : {true, false}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        Device device(kWidth, kHeight, kProceduralEdges, top_down);
        const std::vector<uint32_t> software = render_software(context, top_down, whole);
        const std::vector<uint32_t> drawn = render_device(device, context, top_down, whole);
        const Comparison c = compare(software, drawn, kWidth, kHeight, kTolerance);
        EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
        EXPECT_GT(c.compared, size_t(kWidth) * kHeight * 6 / 10);
    }
    OBRelease(context);
}

namespace {

// An 8 x 8 pattern cell of 4 x 4 blocks, one of them translucent.
std::vector<uint32_t> block_cell()
{
    // Indexed by block row times two plus block column: x 5, y 2 picks entry 1, the green. The
    // third entry has blue equal to its alpha 0x80, so it is valid premultiplied data.
    const uint32_t kBlocks[4] = {0xffff2000u, 0xff20c040u, 0x80000080u, 0xffffffffu};
    std::vector<uint32_t> cell(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            cell[size_t(y) * 8 + size_t(x)] = kBlocks[(y / 4) * 2 + x / 4];
    return cell;
}

// The pattern as the background of a plain and of a rounded layer and as the border of a third,
// drawn through the layer drawing of a frame.
void draw_pattern_layers(Context *c, Render::Image *)
{
    // Static, so the pattern is built on the first call and reused by the later ones, outliving
    // each renderer that draws it.
    static LayerTest::CellPattern p(8, 8, block_cell());
    ASSERT_NE(p.pattern, nullptr);
    // Set up before the layer lists are built and kept until the last one is drawn.
    OglTest::FrameArena arena(c);
    Render::LayerNode *plain = LayerTest::layer_node(4, 4, 40, 32);
    plain->layer->set_background_pattern(p.pattern);
    Render::LayerNode *rounded = LayerTest::layer_node(50, 8, 40, 40);
    rounded->layer->set_background_pattern(p.pattern);
    rounded->layer->set_corner_radius(10);
    Render::LayerNode *bordered = LayerTest::layer_node(10, 44, 48, 32);
    bordered->layer->set_border_pattern(p.pattern);
    // The border is as wide as the 8 x 8 cell, so a whole cell fits across it and all four blocks
    // can show.
    bordered->layer->set_border_width(8);
    for (Render::LayerNode *n : {plain, rounded, bordered}) {
        render_layer_list(c, build_layer_list(c, n, nullptr), c->_gstate);
        // Returns the reference from layer_node() once the node's list has been drawn.
        Render::LayerNode::unref(n);
    }
}

} // namespace

TEST(DX9Scene, PatternsAgreeWithTheSoftwareBackEnd)
{
    std::string error;
    if (!gl_device_starts(&error))
        GTEST_FAIL() << no_gl_device(error, "patterns");
    const std::vector<uint32_t> software = draw_software(draw_pattern_layers, nullptr);
    for (EdgeCaps edges : {kProceduralEdges, kBorderEdgeTextures, kClampEdgeTextures}) {
        SCOPED_TRACE(edge_caps_name(edges));
        Device device(kWidth, kHeight, edges, true);
        const std::vector<uint32_t> drawn = draw_device(device, draw_pattern_layers, nullptr);
        const Comparison c = compare(software, drawn, kWidth, kHeight, kTolerance);
        EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
        EXPECT_GT(c.compared, size_t(kWidth) * kHeight / 2);
        int patterned = 0;
        // Counts exact matches of the opaque green block, a quarter of the cell. A 40 x 32 fill
        // holds 20 cells with 16 such pixels each, 320 in all, so the plain layer alone can pass
        // the limit; a frame without the pattern cannot.
        for (uint32_t pixel : software)
            patterned += pixel == 0xff20c040u;
        EXPECT_GT(patterned, 300);
    }
}
