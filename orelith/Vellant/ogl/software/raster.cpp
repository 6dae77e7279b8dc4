// Scan conversion of the software back end: primitives become polygons of clip vertices, are cut at
// w = 0.00001 (and against the clip when very large), projected and walked row by row; spans are
// sampled, combined and blended in chunks of 256 pixels.

#include "ogl/software/context.h"

#include "ogl/software/pixel.h"
#include "ogl/software/sampler.h"

#include <Dravia/DRBlt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

enum : uint32_t {
    kSWMaxPolygon = 10,
    kSWRoom = 16,
    kSWAttributes = 14,
};

// Clip-vertex attributes.
enum : uint32_t { kSWX, kSWY, kSWW, kSWInvW, kSWRed, kSWGreen, kSWBlue, kSWAlpha, kSWU0 };

// Attribute mask bits.
enum : uint32_t {
    kSWMaskW = 0x4,         // w varies: the polygon is projected before the walk
    kSWMaskInvW = 0x8,      // 1/w is interpolated: texcoords and colours are divided per pixel
    kSWMaskColor = 0xf0,
    kSWMaskUnit0 = 0x300,
};

constexpr float kSWNearW = 0.00001f;
constexpr float kSWPreclipLimit = 32768.0f;
constexpr uint8_t kSWCombinerInputs[13] = {0, 1, 1, 2, 2, 2, 3, 1, 1, 1, 1, 1, 0};
constexpr bool kSWCombinerUsesColor[13] = {true, false, true, true, true, false, false, true,
                                           false, false, false, false, true};

struct SWPolygon {
    uint32_t count;
    uint32_t mask;
    float v[kSWRoom][kSWAttributes];
};

// What one draw_primitives call draws with.
struct SWDraw {
    SWContext *c;
    uint32_t combiner;
    uint32_t units;
    SWSampler samplers[3];
    uint8_t radial[3];
    bool blend;
    uint32_t mode;
    uint32_t color;             // working pixel of a constant colour
    uint32_t fade;              // combiner 5's weight
    SWBlurTaps blur;            // the samples of a blur combiner (8-11); none otherwise
    int32_t x0, y0, x1, y1;     // clip
    float plane_dy[kSWAttributes];  // per-row steps of the attributes (plane gradient)
};

bool sw_finite(const float *v)
{
    return std::isfinite(v[kSWX]) && std::isfinite(v[kSWY]) && std::isfinite(v[kSWW]);
}

// Sutherland-Hodgman against d(v) >= 0, interpolating every attribute; 1/w is recomputed.
template <class Distance> void sw_clip(SWPolygon *p, Distance distance)
{
    SWPolygon out;
    out.count = 0;
    out.mask = p->mask;
    for (uint32_t i = 0; i < p->count; ++i) {
        const float *a = p->v[(i + p->count - 1) % p->count], *b = p->v[i];
        const float da = distance(a), db = distance(b);
        if ((da >= 0) != (db >= 0) && out.count < kSWRoom) {
            const float t = da / (da - db);
            float *n = out.v[out.count++];
            for (uint32_t k = 0; k < kSWAttributes; ++k)
                n[k] = a[k] + (b[k] - a[k]) * t;
            n[kSWInvW] = 1.0f / n[kSWW];
        }
        if (db >= 0 && out.count < kSWRoom)
            std::memcpy(out.v[out.count++], b, sizeof(out.v[0]));
    }
    *p = out;
}

// The plane gradient in y of every attribute, from the largest triangle of the polygon.
void sw_plane_dy(const SWPolygon &p, float dy[kSWAttributes])
{
    std::fill(dy, dy + kSWAttributes, 0.0f);
    float best = 0;
    uint32_t k = 0;
    for (uint32_t i = 1; i + 1 < p.count; ++i) {
        const float *a = p.v[0], *b = p.v[i], *c = p.v[i + 1];
        const float area = std::fabs((b[kSWX] - a[kSWX]) * (c[kSWY] - a[kSWY]) - (c[kSWX] - a[kSWX]) * (b[kSWY] - a[kSWY]));
        if (area > best) {
            best = area;
            k = i;
        }
    }
    if (best == 0)
        return;
    const float *a = p.v[0], *b = p.v[k], *c = p.v[k + 1];
    const float x1 = b[kSWX] - a[kSWX], y1 = b[kSWY] - a[kSWY], x2 = c[kSWX] - a[kSWX], y2 = c[kSWY] - a[kSWY];
    const float det = x1 * y2 - x2 * y1;
    for (uint32_t i = kSWInvW; i < kSWAttributes; ++i) {
        const float d1 = b[i] - a[i], d2 = c[i] - a[i];
        dy[i] = (x1 * d2 - x2 * d1) / det;
    }
}

// Reading and writing the destination as working pixels.
void sw_read_pixels(const SWTarget &t, const uint8_t *p1, const uint8_t *p2, uint32_t count, uint32_t *out)
{
    if (t.bytes_per_pixel == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t v = uint32_t(p1[2 * i]) | uint32_t(p1[2 * i + 1]) << 8;
            auto expand = [](uint32_t x) { return (x << 3) | (x & 7); };
            const uint32_t alpha = p2 != nullptr ? p2[i] : 255;
            out[i] = alpha << 24 | expand(v >> 10 & 31) << 16 | expand(v >> 5 & 31) << 8 | expand(v & 31);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = (p2 != nullptr ? p2[i] : 0) * 0x01010101u;
    }
}

void sw_write_pixels(const SWTarget &t, uint8_t *p1, uint8_t *p2, uint32_t count, const uint32_t *in)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = in[i];
        if (t.bytes_per_pixel == 2) {
            const uint32_t v = (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
            p1[2 * i] = uint8_t(v);
            p1[2 * i + 1] = uint8_t(v >> 8);
        }
        if (p2 != nullptr)
            p2[i] = uint8_t(c >> 24);
    }
}

// The colour of count pixels of a perspective polygon: its colours were divided by w at the
// vertices, so each pixel multiplies them back by 1 / the interpolated 1/w (the colour then
// follows the polygon's own plane, as its texcoords do). The division leaves a whole value a hair
// below itself (255 as 254.9998); kSWRampSlack keeps such a value whole before truncation.
constexpr float kSWRampSlack = 1.0f / 128;

void sw_color_ramp_perspective(const float *first, const float *step, uint32_t count, uint32_t *out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float iw = first[kSWInvW] + float(i) * step[kSWInvW];
        const float w = iw != 0 ? 1.0f / iw : 0.0f;
        uint32_t channel[4];
        for (int k = 0; k < 4; ++k) {
            const float v = (first[kSWRed + k] + float(i) * step[kSWRed + k]) * w * 255.0f + kSWRampSlack;
            channel[k] = !(v > 0) ? 0 : v >= 255 ? 255 : uint32_t(v);
        }
        out[i] = channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
    }
}

// The colour of count pixels from 16.16 ramps of value x 255.
void sw_color_ramp(uint32_t mask, const float *first, const float *step, uint32_t count, uint32_t *out)
{
    if (mask & kSWMaskInvW) {
        sw_color_ramp_perspective(first, step, count, out);
        return;
    }
    int32_t value[4], delta[4];
    for (int k = 0; k < 4; ++k) {
        auto fixed = [](float f) {
            const double d = double(f) * 255.0 * 65536.0;
            return int32_t(std::max(-2147483647.0, std::min(2147483647.0, d)));
        };
        value[k] = fixed(first[kSWRed + k]);
        delta[k] = fixed(step[kSWRed + k]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t channel[4];
        for (int k = 0; k < 4; ++k) {
            const int32_t v = value[k] >> 16;
            channel[k] = uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
            value[k] += delta[k];
        }
        out[i] = channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
    }
}

// One loop per combiner, so that no pixel pays for the choice.
template <class Pixel> void sw_combine_loop(uint32_t count, uint32_t *out, Pixel pixel)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = pixel(i);
}

void sw_combine(const SWDraw &d, uint32_t count, const uint32_t *color, uint32_t *const s[3], uint32_t *out)
{
    const uint32_t constant = d.color;
    const bool white = color == nullptr && constant == 0xffffffffu;
    const uint32_t *s0 = s[0], *s1 = s[1], *s2 = s[2];
    auto c = [color, constant](uint32_t i) { return color != nullptr ? color[i] : constant; };
    auto source = [&](uint32_t i) { return white ? s0[i] : sw_modulate(c(i), s0[i]); };
    switch (d.combiner) {
    case kCombinerTexture:
    case kCombinerBlur7:        // the blur combiners blurred while sampling
    case kCombinerBlur4:
    case kCombinerBlur6:
    case kCombinerBlur8:
        std::memcpy(out, s0, count * sizeof(uint32_t));
        break;
    case kCombinerModulate:
        sw_modulate_run(color, constant, s0, out, count);
        break;
    case kCombinerMask:
        sw_combine_loop(count, out, [&](uint32_t i) { return sw_scale(source(i), sw_alpha(s1[i]) + 1); });
        break;
    case kCombinerInverseMask:
        sw_combine_loop(count, out, [&](uint32_t i) { return sw_scale(source(i), 256 - sw_alpha(s1[i])); });
        break;
    case kCombinerCrossFade:
        sw_combine_loop(count, out, [&](uint32_t i) { return sw_mix(s0[i], s1[i], d.fade); });
        break;
    case kCombinerMix:
        sw_combine_loop(count, out, [&](uint32_t i) { return sw_mix(s0[i], s1[i], sw_alpha(s2[i]) + 1); });
        break;
    case kCombinerAlpha:
        sw_combine_loop(count, out, [&](uint32_t i) { return sw_scale(c(i), sw_alpha(s0[i]) + 1); });
        break;
    default:
        if (color != nullptr)
            std::memcpy(out, color, count * sizeof(uint32_t));
        else
            std::fill(out, out + count, constant);
        break;
    }
}

// Samples of a unit; unit 0 blurred under a blur combiner, or read in floating point from a
// blurred surface.
void sw_unit_samples(const SWDraw &d, uint32_t unit, const SWCoords &coords, uint32_t count, uint32_t *out)
{
    if (unit == 0 && (d.blur.count != 0 || sw_is_blur_combiner(d.combiner)))
        sw_blur_sample(d.samplers[0], d.blur, coords, count, out);
    else
        sw_sample(d.samplers[unit], coords, count, out);
}

// One unit's coordinates for a chunk: the footprint, and the run itself where it is affine (no
// perspective, no radial lookup).
SWCoords sw_unit_coords(const SWDraw &d, uint32_t unit, uint32_t mask, const float *first, const float *step)
{
    const uint32_t iu = kSWU0 + 2 * unit, iv = iu + 1;
    const bool perspective = (mask & kSWMaskInvW) != 0;
    float scale = 1;
    if (perspective && first[kSWInvW] != 0)
        scale = 1.0f / std::fabs(first[kSWInvW]);
    SWCoords coords = {nullptr, nullptr, (std::fabs(step[iu]) + std::fabs(d.plane_dy[iu])) * scale,
                       (std::fabs(step[iv]) + std::fabs(d.plane_dy[iv])) * scale, false, 0, 0, 0, 0};
    if (!perspective && !d.radial[unit]) {
        coords.affine = true;
        coords.u0 = first[iu];
        coords.v0 = first[iv];
        coords.du = step[iu];
        coords.dv = step[iv];
    }
    return coords;
}

// One unit's coordinates for a chunk, then its samples.
void sw_sample_unit(const SWDraw &d, uint32_t unit, uint32_t mask, const float *first, const float *step,
                    uint32_t count, uint32_t *out)
{
    const uint32_t iu = kSWU0 + 2 * unit, iv = iu + 1;
    const bool perspective = (mask & kSWMaskInvW) != 0;
    SWCoords coords = sw_unit_coords(d, unit, mask, first, step);
    if (coords.affine) {
        sw_unit_samples(d, unit, coords, count, out);
        return;
    }
    float u[kSWChunk], v[kSWChunk];
    for (uint32_t i = 0; i < count; ++i) {
        float pu = first[iu] + float(i) * step[iu], pv = first[iv] + float(i) * step[iv];
        if (perspective) {
            const float iw = first[kSWInvW] + float(i) * step[kSWInvW];
            pu /= iw;
            pv /= iw;
        }
        if (d.radial[unit]) {
            pu = std::sqrt(pu * pu + pv * pv);
            pv = 0.5f;
        }
        u[i] = pu;
        v[i] = pv;
    }
    coords.u = u;
    coords.v = v;
    sw_unit_samples(d, unit, coords, count, out);
}

// Modes drawn as "sourceOver" (13-15 are read as it too).
bool sw_is_source_over(uint32_t mode)
{
    return mode == kBlendSourceOver || mode >= kBlendModeCount;
}

// count 32-bit pixels of one working colour: filled where the blend would leave the colour itself
// (unblended, "copy", or opaque in "sourceOver"), else blended.
void sw_constant_run(const SWDraw &d, uint32_t color, uint32_t *dst, uint32_t count)
{
    if (!d.blend || d.mode == kBlendCopy || ((color >> 24) == 255 && sw_is_source_over(d.mode))) {
        DRBlt_fillBytes(size_t(count) * 4, 1, color, dst, 0);
        return;
    }
    if (sw_is_source_over(d.mode)) {
        sw_blend_source_over_constant(color, dst, count);
        return;
    }
    uint32_t source[kSWChunk];
    std::fill(source, source + std::min<uint32_t>(count, kSWChunk), color);
    for (uint32_t offset = 0; offset < count; offset += kSWChunk)
        sw_blend_run(d.mode, source, dst + offset, std::min<uint32_t>(kSWChunk, count - offset));
}

// The same run of one working colour on rows rows, row_bytes apart (as sw_constant_run on each; one
// fill over all of them where the colour is written as it stands).
void sw_constant_rows(const SWDraw &d, uint32_t color, uint32_t *dst, ptrdiff_t row_bytes, int32_t rows,
                      uint32_t count)
{
    if (!d.blend || d.mode == kBlendCopy || ((color >> 24) == 255 && sw_is_source_over(d.mode))) {
        DRBlt_fillBytes(size_t(count) * 4, size_t(rows), color, dst, row_bytes);
        return;
    }
    for (int32_t r = 0; r < rows; ++r)
        sw_constant_run(d, color, reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) + r * row_bytes),
                        count);
}

// The pixels of a chunk whose samples and colours are made: combined, blended and written. dst32 is
// the destination of 32-bit pixels (else null: dst1 and dst2 are read and written through a work
// buffer), dst2 the alpha plane or null.
void sw_chunk_pixels(const SWDraw &d, uint32_t count, const uint32_t *colors, uint32_t *const s[3], uint32_t *dst32,
                     uint8_t *dst1, uint8_t *dst2)
{
    const SWTarget &t = d.c->_planes;
    const bool direct = dst32 != nullptr;
    uint32_t work[kSWChunk], output[kSWChunk];
    // 32-bit pixels are combined and blended in place; others go through a work buffer.
    uint32_t *out = direct && !d.blend ? dst32 : output;
    sw_combine(d, count, colors, s, out);
    if (d.blend) {
        uint32_t *dest = direct ? dst32 : work;
        if (!direct)
            sw_read_pixels(t, dst1, dst2, count, dest);
        sw_blend_run(d.mode, output, dest, count);
        out = dest;
    }
    if (!direct)
        sw_write_pixels(t, dst1, dst2, count, out);
    else if (dst2 != nullptr)
        sw_write_pixels(SWTarget{nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0}, nullptr, dst2, count, out);
}

// A chunk of an edge image (procedural unit 0 under combiner 1 or 2 with one colour) on 32-bit
// pixels, drawn on rows rows (row_bytes apart) that all have the same span: where the coverage is
// whole the combined pixel is the colour itself (c x 256 >> 8 = c), so those stretches take the
// constant-colour path; the others are combined as usual. Where v does not change along the run,
// the whole stretch is found without sampling it.
void sw_edge_chunk(const SWDraw &d, uint32_t mask, const float *first, const float *step, uint32_t count,
                   uint32_t *const s[3], uint32_t *dst, ptrdiff_t row_bytes, int32_t rows)
{
    const uint32_t whole = d.combiner == kCombinerTexture ? 0xffffffffu : d.color;
    const SWCoords coords = sw_unit_coords(d, 0, mask, first, step);
    if (coords.affine && coords.du == 0 && coords.dv == 0) {
        // Every pixel has the same coverage, so the same combined pixel.
        const uint32_t coverage = sw_procedural_pixel(d.samplers[0], coords, 0);
        sw_constant_rows(d, d.combiner == kCombinerTexture ? coverage : sw_modulate(d.color, coverage), dst,
                         row_bytes, rows, count);
        return;
    }
    auto row_of = [dst, row_bytes](int32_t r) {
        return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) + r * row_bytes);
    };
    // Combined and blended from the samples (which stay as they are) on every row.
    auto partial = [&](uint32_t from, uint32_t to) {
        uint32_t *const part[3] = {s[0] + from, s[1] + from, s[2] + from};
        for (int32_t r = 0; r < rows; ++r)
            sw_chunk_pixels(d, to - from, nullptr, part, row_of(r) + from, nullptr, nullptr);
    };
    uint32_t begin, end;
    if (sw_procedural_whole_span(d.samplers[0], coords, count, &begin, &end)) {
        // The pixels before and after the stretch one at a time, from the same coordinates.
        for (uint32_t i = 0; i < begin; ++i)
            s[0][i] = sw_procedural_pixel(d.samplers[0], coords, i);
        for (uint32_t i = end; i < count; ++i)
            s[0][i] = sw_procedural_pixel(d.samplers[0], coords, i);
        if (begin > 0)
            partial(0, begin);
        if (begin < end)
            sw_constant_rows(d, whole, dst + begin, row_bytes, rows, end - begin);
        if (end < count)
            partial(end, count);
        return;
    }
    sw_sample_unit(d, 0, mask, first, step, count, s[0]);
    const uint32_t *coverage = s[0];
    for (uint32_t i = 0; i < count;) {
        const bool full = coverage[i] == 0xffffffffu;
        uint32_t j = i + 1;
        while (j < count && (coverage[j] == 0xffffffffu) == full)
            ++j;
        if (full)
            sw_constant_rows(d, whole, dst + i, row_bytes, rows, j - i);
        else
            partial(i, j);
        i = j;
    }
}

// The span xs..xe of row and of the rows - 1 rows below it, which all have the same attributes.
void sw_span(const SWDraw &d, uint32_t mask, int32_t row, int32_t rows, int32_t xs, int32_t xe, const float *first0,
             const float *step)
{
    SWContext *c = d.c;
    const SWTarget &t = c->_planes;
    const uint32_t length = uint32_t(xe - xs + 1);
    uint8_t *p1 = t.plane1 != nullptr
                      ? t.plane1 + ptrdiff_t(xs - t.x) * ptrdiff_t(t.bytes_per_pixel) + ptrdiff_t(row - t.y) * t.row_bytes1
                      : nullptr;
    uint8_t *p2 = t.plane2 != nullptr ? t.plane2 + ptrdiff_t(xs - t.x) + ptrdiff_t(row - t.y) * t.row_bytes2 : nullptr;
    const bool ramp = (mask & kSWMaskColor) != 0 && kSWCombinerUsesColor[d.combiner];
    const bool direct = t.bytes_per_pixel == 4;

    // Shortcut for a constant colour on 32-bit pixels.
    if (direct && p2 == nullptr && d.units == 0 && !ramp) {
        sw_constant_rows(d, d.color, reinterpret_cast<uint32_t *>(p1), t.row_bytes1, rows, length);
        return;
    }
    // Edge images, unless opaque white unblended: that is sampled straight into the destination.
    const bool edge = direct && p2 == nullptr && d.units == 1 && !ramp && d.samplers[0].procedural != 0 &&
                      (d.combiner == kCombinerTexture || d.combiner == kCombinerModulate) &&
                      (d.blend || d.color != 0xffffffffu);
    if (rows > 1 && !edge) {
        for (int32_t r = 0; r < rows; ++r)
            sw_span(d, mask, row + r, 1, xs, xe, first0, step);
        return;
    }

    float moved[kSWAttributes];
    for (uint32_t offset = 0; offset < length; offset += kSWChunk) {
        const uint32_t count = std::min<uint32_t>(kSWChunk, length - offset);
        const float *first = first0;
        if (offset > 0) {
            for (uint32_t k = 0; k < kSWAttributes; ++k)
                moved[k] = first0[k] + float(offset) * step[k];
            first = moved;
        }
        uint32_t *dst32 = direct ? reinterpret_cast<uint32_t *>(p1 + size_t(offset) * 4) : nullptr;
        uint8_t *dst1 = p1 != nullptr ? p1 + size_t(offset) * t.bytes_per_pixel : nullptr;
        uint8_t *dst2 = p2 != nullptr ? p2 + offset : nullptr;
        uint32_t colors[kSWChunk];
        uint32_t samples[3][kSWChunk];
        uint32_t *const s[3] = {samples[0], samples[1], samples[2]};
        if (direct && !d.blend && dst2 == nullptr && d.units == 0) {
            sw_color_ramp(mask, first, step, count, dst32);
            continue;
        }
        if (direct && !d.blend && dst2 == nullptr && d.units == 1 && !ramp && d.color == 0xffffffffu &&
            (d.combiner == kCombinerTexture || d.combiner == kCombinerModulate)) {
            sw_sample_unit(d, 0, mask, first, step, count, dst32);   // straight into the destination
            continue;
        }
        if (edge) {
            sw_edge_chunk(d, mask, first, step, count, s, dst32, t.row_bytes1, rows);
            continue;
        }
        for (uint32_t unit = 0; unit < d.units; ++unit)
            sw_sample_unit(d, unit, mask, first, step, count, s[unit]);
        if (ramp)
            sw_color_ramp(mask, first, step, count, colors);
        sw_chunk_pixels(d, count, ramp ? colors : nullptr, s, dst32, dst1, dst2);
    }
}

// floor and ceil without a library call on every row: beyond 2^23 (and for infinities) a float is
// whole already. Zero comes back without its sign, which no caller tells apart.
inline float sw_floor(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    const float t = float(int32_t(x));
    return t > x ? t - 1 : t;
}

inline float sw_ceil(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    const float t = float(int32_t(x));
    return t < x ? t + 1 : t;
}

struct SWEdge {
    const float *a;
    float slope[kSWAttributes];
    int32_t end;        // first row no longer covered
    uint32_t to;        // index of the edge's lower vertex
};

void sw_edge_init(SWEdge *e, const float *a, const float *b)
{
    e->a = a;
    float dy = b[kSWY] - a[kSWY];
    if (dy == 0)
        dy = 1;
    for (uint32_t k = 0; k < kSWAttributes; ++k)
        e->slope[k] = (b[k] - a[k]) / dy;
    e->end = int32_t(sw_floor(b[kSWY] + 0.5f));
}

// The attributes a polygon's spans use: x, then what its mask interpolates.
struct SWAttributeList {
    uint8_t index[kSWAttributes];
    uint32_t count;

    explicit SWAttributeList(uint32_t mask)
    {
        count = 0;
        index[count++] = kSWX;
        if (mask & kSWMaskInvW)
            index[count++] = kSWInvW;
        for (uint32_t k = kSWRed; k <= kSWAlpha; ++k)
            if (mask & kSWMaskColor)
                index[count++] = uint8_t(k);
        for (uint32_t unit = 0; unit < 3; ++unit)
            if (mask & (kSWMaskUnit0 << (2 * unit))) {
                index[count++] = uint8_t(kSWU0 + 2 * unit);
                index[count++] = uint8_t(kSWU0 + 2 * unit + 1);
            }
    }
};

void sw_edge_at(const SWEdge &e, int32_t row, const SWAttributeList &list, float out[kSWAttributes])
{
    const float dy = float(row) + 0.5f - e.a[kSWY];
    for (uint32_t n = 0; n < list.count; ++n) {
        const uint32_t k = list.index[n];
        out[k] = e.a[k] + dy * e.slope[k];
    }
}

// True when both edges keep every listed attribute from row to row: a + dy x 0 is a itself.
bool sw_rows_alike(const SWEdge &left, const SWEdge &right, const SWAttributeList &list)
{
    for (uint32_t n = 0; n < list.count; ++n)
        if (left.slope[list.index[n]] != 0 || right.slope[list.index[n]] != 0)
            return false;
    return true;
}

// Moves the chain on until its edge covers row; false when the chain has reached the bottom.
bool sw_edge_advance(const SWPolygon &p, SWEdge *e, uint32_t *vertex, int direction, uint32_t bottom, int32_t row)
{
    while (row >= e->end) {
        if (*vertex == bottom)
            return false;
        const uint32_t next = (*vertex + p.count + uint32_t(direction)) % p.count;
        sw_edge_init(e, p.v[*vertex], p.v[next]);
        *vertex = next;
    }
    return true;
}

void sw_walk(SWDraw &d, const SWPolygon &p)
{
    uint32_t top = 0, bottom = 0;
    for (uint32_t i = 1; i < p.count; ++i) {
        if (p.v[i][kSWY] < p.v[top][kSWY])
            top = i;
        if (p.v[i][kSWY] > p.v[bottom][kSWY])
            bottom = i;
    }
    const float ymin = p.v[top][kSWY];
    int32_t row = int32_t(sw_ceil(ymin - 0.5f));
    if (ymin - float(row) == 0.5f)
        ++row;
    SWEdge left = {}, right = {};
    left.end = right.end = INT32_MIN;
    uint32_t lv = top, rv = top;
    sw_plane_dy(p, d.plane_dy);
    const SWAttributeList list(p.mask);
    // Attributes outside the list stay 0 along every span.
    float l[kSWAttributes] = {}, r[kSWAttributes] = {}, step[kSWAttributes] = {}, first[kSWAttributes] = {};
    while (row < d.y1) {
        if (!sw_edge_advance(p, &left, &lv, -1, bottom, row) || !sw_edge_advance(p, &right, &rv, 1, bottom, row))
            break;
        if (row < d.y0) {
            row = std::min({d.y0, left.end, right.end});
            continue;
        }
        sw_edge_at(left, row, list, l);
        sw_edge_at(right, row, list, r);
        const bool swapped = l[kSWX] > r[kSWX];
        const float *lo = swapped ? r : l, *hi = swapped ? l : r;
        const float xl = lo[kSWX], xr = hi[kSWX];
        const float xs_f = sw_ceil(xl - 0.5f), xe_f = sw_floor(xr - 0.5f);
        int32_t xs = int32_t(std::max(xs_f, float(d.x0)));
        int32_t xe = int32_t(std::min(xe_f, float(d.x1 - 1)));
        if (xe_f <= float(d.x1 - 1) && xr - xe_f == 0.5f)
            --xe;
        // Where neither edge moves any attribute (x included) from row to row, every row until one
        // of them ends has this very span.
        const int32_t rows = sw_rows_alike(left, right, list) ? std::min({left.end, right.end, d.y1}) - row : 1;
        if (xs <= xe && xr > xl) {
            const float inverse = 1.0f / (xr - xl), offset = float(xs) + 0.5f - xl;
            for (uint32_t n = 0; n < list.count; ++n) {
                const uint32_t k = list.index[n];
                step[k] = (hi[k] - lo[k]) * inverse;
                first[k] = lo[k] + offset * step[k];
            }
            sw_span(d, p.mask, row, rows, xs, xe, first, step);
        }
        row += rows;
    }
}

void sw_scan(SWDraw &d, SWPolygon p)
{
    for (bool preclipped = false;;) {
        if (p.count < 3 || p.count > kSWMaxPolygon)
            return;
        float px[kSWRoom], py[kSWRoom];
        float xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
        for (uint32_t i = 0; i < p.count; ++i) {
            const float s = (p.mask & kSWMaskW) ? p.v[i][kSWInvW] : 1.0f;
            px[i] = p.v[i][kSWX] * s;
            py[i] = p.v[i][kSWY] * s;
            if (!std::isfinite(px[i]) || !std::isfinite(py[i]))
                return;
            xmin = std::min(xmin, px[i]);
            xmax = std::max(xmax, px[i]);
            ymin = std::min(ymin, py[i]);
            ymax = std::max(ymax, py[i]);
        }
        float twice_area = 0;
        for (uint32_t i = 0; i < p.count; ++i) {
            const uint32_t j = (i + 1) % p.count;
            twice_area += px[i] * py[j] - px[j] * py[i];
        }
        if (!(std::fabs(twice_area) >= 1))
            return;
        if (xmax < float(d.x0) || xmin > float(d.x1) || ymax < float(d.y0) || ymin > float(d.y1))
            return;
        const bool huge = xmin < -kSWPreclipLimit || xmax > kSWPreclipLimit || ymin < -kSWPreclipLimit ||
                          ymax > kSWPreclipLimit;
        if (!huge || preclipped)
            break;
        preclipped = true;
        const bool homogeneous = (p.mask & kSWMaskW) != 0;
        auto w_of = [homogeneous](const float *v) { return homogeneous ? v[kSWW] : 1.0f; };
        const float x0 = float(d.x0), x1 = float(d.x1), y0 = float(d.y0), y1 = float(d.y1);
        if (xmin < x0)
            sw_clip(&p, [&](const float *v) { return v[kSWX] - x0 * w_of(v); });
        if (xmax > x1)
            sw_clip(&p, [&](const float *v) { return x1 * w_of(v) - v[kSWX]; });
        if (ymin < y0)
            sw_clip(&p, [&](const float *v) { return v[kSWY] - y0 * w_of(v); });
        if (ymax > y1)
            sw_clip(&p, [&](const float *v) { return y1 * w_of(v) - v[kSWY]; });
        if (!homogeneous)
            for (uint32_t i = 0; i < p.count; ++i)
                p.v[i][kSWInvW] = 1;
    }
    if (p.mask & kSWMaskW) {
        for (uint32_t i = 0; i < p.count; ++i) {
            float *v = p.v[i];
            const float iw = v[kSWInvW];
            v[kSWX] *= iw;
            v[kSWY] *= iw;
            for (uint32_t k = kSWU0; k < kSWAttributes; ++k)
                v[k] *= iw;
            for (uint32_t k = kSWRed; k <= kSWAlpha; ++k)
                v[k] *= iw;
        }
        p.mask &= ~kSWMaskW;
    }
    sw_walk(d, p);
}

} // namespace

void SWContext::draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const Vertex *vertices,
                                uint32_t first, uint32_t vertex_count)
{
    if (_target != _drawn_target || !_has_target)
        set_target(_target);
    if (_planes.plane1 == nullptr && _planes.plane2 == nullptr)
        return;     // no destination yet
    const uint32_t size = type == kPrimitiveQuads ? 4 : type == kPrimitiveTriangles ? 3 : 0;
    if (size == 0 || _state == nullptr)
        return;

    SWDraw d = {};
    d.c = this;
    d.x0 = _clip_x0;
    d.x1 = _clip_x1;
    d.y0 = _clip_y0;
    d.y1 = _clip_y1;
    if (_scissor_wanted) {
        d.x0 = std::max(d.x0, _scissor.x);
        d.y0 = std::max(d.y0, _scissor.y);
        d.x1 = int32_t(std::min<int64_t>(d.x1, int64_t(_scissor.x) + _scissor.width));
        d.y1 = int32_t(std::min<int64_t>(d.y1, int64_t(_scissor.y) + _scissor.height));
    }
    if (d.x0 >= d.x1 || d.y0 >= d.y1)
        return;
    d.combiner = _state->combiner <= kCombinerNone ? _state->combiner : kCombinerColor;
    const bool surface0 = _state->sampler_stamp[0] == kStampSurface && _state->sampler_texture[0] != nullptr;
    if (sw_is_blur_combiner(d.combiner) && surface0)
        d.blur = sw_blur_taps(d.combiner, _combiner_registers);
    else if (d.combiner == kCombinerNone || d.combiner > kCombinerAlpha)
        d.combiner = kCombinerColor;
    if (kSWCombinerInputs[d.combiner] != 0 && !sw_is_blur_combiner(d.combiner) && surface0) {
        const auto *s = static_cast<const SWSurface *>(_state->sampler_texture[0]);
        if (s->blurred && s->min_filter == kFilterLinear && s->mag_filter == kFilterLinear)
            d.blur = sw_single_tap();
    }
    d.units = kSWCombinerInputs[d.combiner];
    uint32_t sampler = 0;
    for (uint32_t unit = 0; unit < d.units; ++unit) {
        const uint32_t index = std::min<uint32_t>(sampler, 5);
        sw_setup_sampler(_state->sampler_stamp[index], _state->sampler_texture[index], &d.samplers[unit]);
        d.radial[unit] = _state->texcoord_mode[unit] == 1;
        sampler += sampler_count(_state, unit);
    }
    d.blend = (_state->flags & TextureStageState::kBlendingEnabled) != 0;
    d.mode = _state->blend_mode & 15;
    const float fade = _state->function_argument * 256 + 0.5f;
    d.fade = fade <= 0 ? 0 : fade >= 256 ? 256 : uint32_t(fade);

    const TNTransform3D *transform = _model_transform;
    const bool translation = (_primitive_flags & kPrimitiveTranslation) != 0;
    const bool uses_color = kSWCombinerUsesColor[d.combiner];
    for (uint32_t e = 0; e + size <= count; e += size) {
        SWPolygon p;
        p.count = size;
        p.mask = 0x3;
        for (uint32_t unit = 0; unit < d.units; ++unit)
            p.mask |= kSWMaskUnit0 << (2 * unit);
        const Vertex *corner[4];
        bool skip = false;
        for (uint32_t k = 0; k < size && !skip; ++k) {
            const uint32_t element = first + e + k;
            const uint32_t index = indices != nullptr ? indices[element] : element;
            if (index >= vertex_count) {
                skip = true;
                break;
            }
            Vertex v = vertices[index];
            corner[k] = &vertices[index];
            if (transform != nullptr)
                transform_vertex(&v, *transform, translation);
            float *out = p.v[k];
            out[kSWX] = v.x;
            out[kSWY] = v.y;
            out[kSWW] = v.w;
            if (!sw_finite(out))
                skip = true;
            if (v.w == 1) {
                out[kSWInvW] = 1;
            } else {
                p.mask |= kSWMaskW | kSWMaskInvW;
                out[kSWInvW] = 1.0f / v.w;
            }
            for (uint32_t unit = 0; unit < 3; ++unit) {
                out[kSWU0 + 2 * unit] = v.uv[unit][0] * _state->texcoord_scale[unit][0];
                out[kSWU0 + 2 * unit + 1] = v.uv[unit][1] * _state->texcoord_scale[unit][1];
                if (unit < d.units && d.radial[unit])
                    p.mask |= kSWMaskInvW;
            }
            const uint32_t color = v.color;
            out[kSWRed] = float(color & 255) / 255.0f;
            out[kSWGreen] = float(color >> 8 & 255) / 255.0f;
            out[kSWBlue] = float(color >> 16 & 255) / 255.0f;
            out[kSWAlpha] = float(color >> 24) / 255.0f;
        }
        if (skip)
            continue;
        bool varies = false;
        for (uint32_t k = 1; k < size; ++k)
            varies |= corner[k]->color != corner[0]->color;
        if (varies && uses_color)
            p.mask |= kSWMaskColor;
        d.color = sw_from_vertex_color(corner[0]->color);
        if (p.mask & kSWMaskW) {
            sw_clip(&p, [](const float *v) { return v[kSWW] - kSWNearW; });
            if (p.count < 3)
                continue;
        }
        sw_scan(d, p);
    }
    if (_drawn_target != nullptr) {
        _drawn_target->flags &= ~Surface::kSurfaceCleared;
        static_cast<SWSurface *>(_drawn_target)->blurred = sw_is_blur_combiner(d.combiner);
    }
}

} // namespace OGL
} // namespace TN
