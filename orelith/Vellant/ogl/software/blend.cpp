// The thirteen blend modes of the software back end.

#include "ogl/software/pixel.h"

#include <immintrin.h>

namespace TN {
namespace OGL {

// Pixels are 32-bit words with alpha in the top byte and colours already multiplied by it. The
// modes that add two terms use one plain 32-bit addition, so no channel may pass 255 or it would
// carry into its neighbour; that holds as long as no colour exceeds its alpha. With s.a = 128 over
// d.a = 255, sourceOver gives 128 + (255 x 128 >> 8) = 128 + 127 = 255.
uint32_t sw_blend(uint32_t mode, uint32_t s, uint32_t d)
{
    const uint32_t sa = sw_alpha(s), da = sw_alpha(d);
    // Values 2, 13, 14 and 15 have no case of their own and fall to sourceOver; kSWBlendLoops must
    // map them the same way.
    switch (mode & 15) {
    case 0:     // clear
        return 0;
    case 1:     // copy
        return s;
    case 3:     // sourceIn
        // Weights run from 1 to 256 so that a shift by 8 replaces a division by 255: da = 255
        // gives 256, which leaves s as it is, and da = 0 gives 1, which takes every channel to 0
        // (255 x 1 >> 8).
        return sw_scale(s, da + 1);
    case 4:     // sourceOut
        return sw_scale(s, 256 - da);
    case 5:     // sourceAtop
        // The two weighted terms cannot carry: the alphas sum to at most da + sa / 256, which
        // rounds down to da, so the result keeps the destination's alpha as its ceiling.
        return sw_scale(s, da + 1) + sw_scale(d, 256 - sa);
    case 6:     // destOver
        return d + sw_scale(s, 256 - da);
    case 7:     // destIn
        return sw_scale(d, sa + 1);
    case 8:     // destOut
        return sw_scale(d, 256 - sa);
    case 9:     // destAtop
        return sw_scale(d, sa + 1) + sw_scale(s, 256 - da);
    case 10:    // xor
        return sw_scale(s, 256 - da) + sw_scale(d, 256 - sa);
    case 11: {  // plusL
        // Both inputs may be bright here, so each channel is added and clamped by itself: 200 +
        // 100 gives 255, where a plain word addition would spill into the next channel.
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t sum = (s >> shift & 255) + (d >> shift & 255);
            r |= (sum > 255 ? 255 : sum) << shift;
        }
        return r;
    }
    case 12:    // multiply
        // Alpha is multiplied along with the colours. A source channel of 255 keeps d, and 127
        // halves it: 200 x 128 >> 8 = 100.
        return sw_modulate(d, s);
    default:    // sourceOver
        return s + sw_scale(d, 256 - sa);
    }
}

namespace {

// Mode is a template argument, so the choice of case is fixed for each loop instead of being made
// again for each pixel.
template <uint32_t Mode> void sw_blend_loop(const uint32_t *s, uint32_t *d, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        d[i] = sw_blend(Mode, s[i], d[i]);
}

void sw_blend_source_over(const uint32_t *s, uint32_t *d, uint32_t count)
{
    // Four pixels at a time with the channels in 16-bit lanes: d x (256 - s.a) >> 8 per channel, then
    // added as 32-bit words, exactly as the single-pixel rule.
    const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i slo = _mm_unpacklo_epi8(src, zero), shi = _mm_unpackhi_epi8(src, zero);
        // The two shuffles copy lane 3 of each pixel, its alpha, over all four of its lanes, so
        // one subtraction yields the weight for every channel.
        const __m128i klo = _mm_sub_epi16(k256, _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xff), 0xff));
        const __m128i khi = _mm_sub_epi16(k256, _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xff), 0xff));
        // The largest product, 255 x 256 = 65280, fits 16 bits only as an unsigned value, so the
        // shift has to be the logical one; an arithmetic shift would drag the top bit down.
        const __m128i dlo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), klo), 8);
        const __m128i dhi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), khi), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_add_epi32(src, _mm_packus_epi16(dlo, dhi)));
    }
    for (; i < count; ++i) {
        const uint32_t sa = s[i] >> 24;
        // Both shortcuts match the full formula: at alpha 255 the weight is 1 and d vanishes, and
        // a zero source has weight 256 and leaves d alone. A pixel with alpha 0 but some colour is
        // still added, as light without coverage.
        if (sa == 255)
            d[i] = s[i];
        else if (sa != 0 || s[i] != 0)
            d[i] = s[i] + sw_scale(d[i], 256 - sa);
    }
}

typedef void (*SWBlendLoop)(const uint32_t *s, uint32_t *d, uint32_t count);
// Indexed by mode & 15, so there must be sixteen entries, in the order of the cases in sw_blend.
constexpr SWBlendLoop kSWBlendLoops[16] = {
    sw_blend_loop<0>,  sw_blend_loop<1>,  sw_blend_source_over, sw_blend_loop<3>,    sw_blend_loop<4>,
    sw_blend_loop<5>,  sw_blend_loop<6>,  sw_blend_loop<7>,     sw_blend_loop<8>,    sw_blend_loop<9>,
    sw_blend_loop<10>, sw_blend_loop<11>, sw_blend_loop<12>,    sw_blend_source_over, sw_blend_source_over,
    sw_blend_source_over,
};

} // namespace

// A null colors means that constant multiplies every pixel. Each group is loaded before it is
// stored, so out may be the same array as s or colors.
void sw_modulate_run(const uint32_t *colors, uint32_t constant, const uint32_t *s, uint32_t *out, uint32_t count)
{
    // Four pixels at a time in 16-bit lanes: c x (s + 1) never exceeds 255 x 256.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i fixed = _mm_set1_epi32(int32_t(constant));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i c = colors != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(colors + i)) : fixed;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_add_epi16(_mm_unpacklo_epi8(v, zero), one)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_add_epi16(_mm_unpackhi_epi8(v, zero), one)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < count; ++i)
        out[i] = sw_modulate(colors != nullptr ? colors[i] : constant, s[i]);
}

namespace {

// Eight pixels at a time where the processor has 256-bit lanes (unpacking and packing stay inside
// each 128-bit half, so the pixels keep their order); returns the pixels blended.
__attribute__((target("avx2"))) uint32_t sw_source_over_constant8(uint32_t s, uint32_t *d, uint32_t count)
{
    const __m256i zero = _mm256_setzero_si256(), src = _mm256_set1_epi32(int32_t(s));
    const __m256i k = _mm256_set1_epi16(short(256 - sw_alpha(s)));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i));
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), k), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), k), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), _mm256_add_epi32(src, _mm256_packus_epi16(lo, hi)));
    }
    // A multiple of eight; the caller carries on from this index with its narrower loops.
    return i;
}

} // namespace

void sw_blend_source_over_constant(uint32_t s, uint32_t *d, uint32_t count)
{
    // As sw_blend_source_over with the source's lanes and weight made once.
    static const bool wide = __builtin_cpu_supports("avx2");
    const __m128i zero = _mm_setzero_si128(), src = _mm_set1_epi32(int32_t(s));
    const __m128i k = _mm_set1_epi16(short(256 - sw_alpha(s)));
    // The wide loop may run only after the processor check, since its instructions fault
    // elsewhere. For 15 pixels it takes 8, the next loop 4 and the last one 3.
    uint32_t i = wide ? sw_source_over_constant8(s, d, count) : 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), k), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), k), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_add_epi32(src, _mm_packus_epi16(lo, hi)));
    }
    for (; i < count; ++i)
        d[i] = s + sw_scale(d[i], 256 - sw_alpha(s));
}

// The mode is looked up once for the whole run, so a caller should pass runs as long as it can.
void sw_blend_run(uint32_t mode, const uint32_t *s, uint32_t *d, uint32_t count)
{
    kSWBlendLoops[mode & 15](s, d, count);
}

} // namespace OGL
} // namespace TN
