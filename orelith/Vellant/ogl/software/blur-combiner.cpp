// The blur combiners of the software back end: weighted bilinear samples summed in floating point.

#include "ogl/software/blur-combiner.h"

#include "ogl/primitive.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace TN {
namespace OGL {

namespace SWBlurCombiner {

constexpr uint32_t kWeightRegister = 4;
constexpr uint32_t kAlphaOnlyFormat = 9;
constexpr float kCarryLimit = 1.0f;

// Splits a texel coordinate (texel centres at integers) into two columns and the second one's
// weight, clamped to the edge texels.
inline void split(float t, uint32_t size, uint32_t *i0, uint32_t *i1, float *f)
{
    if (!(t > 0)) {     // NaN too
        *i0 = *i1 = 0;
        *f = 0;
        return;
    }
    if (t >= float(size - 1)) {
        *i0 = *i1 = size - 1;
        *f = 0;
        return;
    }
    *i0 = uint32_t(t);      // t is positive here: truncation is the floor
    *i1 = *i0 + 1;
    *f = t - float(*i0);
}

// One texel's four channels (memory order blue, green, red, alpha) as floats.
inline __m128 texel(const SWSampler &s, const uint8_t *row, uint32_t x)
{
    if (s.format == kAlphaOnlyFormat)
        return _mm_set1_ps(float(row[x]));
    uint32_t v;
    std::memcpy(&v, row + 4 * size_t(x), 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero));
}

// Adds two texels of a row with weights w0 and w1 into the channel sums.
inline __m128 add_pair(const SWSampler &s, const uint8_t *row, uint32_t x0, uint32_t x1, float w0, float w1, __m128 sum)
{
    const __m128 a = _mm_mul_ps(texel(s, row, x0), _mm_set1_ps(w0));
    const __m128 b = _mm_mul_ps(texel(s, row, x1), _mm_set1_ps(w1));
    return _mm_add_ps(sum, _mm_add_ps(a, b));
}

// The bilinear sample at texel coordinate (x, y), times w, added to the sums.
inline __m128 add_sample(const SWSampler &s, float x, float y, float w, __m128 sum)
{
    uint32_t x0, x1, y0, y1;
    float fx, fy;
    split(x, s.width, &x0, &x1, &fx);
    split(y, s.height, &y0, &y1, &fy);
    const uint8_t *r0 = s.pixels + intptr_t(y0) * s.row_bytes;
    const float top = w * (1 - fy);
    sum = add_pair(s, r0, x0, x1, top * (1 - fx), top * fx, sum);
    if (fy != 0) {
        const uint8_t *r1 = s.pixels + intptr_t(y1) * s.row_bytes;
        sum = add_pair(s, r1, x0, x1, w * fy * (1 - fx), w * fy * fx, sum);
    }
    return sum;
}

inline uint32_t round_channel(float v)
{
    const float r = v + 0.5f;
    return !(r > 0) ? 0 : r >= 255 ? 255 : uint32_t(r);
}

// The channel sums (memory order) rounded into a working pixel, colours kept within alpha. With a
// carry, each channel's remainder (bounded by one unit, so that a sum clamped at 255 moves no
// light along the row) goes to the next pixel.
inline uint32_t pack(const float sum[4], float *carry)
{
    uint32_t ch[4];
    for (int k = 0; k < 4; ++k) {
        const float v = sum[k] + (carry != nullptr ? carry[k] : 0);
        ch[k] = round_channel(v);
        if (carry != nullptr)
            carry[k] = std::max(-kCarryLimit, std::min(kCarryLimit, v - float(ch[k])));
    }
    for (int k = 0; k < 3; ++k)
        ch[k] = std::min(ch[k], ch[3]);
    return ch[3] << 24 | ch[2] << 16 | ch[1] << 8 | ch[0];
}

void add_pair_of_taps(SWBlurTaps *t, const float offset[2], float weight)
{
    if (weight == 0)
        return;     // folded away: nothing to read
    for (const float side : {-1.0f, 1.0f}) {
        t->offset[t->count][0] = side * offset[0];
        t->offset[t->count][1] = side * offset[1];
        t->weight[t->count] = weight;
        ++t->count;
    }
}

} // namespace SWBlurCombiner

bool sw_is_blur_combiner(uint32_t combiner)
{
    return combiner >= kCombinerBlur7 && combiner <= kCombinerBlur8;
}

SWBlurTaps sw_blur_taps(uint32_t combiner, const float registers[kSWBlurRegisters][4])
{
    using namespace SWBlurCombiner;
    SWBlurTaps t{};
    if (!sw_is_blur_combiner(combiner))
        return t;
    t.carry = true;
    const float *weight = registers[kWeightRegister];
    if (combiner == kCombinerBlur7) {
        // The half pass: the centre once, then three pairs.
        t.weight[0] = weight[0];
        t.count = weight[0] != 0 ? 1 : 0;
        for (uint32_t i = 1; i < 4; ++i)
            add_pair_of_taps(&t, registers[i], weight[i]);
        return t;
    }
    const uint32_t pairs = combiner - kCombinerBlur4 + 2;     // 2, 3 or 4
    for (uint32_t i = 0; i < pairs; ++i)
        add_pair_of_taps(&t, registers[i], weight[i]);
    return t;
}

SWBlurTaps sw_single_tap()
{
    SWBlurTaps t{};
    t.count = 1;
    t.weight[0] = 1;
    return t;
}

void sw_blur_sample(const SWSampler &s, const SWBlurTaps &taps, const SWCoords &coords, uint32_t count, uint32_t *out)
{
    using namespace SWBlurCombiner;
    if (s.pixels == nullptr || s.width == 0 || s.height == 0) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = 0;
        return;
    }
    const float width = float(s.width), height = float(s.height);
    float sums[kSWChunk][4];
    count = count < kSWChunk ? count : kSWChunk;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = coords.u_at(i) * width - 0.5f, y = coords.v_at(i) * height - 0.5f;
        __m128 sum = _mm_setzero_ps();
        for (uint32_t k = 0; k < taps.count; ++k)
            sum = add_sample(s, x + taps.offset[k][0], y + taps.offset[k][1], taps.weight[k], sum);
        _mm_storeu_ps(sums[i], sum);
    }
    if (!taps.carry) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = pack(sums[i], nullptr);
        return;
    }
    // The remainders run from both ends towards the middle, so that a span symmetric about its
    // centre stays symmetric; an odd middle pixel takes both.
    const uint32_t half = count / 2;
    float left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < half; ++i) {
        out[i] = pack(sums[i], left);
        out[count - 1 - i] = pack(sums[count - 1 - i], right);
    }
    if (count % 2 != 0) {
        float *middle = sums[half];
        for (int k = 0; k < 4; ++k)
            middle[k] += left[k] + right[k];
        out[half] = pack(middle, nullptr);
    }
}

} // namespace OGL
} // namespace TN
