// The software samplers: nearest and bilinear for pixel formats 0-9, the white sampler and the
// procedural edge images.

#include "ogl/software/sampler.h"

#include "ogl/software/context.h"
#include "ogl/software/pixel.h"
#include "render/images/image.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

inline uint32_t sw_load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t sw_expand5(uint32_t x)
{
    return (x << 3) | (x & 7);
}

inline uint32_t sw_from1555(uint32_t v)
{
    return 0xff000000u | sw_expand5((v >> 10) & 31) << 16 | sw_expand5((v >> 5) & 31) << 8 | sw_expand5(v & 31);
}

inline int sw_clamp_byte(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// One texel of row at column x, as a working pixel.
template <uint32_t Format> uint32_t sw_texel(const uint8_t *row, uint32_t x);

template <> uint32_t sw_texel<0>(const uint8_t *row, uint32_t x) { return __builtin_bswap32(sw_load32(row + 4 * x)); }
template <> uint32_t sw_texel<1>(const uint8_t *row, uint32_t x) { return sw_load32(row + 4 * x); }
template <> uint32_t sw_texel<2>(const uint8_t *row, uint32_t x) { return sw_texel<0>(row, x) | 0xff000000u; }
template <> uint32_t sw_texel<3>(const uint8_t *row, uint32_t x) { return sw_texel<1>(row, x) | 0xff000000u; }
template <> uint32_t sw_texel<4>(const uint8_t *row, uint32_t x)
{
    return sw_from1555(uint32_t(row[2 * x]) << 8 | row[2 * x + 1]);
}
template <> uint32_t sw_texel<5>(const uint8_t *row, uint32_t x)
{
    return sw_from1555(uint32_t(row[2 * x + 1]) << 8 | row[2 * x]);
}
template <> uint32_t sw_texel<6>(const uint8_t *row, uint32_t x)
{
    const uint8_t *g = row + 4 * (x >> 1);     // Cb Y0 Cr Y1
    return sw_ycbcr_to_pixel(g[(x & 1) ? 3 : 1], g[0], g[2]);
}
template <> uint32_t sw_texel<7>(const uint8_t *row, uint32_t x)
{
    const uint8_t *g = row + 4 * (x >> 1);     // Y0 Cb Y1 Cr
    return sw_ycbcr_to_pixel(g[(x & 1) ? 2 : 0], g[1], g[3]);
}
template <> uint32_t sw_texel<8>(const uint8_t *row, uint32_t x) { return uint32_t(row[x]) << 24; }
template <> uint32_t sw_texel<9>(const uint8_t *row, uint32_t x) { return row[x] * 0x01010101u; }

// A normalised coordinate as a 16.16 texel coordinate, clamped in float first.
inline int32_t sw_fixed(float t, uint32_t size, float shift)
{
    float f = t * float(size) * 65536.0f - shift;
    if (!(f > -65536.0f))
        f = -65536.0f;      // NaN too
    // Below the size in 16.16 by more than a float's step there, so the conversion stays in range.
    const float top = float(size) * 65536.0f - 256.0f;
    if (f > top)
        f = top;
    return int32_t(f);
}

// A run of 16.16 texel coordinates: the start and the step, in 64 bits so that long runs of large
// steps cannot overflow; clamped per pixel.
struct SWFixedRun {
    int64_t start, step;

    SWFixedRun(float t0, float dt, uint32_t size, float shift)
    {
        const double scale = double(size) * 65536.0;
        double s = double(t0) * scale - double(shift), d = double(dt) * scale;
        // Far outside the texture every pixel clamps anyway: keep the numbers finite and small.
        const double limit = 4.0 * scale + 65536.0 * 65536.0;
        s = std::isfinite(s) ? std::max(-limit, std::min(limit, s)) : -65536.0;
        d = std::isfinite(d) ? std::max(-limit / 256, std::min(limit / 256, d)) : 0.0;
        start = int64_t(s);
        step = int64_t(d);
    }
    int64_t at(uint32_t i) const { return start + int64_t(i) * step; }
};

inline int32_t sw_clamp_fixed(int64_t t, int32_t max)
{
    return t < 0 ? 0 : t > max ? max : int32_t(t);
}

template <uint32_t Format> void sw_sample_nearest(const SWSampler &s, const SWCoords &c, uint32_t count, uint32_t *out)
{
    if (c.affine) {
        const SWFixedRun ru(c.u0, c.du, s.width, 0), rv(c.v0, c.dv, s.height, 0);
        if (rv.step == 0) {
            const uint8_t *row = s.pixels + intptr_t(sw_clamp_fixed(rv.start, s.max_v) >> 16) * s.row_bytes;
            if constexpr (Format == 1) {
                // One texel a pixel, all inside the row: the texels themselves.
                const int64_t last = ru.at(count - 1);
                if (ru.step == 65536 && ru.start >= 0 && last <= s.max_u) {
                    std::memcpy(out, row + 4 * (ru.start >> 16), size_t(count) * 4);
                    return;
                }
            }
            for (uint32_t i = 0; i < count; ++i)
                out[i] = sw_texel<Format>(row, uint32_t(sw_clamp_fixed(ru.at(i), s.max_u) >> 16));
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t u = sw_clamp_fixed(ru.at(i), s.max_u), v = sw_clamp_fixed(rv.at(i), s.max_v);
            out[i] = sw_texel<Format>(s.pixels + intptr_t(v >> 16) * s.row_bytes, uint32_t(u >> 16));
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t u = sw_fixed(c.u[i], s.width, 0), v = sw_fixed(c.v[i], s.height, 0);
        u = u < 0 ? 0 : u > s.max_u ? s.max_u : u;
        v = v < 0 ? 0 : v > s.max_v ? s.max_v : v;
        out[i] = sw_texel<Format>(s.pixels + intptr_t(v >> 16) * s.row_bytes, uint32_t(u >> 16));
    }
}

// Splits a coordinate moved half a texel back into two columns and a weight.
inline void sw_bilinear_axis(int32_t t, uint32_t size, uint32_t *i0, uint32_t *i1, uint32_t *f)
{
    if (t < 0) {
        *i0 = *i1 = 0;
        *f = 0;
        return;
    }
    *i0 = uint32_t(t >> 16);
    *f = uint32_t(t >> 8) & 255;
    if (*i0 >= size - 1) {
        *i0 = *i1 = size - 1;
        *f = 255;
    } else {
        *i1 = *i0 + 1;
    }
}

// a + ((b - a) x f >> 8) per channel, two channels at a time.
inline uint32_t sw_lerp(uint32_t a, uint32_t b, uint32_t f)
{
    return sw_mix(b, a, f);
}

// The bilinear pixel of two texel pairs (each pair in the low 64 bits) with the channels in 16-bit
// lanes: each weighting is (a (256 - f) + b f) >> 8, which never exceeds 16 bits, so the result is
// exactly the one of sw_lerp.
inline uint32_t sw_bilinear_pairs(__m128i pair0, __m128i pair1, uint32_t fx, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i row0 = _mm_unpacklo_epi8(pair0, zero), row1 = _mm_unpacklo_epi8(pair1, zero);
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
    __m128i a = _mm_mullo_epi16(row0, wx), b = _mm_mullo_epi16(row1, wx);
    a = _mm_srli_epi16(_mm_add_epi16(a, _mm_srli_si128(a, 8)), 8);     // top row in the low half
    b = _mm_srli_epi16(_mm_add_epi16(b, _mm_srli_si128(b, 8)), 8);     // bottom row
    const __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fy)), _mm_set1_epi16(short(fy)));
    __m128i m = _mm_mullo_epi16(_mm_unpacklo_epi64(a, b), wy);
    m = _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, zero)));
}

// Bilinear runs of 32-bit texels whose column pairs (u >> 16, + 1) all lie inside the rows, several
// pixels at a time. Each texel is split into its even (blue, red) and odd (green, alpha) channels in
// 16-bit lanes, so that a pixel's weight sits in both lanes of its 32-bit word. (a (256 - f) + b f)
// >> 8 is a + floor((b - a) f / 256), which _mm_mulhi_epi16 gives exactly from 2 (b - a) and
// f << 7; the columns are weighed first, then the rows, as in sw_lerp. Each writes whole groups while
// the first and last pixel of the group lie inside ([0, last)) and returns the pixels written.

inline __m128i sw_lerp_lanes(__m128i a, __m128i b, __m128i w)
{
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 1), w));
}

inline __m128i sw_texel_pair(const uint8_t *row, int64_t u)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + 4 * (u >> 16)));
}

// The left texels of four columns in a, the right ones in b.
inline void sw_texel_pairs4(const uint8_t *row, int64_t u, int64_t step, __m128i *a, __m128i *b)
{
    const __m128 q01 = _mm_castsi128_ps(_mm_unpacklo_epi64(sw_texel_pair(row, u), sw_texel_pair(row, u + step)));
    const __m128 q23 = _mm_castsi128_ps(
        _mm_unpacklo_epi64(sw_texel_pair(row, u + 2 * step), sw_texel_pair(row, u + 3 * step)));
    *a = _mm_castps_si128(_mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0)));
    *b = _mm_castps_si128(_mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1)));
}

uint32_t sw_bilinear_run4(const uint8_t *r0, const uint8_t *r1, int64_t u, int64_t step, int64_t last, uint32_t fy,
                          uint32_t count, uint32_t *out)
{
    const __m128i even = _mm_set1_epi16(0x00ff), fy7 = _mm_set1_epi16(short(fy << 7));
    const __m128i weight_bits = _mm_set1_epi32(0x7f80), advance = _mm_set1_epi32(int32_t(4 * step));
    // The columns' low 32 bits: inside the rows they are the whole column.
    __m128i columns = _mm_setr_epi32(int32_t(u), int32_t(u + step), int32_t(u + 2 * step), int32_t(u + 3 * step));
    uint32_t i = 0;
    for (; i + 4 <= count && u >= 0 && u < last && u + 3 * step >= 0 && u + 3 * step < last; i += 4, u += 4 * step) {
        __m128i f = _mm_and_si128(_mm_srli_epi32(columns, 1), weight_bits);    // ((u >> 8) & 255) << 7
        f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        columns = _mm_add_epi32(columns, advance);
        __m128i a, b;
        sw_texel_pairs4(r0, u, step, &a, &b);
        const __m128i top_even = sw_lerp_lanes(_mm_and_si128(a, even), _mm_and_si128(b, even), f);
        const __m128i top_odd = sw_lerp_lanes(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8), f);
        sw_texel_pairs4(r1, u, step, &a, &b);
        const __m128i bottom_even = sw_lerp_lanes(_mm_and_si128(a, even), _mm_and_si128(b, even), f);
        const __m128i bottom_odd = sw_lerp_lanes(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8), f);
        const __m128i pixels = _mm_or_si128(sw_lerp_lanes(top_even, bottom_even, fy7),
                                            _mm_slli_epi16(sw_lerp_lanes(top_odd, bottom_odd, fy7), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), pixels);
    }
    return i;
}

// The same eight at a time with 256-bit lanes, where the processor has them (each 128-bit half
// holds four pixels: 0-3 and 4-7).
#define SW_AVX2 __attribute__((target("avx2")))

SW_AVX2 inline __m256i sw_lerp_lanes8(__m256i a, __m256i b, __m256i w)
{
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 1), w));
}

SW_AVX2 inline void sw_texel_pairs8(const uint8_t *row, int64_t u, int64_t step, __m256i *a, __m256i *b)
{
    auto pair = [row](int64_t t) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + 4 * (t >> 16)));
    };
    const __m128i q01 = _mm_unpacklo_epi64(pair(u), pair(u + step));
    const __m128i q23 = _mm_unpacklo_epi64(pair(u + 2 * step), pair(u + 3 * step));
    const __m128i q45 = _mm_unpacklo_epi64(pair(u + 4 * step), pair(u + 5 * step));
    const __m128i q67 = _mm_unpacklo_epi64(pair(u + 6 * step), pair(u + 7 * step));
    const __m256 low = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(q01), q45, 1));
    const __m256 high = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(q23), q67, 1));
    *a = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    *b = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

SW_AVX2 uint32_t sw_bilinear_run8(const uint8_t *r0, const uint8_t *r1, int64_t u, int64_t step, int64_t last,
                                  uint32_t fy, uint32_t count, uint32_t *out)
{
    const __m256i even = _mm256_set1_epi16(0x00ff), fy7 = _mm256_set1_epi16(short(fy << 7));
    const __m256i weight_bits = _mm256_set1_epi32(0x7f80), advance = _mm256_set1_epi32(int32_t(8 * step));
    __m256i columns = _mm256_setr_epi32(int32_t(u), int32_t(u + step), int32_t(u + 2 * step), int32_t(u + 3 * step),
                                        int32_t(u + 4 * step), int32_t(u + 5 * step), int32_t(u + 6 * step),
                                        int32_t(u + 7 * step));
    uint32_t i = 0;
    for (; i + 8 <= count && u >= 0 && u < last && u + 7 * step >= 0 && u + 7 * step < last; i += 8, u += 8 * step) {
        __m256i f = _mm256_and_si256(_mm256_srli_epi32(columns, 1), weight_bits);
        f = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
        columns = _mm256_add_epi32(columns, advance);
        __m256i a, b;
        sw_texel_pairs8(r0, u, step, &a, &b);
        const __m256i top_even = sw_lerp_lanes8(_mm256_and_si256(a, even), _mm256_and_si256(b, even), f);
        const __m256i top_odd = sw_lerp_lanes8(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8), f);
        sw_texel_pairs8(r1, u, step, &a, &b);
        const __m256i bottom_even = sw_lerp_lanes8(_mm256_and_si256(a, even), _mm256_and_si256(b, even), f);
        const __m256i bottom_odd = sw_lerp_lanes8(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8), f);
        const __m256i pixels = _mm256_or_si256(sw_lerp_lanes8(top_even, bottom_even, fy7),
                                               _mm256_slli_epi16(sw_lerp_lanes8(top_odd, bottom_odd, fy7), 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), pixels);
    }
    return i;
}

#undef SW_AVX2

// The widest run the processor has, then the four-pixel one for what is left. When fewer than four
// inside pixels remain after at least one group, one more group ending on the last of them is
// taken: it writes some pixels again, with the same values.
uint32_t sw_bilinear_run(const uint8_t *r0, const uint8_t *r1, int64_t u, int64_t step, int64_t last, uint32_t fy,
                         uint32_t count, uint32_t *out)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    uint32_t i = wide ? sw_bilinear_run8(r0, r1, u, step, last, fy, count, out) : 0;
    i += sw_bilinear_run4(r0, r1, u + int64_t(i) * step, step, last, fy, count - i, out + i);
    if (i < 4)
        return i;
    uint32_t more = 0;
    while (more < 3 && i + more < count) {
        const int64_t t = u + int64_t(i + more) * step;
        if (!(t >= 0 && t < last))
            break;
        ++more;
    }
    if (more == 0)
        return i;
    const uint32_t back = i + more - 4;
    return back + sw_bilinear_run4(r0, r1, u + int64_t(back) * step, step, last, fy, 4, out + back);
}

inline uint32_t sw_bilinear_bgra(const uint8_t *r0, const uint8_t *r1, uint32_t x0, uint32_t x1, uint32_t fx,
                                 uint32_t fy)
{
    if (x1 == x0 + 1)
        return sw_bilinear_pairs(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r0 + 4 * x0)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r1 + 4 * x0)), fx, fy);
    const __m128i pair0 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(sw_load32(r0 + 4 * x0))),
                                             _mm_cvtsi32_si128(int(sw_load32(r0 + 4 * x1))));
    const __m128i pair1 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(sw_load32(r1 + 4 * x0))),
                                             _mm_cvtsi32_si128(int(sw_load32(r1 + 4 * x1))));
    return sw_bilinear_pairs(pair0, pair1, fx, fy);
}

template <uint32_t Format> inline uint32_t sw_bilinear_texel(const SWSampler &s, int32_t fu, int32_t fv)
{
    uint32_t x0, x1, fx, y0, y1, fy;
    sw_bilinear_axis(fu, s.width, &x0, &x1, &fx);
    sw_bilinear_axis(fv, s.height, &y0, &y1, &fy);
    const uint8_t *r0 = s.pixels + intptr_t(y0) * s.row_bytes, *r1 = s.pixels + intptr_t(y1) * s.row_bytes;
    const uint32_t top = sw_lerp(sw_texel<Format>(r0, x0), sw_texel<Format>(r0, x1), fx);
    const uint32_t bottom = sw_lerp(sw_texel<Format>(r1, x0), sw_texel<Format>(r1, x1), fx);
    return sw_lerp(top, bottom, fy);
}

template <uint32_t Format> void sw_sample_bilinear(const SWSampler &s, const SWCoords &c, uint32_t count, uint32_t *out)
{
    if (c.affine) {
        const SWFixedRun ru(c.u0, c.du, s.width, 32768.0f), rv(c.v0, c.dv, s.height, 32768.0f);
        auto clamp = [](int64_t t, int32_t max) { return t < -1 ? -1 : t > max ? max : int32_t(t); };
        if (rv.step == 0) {
            // One pair of rows for the whole run: only the columns move.
            uint32_t y0, y1, fy;
            sw_bilinear_axis(clamp(rv.start, s.max_v), s.height, &y0, &y1, &fy);
            const uint8_t *r0 = s.pixels + intptr_t(y0) * s.row_bytes, *r1 = s.pixels + intptr_t(y1) * s.row_bytes;
            // Inside the texture a column pair is (u >> 16, + 1) with weight (u >> 8) & 255; only
            // the pixels before the first or past the last column need the clamping rules.
            const int64_t last = int64_t(s.width - 1) << 16;
            int64_t u = ru.start;
            uint32_t i = 0;
            auto inside = [last](int64_t t) { return t >= 0 && t < last; };
            auto single = [&](int64_t t) {
                uint32_t x0, x1, fx;
                if (inside(t)) {
                    x0 = uint32_t(t >> 16);
                    x1 = x0 + 1;
                    fx = uint32_t(t >> 8) & 255;
                } else {
                    sw_bilinear_axis(clamp(t, s.max_u), s.width, &x0, &x1, &fx);
                }
                if constexpr (Format == 1) {
                    return sw_bilinear_bgra(r0, r1, x0, x1, fx, fy);
                } else {
                    const uint32_t top = sw_lerp(sw_texel<Format>(r0, x0), sw_texel<Format>(r0, x1), fx);
                    const uint32_t bottom = sw_lerp(sw_texel<Format>(r1, x0), sw_texel<Format>(r1, x1), fx);
                    return sw_lerp(top, bottom, fy);
                }
            };
            if constexpr (Format == 1) {
                // The run is linear: the pixels whose pairs lie inside form one stretch. Those before
                // it one at a time, then groups while a group's last pixel (so every one) lies inside.
                for (; i < count && !inside(u); ++i, u += ru.step)
                    out[i] = single(u);
                const uint32_t n = sw_bilinear_run(r0, r1, u, ru.step, last, fy, count - i, out + i);
                i += n;
                u += int64_t(n) * ru.step;
            }
            for (; i < count; ++i, u += ru.step)
                out[i] = single(u);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            out[i] = sw_bilinear_texel<Format>(s, clamp(ru.at(i), s.max_u), clamp(rv.at(i), s.max_v));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = sw_bilinear_texel<Format>(s, sw_fixed(c.u[i], s.width, 32768.0f), sw_fixed(c.v[i], s.height, 32768.0f));
}

void sw_sample_white(const SWSampler &, const SWCoords &, uint32_t count, uint32_t *out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = 0xffffffffu;
}

// The coverage of a procedural image at one point.
uint32_t sw_procedural_coverage(const SWSampler &s, const SWCoords &c, float u, float v)
{
    if (s.procedural == kProceduralSquare)
        return sw_edge_coverage(u, c.footprint_u) * (sw_edge_coverage(v, c.footprint_v) + 1) >> 8;
    const float d2 = u * u + v * v;
    const float m = std::max(c.footprint_u, c.footprint_v);
    if (d2 < 1 - m)
        return 255;
    if (!(d2 <= 1 + m))
        return 0;
    const double value = ((double(m) / 2 + 1) - std::sqrt(double(d2))) / double(m) * 255 + 0.5;
    return value <= 0 ? 0 : value >= 255 ? 255 : uint32_t(value);
}

// Pixels from i on of an affine run, four at a time while all four lie where the coverage is
// plainly whole: the first test of the per-pixel rule, made on the same float values. Returns the
// first pixel not written.
uint32_t sw_procedural_whole_run(const SWSampler &s, const SWCoords &c, uint32_t i, uint32_t count, uint32_t *out)
{
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), sign = _mm_set1_ps(-0.0f);
    const __m128 u0 = _mm_set1_ps(c.u0), v0 = _mm_set1_ps(c.v0), du = _mm_set1_ps(c.du), dv = _mm_set1_ps(c.dv);
    const bool square = s.procedural == kProceduralSquare;
    const __m128 limit_u = _mm_set1_ps(square ? 1 - c.footprint_u / 2 : 1 - std::max(c.footprint_u, c.footprint_v));
    const __m128 limit_v = _mm_set1_ps(1 - c.footprint_v / 2);
    const __m128i whole = _mm_set1_epi32(-1);
    for (; i + 4 <= count; i += 4) {
        const __m128 index = _mm_add_ps(_mm_set1_ps(float(i)), lanes);
        const __m128 u = _mm_add_ps(u0, _mm_mul_ps(index, du)), v = _mm_add_ps(v0, _mm_mul_ps(index, dv));
        __m128 inside;
        if (square)
            inside = _mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, u), limit_u),
                                _mm_cmplt_ps(_mm_andnot_ps(sign, v), limit_v));
        else
            inside = _mm_cmplt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)), limit_u);
        if (_mm_movemask_ps(inside) != 15)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), whole);
    }
    return i;
}

void sw_sample_procedural(const SWSampler &s, const SWCoords &c, uint32_t count, uint32_t *out)
{
    if (!c.affine) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = sw_procedural_coverage(s, c, c.u[i], c.v[i]) * 0x01010101u;
        return;
    }
    // Whole stretches four at a time, the pixels between them one at a time.
    for (uint32_t i = 0; i < count;) {
        i = sw_procedural_whole_run(s, c, i, count, out);
        for (const uint32_t end = std::min(count, i + 4); i < end; ++i)
            out[i] = sw_procedural_coverage(s, c, c.u_at(i), c.v_at(i)) * 0x01010101u;
    }
}

constexpr SWSampleFunction kSWSamplers[2][10] = {
    {sw_sample_nearest<0>, sw_sample_nearest<1>, sw_sample_nearest<2>, sw_sample_nearest<3>, sw_sample_nearest<4>,
     sw_sample_nearest<5>, sw_sample_nearest<6>, sw_sample_nearest<7>, sw_sample_nearest<8>, sw_sample_nearest<9>},
    {sw_sample_bilinear<0>, sw_sample_bilinear<1>, sw_sample_bilinear<2>, sw_sample_bilinear<3>,
     sw_sample_bilinear<4>, sw_sample_bilinear<5>, sw_sample_bilinear<6>, sw_sample_bilinear<7>,
     sw_sample_bilinear<8>, sw_sample_bilinear<9>},
};

void sw_sampler_size(SWSampler *s, uint32_t width, uint32_t height)
{
    s->width = width;
    s->height = height;
    s->max_u = int32_t((width << 16) - 1);
    s->max_v = int32_t((height << 16) - 1);
    s->inv_width = 1.0f / float(width);
    s->inv_height = 1.0f / float(height);
}

} // namespace

SWImage::~SWImage()
{
    if (image != nullptr)
        image->release_data();
}

uint32_t sw_ycbcr_to_pixel(int y, int cb, int cr)
{
    const int c = 38155 * (y - 16);
    const int r = (c + 52299 * (cr - 128)) >> 15;
    const int g = (c - 12836 * (cb - 128) - 26638 * (cr - 128)) >> 15;
    const int b = (c + 66101 * (cb - 128)) >> 15;
    return 0xff000000u | uint32_t(sw_clamp_byte(r)) << 16 | uint32_t(sw_clamp_byte(g)) << 8 | uint32_t(sw_clamp_byte(b));
}

uint32_t sw_edge_coverage(float x, float w)
{
    const float a = std::fabs(x);
    if (a < 1 - w / 2)
        return 255;
    if (!(a <= 1 + w / 2))
        return 0;
    const double value = (double(w) / 2 + 1 - double(a)) / double(w) * 255 + 0.5;
    return value <= 0 ? 0 : value >= 255 ? 255 : uint32_t(value);
}

uint32_t sw_procedural_pixel(const SWSampler &s, const SWCoords &c, uint32_t i)
{
    return sw_procedural_coverage(s, c, c.u_at(i), c.v_at(i)) * 0x01010101u;
}

bool sw_procedural_whole_span(const SWSampler &s, const SWCoords &c, uint32_t count, uint32_t *begin, uint32_t *end)
{
    if (s.procedural == 0 || !c.affine || c.dv != 0 || count == 0 || !std::isfinite(c.u0) || !std::isfinite(c.du) ||
        !std::isfinite(c.v0))
        return false;
    // v0 + i x 0 is v0 itself; |u| decides alone.
    const float v = c.v0;
    const bool square = s.procedural == kProceduralSquare;
    const bool v_whole = std::fabs(v) < 1 - c.footprint_v / 2;
    auto whole = [&](uint32_t i) {
        const float u = c.u_at(i);
        if (square)
            return std::fabs(u) < 1 - c.footprint_u / 2 && v_whole;
        return u * u + v * v < 1 - std::max(c.footprint_u, c.footprint_v);
    };
    // u steps monotonically, so |u| falls until u's sign changes and rises after: the whole pixels
    // form one stretch, found by walking in from both ends (the pixels walked over are the partial
    // ones, which the caller samples anyway).
    uint32_t first = 0, last = count;
    while (first < count && !whole(first))
        ++first;
    if (first == count) {
        *begin = *end = 0;
        return true;
    }
    while (last > first + 1 && !whole(last - 1))
        --last;
    *begin = first;
    *end = last;
    return true;
}

SWSampleFunction sw_sampler_function(uint32_t format, uint32_t filter)
{
    if (format >= 10)
        return sw_sample_white;
    switch (filter) {
    case kFilterNearest:
        return kSWSamplers[0][format];
    case kFilterLinear:
    case kFilterTrilinear:
        return kSWSamplers[1][format];
    default:
        return sw_sample_white;
    }
}

bool sw_setup_sampler(uint16_t stamp, void *texture, SWSampler *s)
{
    *s = SWSampler{};
    s->minification = s->magnification = sw_sample_white;
    switch (stamp) {
    case kStampImage:
    case kStampOpaqueImage: {
        auto *record = static_cast<SWImage *>(texture);
        if (record == nullptr || record->image == nullptr)
            return false;
        Render::Image *image = record->image;
        s->pixels = image->level_data(0);
        s->row_bytes = intptr_t(image->row_bytes(0));
        s->format = image->format();
        sw_sampler_size(s, image->width(), image->height());
        s->minification = sw_sampler_function(s->format, record->min_filter);
        s->magnification = sw_sampler_function(s->format, record->mag_filter);
        break;
    }
    case kStampSurface: {
        auto *surface = static_cast<SWSurface *>(texture);
        if (surface == nullptr)
            return false;
        s->pixels = surface->pixels;
        s->row_bytes = intptr_t(surface->row_bytes);
        s->format = surface->alpha_only ? 9 : 1;
        sw_sampler_size(s, uint32_t(surface->rect.width), uint32_t(surface->rect.height));
        s->minification = sw_sampler_function(s->format, surface->min_filter);
        s->magnification = sw_sampler_function(s->format, surface->mag_filter);
        break;
    }
    case kStampProcedural: {
        const auto kind = reinterpret_cast<uintptr_t>(texture);
        if (kind == kProceduralSquare || kind == kProceduralCircle) {
            s->procedural = kind;
            s->minification = s->magnification = sw_sample_procedural;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
    return s->minification != s->magnification;
}

void sw_sample(const SWSampler &s, const SWCoords &c, uint32_t count, uint32_t *out)
{
    SWSampleFunction function = s.minification;
    if (s.minification != s.magnification &&
        (c.footprint_u * float(s.width) + c.footprint_v * float(s.height)) / 2 < 0.99f)
        function = s.magnification;
    function(s, c, count, out);
}

} // namespace OGL
} // namespace TN
