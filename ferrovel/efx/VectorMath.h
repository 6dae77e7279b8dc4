#pragma once

// exp and log of several doubles at once, for loops that take them of every sample of a block
// (the gain computers). Written on the compiler's generic vectors: a vector of eight doubles
// becomes four SSE2 registers whose independent chains of operations overlap. The reductions
// and polynomials are the classic ones of the freely distributable C math library (fdlibm):
// each result lies within one unit in the last place of the correctly rounded value.
// Domains: log of a positive normal number (zero and subnormals give a large negative number,
// never NaN); exp of a value clamped to -700 .. 700.

namespace efx
{
/** Eight doubles (four SSE2 registers), and eight 64-bit integers of the same size (masks, bit patterns). */
typedef double Lanes __attribute__ ((vector_size (64)));
typedef long long LaneBits __attribute__ ((vector_size (64)));

namespace vmath
{
template <typename V>
inline V splat (double v) { return V {} + v; }

template <typename V, typename B>
inline V select (B mask, V yes, V no) { return (V) (((B) yes & mask) | ((B) no & ~mask)); }

constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;

template <typename V, typename B>
inline V log (V x)
{
    const B bits = (B) x;

    // x = m 2^k with m in [1, 2); the biased exponent becomes a double by the 2^52 trick.
    const V two52 = splat<V> (4503599627370496.0);
    V k = (V) ((bits >> 52) | (B) two52) - two52 - 1023.0;
    V m = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);

    // m in [sqrt(2)/2, sqrt(2)): f = m - 1 stays small.
    const B high = m > splat<V> (1.41421356237309504880);
    m = select<V, B> (high, m * 0.5, m);
    k = select<V, B> (high, k + 1.0, k);

    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V z = s * s, w = z * z;
    const V t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const V t2 = z * (6.666666666666735130e-01 + w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const V r = t2 + t1;
    const V hfsq = 0.5 * f * f;
    return k * ln2Hi - ((hfsq - (s * (hfsq + r) + k * ln2Lo)) - f);
}

template <typename V, typename B>
inline V exp (V x)
{
    x = select<V, B> (x < splat<V> (-700.0), splat<V> (-700.0), x);
    x = select<V, B> (x > splat<V> (700.0), splat<V> (700.0), x);

    // x = k ln2 + r with |r| <= ln2 / 2; adding 1.5 x 2^52 rounds k to an integer and leaves it
    // in the low bits of the sum.
    const V shifter = splat<V> (6755399441055744.0);
    const V rounded = x * 1.44269504088896338700e+00 + shifter;
    const V k = rounded - shifter;
    const V hi = x - k * ln2Hi, lo = k * ln2Lo;
    const V r = hi - lo;
    const V t = r * r;
    const V c = r - t * (1.66666666666666019037e-01 + t * (-2.77777777770155933842e-03 + t * (6.61375632143793436117e-05
                              + t * (-1.65339022054652515390e-06 + t * 4.13813679705723846039e-08))));
    const V y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);

    // 2^k: k + 1023 (in 1 .. 2046 after the clamp) moved into the exponent field.
    return y * (V) (((B) rounded + 1023) << 52);
}
} // namespace vmath
} // namespace efx
