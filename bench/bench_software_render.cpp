// A 1920 x 1080 frame of 100 layers (solid, image, rounded-corner, semi-transparent and scaled
// layers) drawn with the shape operations by the software back end, beside cairo image surfaces
// drawing the same composition; and an opaque full-frame fill beside memcpy of the same bytes.

#include "ogl/shape.h"
#include "ogl/software/context.h"
#include "ogl/software/sampler.h"
#include "render/images/image.h"
#include "ratio_reporter.h"

#include <Orelith/TNRenderOGL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace TN;
using namespace TN::OGL;

namespace {

// Draws one pseudo-random list of layers with two renderers, the software back end's shape
// operations and cairo, and times both, then times an opaque full-frame fill against a plain
// memory copy of the same size. The scene and texels are built before the timing loops, so the
// loops measure drawing rather than setup. On the software side a frame object owns the pixels,
// renderer and clip, and drawing has to sit between its begin and end, because begin installs the
// state that the shape calls work on. The main function looks the measured times up by benchmark
// name and prints their ratios.
constexpr int kWidth = 1920, kHeight = 1080, kLayers = 100, kImageSide = 256;

// The scene picks a kind by layer index modulo kKindCount, so that entry must stay last; with 100
// layers and five kinds there are 20 of each. A new kind needs a case in both draw functions,
// whose default branches silently draw nothing.
enum LayerKind { kSolid, kImage, kRounded, kTranslucent, kScaled, kKindCount };

struct Layer {
    LayerKind kind;
    float x, y, w, h;
    uint32_t color;     // 0xRRGGBBAA, premultiplied
};

std::vector<Layer> make_scene()
{
    std::vector<Layer> layers;
    // The fixed seed gives both frame benchmarks the same layers. The multiplication wraps modulo
    // 2^32, which is well defined for unsigned values.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int i = 0; i < kLayers; ++i) {
        Layer l;
        l.kind = LayerKind(i % kKindCount);
        l.w = float(64 + next(320));
        l.h = float(64 + next(240));
        // Together with the size ranges this keeps layers inside the frame: x is at most 1519 and
        // w at most 383, ending at 1902 of 1920, while y is at most 759 and h at most 303, ending
        // at 1062 of 1080.
        l.x = float(next(uint32_t(kWidth - 400)));
        l.y = float(next(uint32_t(kHeight - 320)));
        const uint32_t r = next(256), g = next(256), b = next(256);
        // Halving the channels premultiplies them for an alpha of 0x80: the largest, 255 / 2 =
        // 127, stays below 128, so no channel exceeds its alpha.
        l.color = l.kind == kTranslucent ? ((r / 2) << 24 | (g / 2) << 16 | (b / 2) << 8 | 0x80)
                                         : (r << 24 | g << 16 | b << 8 | 0xff);
        // The random size is drawn first and then replaced, so an image layer uses up as many
        // random numbers as the others.
        if (l.kind == kImage)
            l.w = l.h = kImageSide;     // drawn at its own size
        layers.push_back(l);
    }
    return layers;
}

std::vector<uint32_t> make_texels()
{
    std::vector<uint32_t> texels(size_t(kImageSide) * kImageSide);
    // Red follows x and green follows y, which fit a byte because the side is 256; x = 255, y = 0
    // gives 0xffff0080. Alpha is full, so premultiplied and straight values are the same.
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x)
            texels[size_t(y) * kImageSide + size_t(x)] = 0xff000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x80;
    return texels;
}

// The software renderer with a frame's state set up, as the frame routine does.
struct SoftwareFrame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, 0x1);
    // Initialised from renderer, so it must stay declared after it. The downcast relies on the
    // renderer having been created with the software callbacks.
    SWContext *c = static_cast<SWContext *>(reinterpret_cast<Context *>(renderer));
    Shape *clip = shape_new_rect({0, 0, kWidth, kHeight});
    FrameStorage storage;
    Gstate root{};

    SoftwareFrame()
    {
        TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(kWidth) * 4, 32, nullptr, 0, 0, 0, kWidth,
                                       kHeight);
    }
    ~SoftwareFrame()
    {
        shape_release(clip);
        TNRenderOGLDestroy(renderer);
    }
    // Points the context at this object's own storage, so the object must stay where it is while a
    // frame is drawn. Clearing the states first keeps colours, flags and texture settings of the
    // previous frame from leaking into the next.
    void begin()
    {
        std::memset(storage.states, 0, sizeof(storage.states));
        c->_state = &storage.states[0];
        c->_device_state = &storage.states[1];
        c->_vertices = storage.vertices;
        c->_vertex_capacity = Context::kFrameVertices;
        c->_indices = storage.indices;
        c->_index_capacity = Context::kFrameIndices;
        root = Gstate{};
        root.clip = clip;
        root.transform = &TNTransform3DIdentity;
        root.modulation_color = 0xffffffff;
        root.shade = 255;
        root.opacity = 255;
        root.blend_mode = kBlendSourceOver;
        root.translation_only = root.axis_aligned = 1;
        begin_frame_state(c, &root);
    }
    void end() { end_frame_state(c); }
};

void draw_software(SoftwareFrame &f, const std::vector<Layer> &layers, Render::Image *image)
{
    f.begin();
    SWContext *c = f.c;
    const float whole[4] = {0, 0, 1, 1};
    for (const Layer &l : layers) {
        const FloatRect rect = {l.x, l.y, l.w, l.h};
        QuadDesc desc = {&rect, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr};
        switch (l.kind) {
        case kSolid:
        case kTranslucent:
            fill_color(c, desc, l.color);
            break;
        case kRounded:
            desc.antialias = 1;
            desc.edge_mask = 15;
            // The scene holds 0xRRGGBBAA while the state is given the reverse byte order:
            // 0x336699ff becomes 0xff996633.
            c->_state->color = __builtin_bswap32(l.color);
            c->_state->flags |= TextureStageState::kBlendingEnabled;
            fill_rounded_rect(c, desc, 16);
            // The state is shared by the layers that follow, so the flag is taken off again once
            // this shape is drawn.
            c->_state->flags &= ~TextureStageState::kBlendingEnabled;
            break;
        case kImage:
        case kScaled: {
            float t[4];
            const uint32_t filter = l.kind == kScaled ? kFilterLinear : kFilterNearest;
            c->bind_image(0, image, 0, filter, filter, 0, t);
            c->_state->source_kind[0] = kSourceTexel;
            c->_state->texcoord_scale[0][0] = c->_state->texcoord_scale[0][1] = 1;
            // Replaces the colour a rounded layer may have left in the shared state, which would
            // otherwise still be set for the image.
            c->_state->color = 0xffffffff;
            draw_image_rect_aa(c, desc, whole);
            c->unbind_unit(0);
            break;
        }
        default:
            break;
        }
    }
    f.end();
}

void cairo_color(cairo_t *cr, uint32_t color)
{
    const double a = (color & 0xff) / 255.0;
    // Premultiplied in the scene; cairo takes straight colour.
    auto channel = [a](uint32_t v) { return a > 0 ? (v / 255.0) / a : 0.0; };
    cairo_set_source_rgba(cr, channel(color >> 24), channel(color >> 16 & 255), channel(color >> 8 & 255), a);
}

void draw_cairo(cairo_t *cr, const std::vector<Layer> &layers, cairo_surface_t *image)
{
    for (const Layer &l : layers) {
        switch (l.kind) {
        case kSolid:
        case kTranslucent:
            cairo_color(cr, l.color);
            cairo_rectangle(cr, l.x, l.y, l.w, l.h);
            cairo_fill(cr);
            break;
        case kRounded: {
            const double r = 16, x0 = l.x, y0 = l.y, x1 = l.x + l.w, y1 = l.y + l.h;
            cairo_color(cr, l.color);
            cairo_new_path(cr);
            // The arcs run from the top right corner round to the top left; cairo joins them with
            // straight edges and closing the path adds the top one. Sides are at least 64, so two
            // radii of 16 always fit.
            cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
            cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        }
        case kImage:
        case kScaled: {
            cairo_save(cr);
            cairo_translate(cr, l.x, l.y);
            // The rectangle below is in image units, so a layer 64 wide gets a scale of 0.25 and
            // 256 units cover it. An image layer has a scale of 1.
            cairo_scale(cr, l.w / kImageSide, l.h / kImageSide);
            cairo_set_source_surface(cr, image, 0, 0);
            // The filter belongs to the pattern that setting the source has just created, so it
            // has to be set after it.
            cairo_pattern_set_filter(cairo_get_source(cr),
                                     l.kind == kScaled ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
            cairo_rectangle(cr, 0, 0, kImageSide, kImageSide);
            cairo_fill(cr);
            cairo_restore(cr);
            break;
        }
        default:
            break;
        }
    }
}

void BM_SoftwareFrame(benchmark::State &state)
{
    const std::vector<Layer> layers = make_scene();
    std::vector<uint32_t> texels = make_texels();
    const uint32_t row_bytes = kImageSide * 4;
    Render::Image *image = Render::Image::new_image(nullptr, 1, kImageSide, kImageSide, 1, texels.data(), &row_bytes,
                                                    nullptr, nullptr);
    SoftwareFrame frame;
    for (auto _ : state) {
        draw_software(frame, layers, image);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    Render::Object::unref(image);
}
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMillisecond);

void BM_CairoFrame(benchmark::State &state)
{
    const std::vector<Layer> layers = make_scene();
    std::vector<uint32_t> texels = make_texels();
    // The surface uses the texels in place, so the vector must outlive it.
    cairo_surface_t *image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(texels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kImageSide, kImageSide,
                                                                 kImageSide * 4);
    cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(target);
    for (auto _ : state) {
        draw_cairo(cr, layers, image);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
}
BENCHMARK(BM_CairoFrame)->Unit(benchmark::kMillisecond);

void BM_SoftwareOpaqueFill(benchmark::State &state)
{
    SoftwareFrame frame;
    const FloatRect rect = {0, 0, float(kWidth), float(kHeight)};
    const QuadDesc desc = {&rect, &TNTransform3DIdentity, 1, 0, 0, nullptr, nullptr};
    uint32_t color = 0x336699ff;
    for (auto _ : state) {
        frame.begin();
        fill_color(frame.c, desc, color);
        frame.end();
        // Flips the lowest red bit, 0x33 to 0x32 and back, so successive fills write different
        // pixels while alpha stays 0xff.
        color ^= 0x01000000;
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    // Widening first keeps the product in 64 bits; at 8,294,400 bytes a frame, 32 signed bits
    // would overflow after 258 frames.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_SoftwareOpaqueFill)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x336699ff), to(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sw = reporter.nanoseconds("BM_SoftwareFrame"), cairo = reporter.nanoseconds("BM_CairoFrame");
    const double fill = reporter.nanoseconds("BM_SoftwareOpaqueFill"), copy = reporter.nanoseconds("BM_Memcpy");
    if (sw > 0 && cairo > 0)
        std::printf("\n100-layer frame: software %.2f ms, cairo %.2f ms, ratio %.2f (target at most 1.0)\n", sw / 1e6,
                    cairo / 1e6, sw / cairo);
    // Bytes per nanosecond equal GB/s, so 8,294,400 bytes in 1,000,000 ns print as 8.29. Speed is
    // the inverse of time, hence copy / fill: a fill taking twice as long as the copy gives 0.50.
    if (fill > 0 && copy > 0)
        std::printf("Opaque full-frame fill: %.2f GB/s against memcpy %.2f GB/s, %.2f of memcpy (target at least 0.5)\n",
                    double(kWidth) * kHeight * 4 / fill, double(kWidth) * kHeight * 4 / copy, copy / fill);
    benchmark::Shutdown();
    return 0;
}
