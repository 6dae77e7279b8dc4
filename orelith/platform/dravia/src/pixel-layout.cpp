// Pixel layouts. Everything converts through premultiplied 8-bit ARGB, which is what cairo draws in;
// float and half-float components are clamped to 0..1 on the way.
#include "pixel-layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dr {

namespace {

// Converts pixels between bitmap layouts and 32-bit words of premultiplied ARGB with alpha in the
// top byte. resolve_layout turns a bitmap's description into a PixelLayout once; read_row and
// write_pixel then switch on its kind, a row or a pixel at a time. The small helpers do the
// rounding, the half-float coding and the weighting to gray. Nothing is shared between calls but
// the layout passed in.
constexpr bool host_little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Divides c * a by 255 with rounding, using shifts alone. For 255 at alpha 128: 32640 + 128 =
// 32768, plus its own 128 is 32896, and the shift gives 128.
uint32_t premultiply(uint32_t c, uint32_t a)
{
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// Rounds to nearest, and caps colours that exceed their alpha. Low alpha loses precision: 200 at
// alpha 128 premultiplies to 100 and comes back as 199. Zero alpha holds no colour to recover.
uint32_t unpremultiply(uint32_t c, uint32_t a)
{
    if (a == 0)
        return 0;
    const uint32_t v = (c * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
}

uint8_t to_byte(float v)
{
    // Written as a negation so that NaN also gives 0 and never reaches lround.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}

float half_to_float(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    float v;
    // A zero exponent means a subnormal, counted in steps of 2^-24, with no implicit leading bit.
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa != 0 ? NAN : INFINITY;
    else
        v = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign != 0 ? -v : v;
}

uint16_t float_to_half(float f)
{
    // Values come from bytes (0..1), so rounding to nearest on the 10-bit mantissa is enough.
    if (!(f > 0))
        return 0;
    int exponent;
    const float m = std::frexp(f, &exponent); // f = m * 2^exponent, m in [0.5, 1)
    // frexp's m is half the usual 1.x form, so the exponent drops by one before the bias of 15 is
    // added. For 0.5 this gives 14 with a zero mantissa, which is 0x3800.
    int e = exponent + 14;
    if (e <= 0)
        return uint16_t(std::lround(std::ldexp(f, 24)));
    uint32_t mantissa = uint32_t(std::lround((m * 2 - 1) * 1024));
    // Rounding up can fill the mantissa. The carry is made by hand, because or-ing 1024 into an
    // odd exponent would lose it.
    if (mantissa == 1024) {
        mantissa = 0;
        ++e;
    }
    return uint16_t(e << 10 | mantissa);
}

// The weights add up to 256, so white stays 255. Alpha is ignored and the colours are
// premultiplied, so translucent pixels come out darker, as if laid over black.
uint32_t gray_of(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return (r * 54 + g * 183 + b * 19 + 128) >> 8;
}

float read_component(const uint8_t *p, bool half)
{
    if (half) {
        uint16_t h;
        // Copied bytewise because a row need not be aligned for the type; the value is taken in
        // the host's byte order.
        std::memcpy(&h, p, 2);
        return half_to_float(h);
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void write_component(uint8_t *p, bool half, uint32_t byte)
{
    const float v = float(byte) / 255.0f;
    if (half) {
        const uint16_t h = float_to_half(v);
        std::memcpy(p, &h, 2);
    } else
        std::memcpy(p, &v, 4);
}

} // namespace

bool PixelLayout::is_cairo_argb32() const
{
    // Cairo's pixel is a native 32-bit word, so on a little-endian host the bytes run blue, green,
    // red, alpha. Alpha and red suffice here: in the orders resolve_layout produces, they settle
    // green and blue.
    const int a = host_little_endian ? 3 : 0, r = host_little_endian ? 2 : 1;
    return kind == PixelKind::Rgb32 && premultiplied && alpha == a && red == r;
}

bool PixelLayout::is_cairo_rgb24() const
{
    const int r = host_little_endian ? 2 : 1;
    return kind == PixelKind::Rgb32 && alpha < 0 && red == r && green == (host_little_endian ? 1 : 2);
}

PixelLayout resolve_layout(size_t bpc, size_t bpp, uint32_t info, size_t components)
{
    PixelLayout layout;
    layout.bits_per_pixel = bpp;
    const uint32_t alpha_info = info & kDRBitmapAlphaInfoMask, order = info & kDRBitmapByteOrderMask;
    const bool floats = (info & kDRBitmapFloatComponents) != 0;
    if (components == 3 && bpc == 8 && bpp == 32 && !floats) {
        // Logical order of the four bytes, then reversed for a little-endian 32-bit word.
        int logical[4];
        // logical[i] names the channel at byte i: 0 red, 1 green, 2 blue, 3 alpha or the skipped
        // byte.
        switch (alpha_info) {
        case kDRImageAlphaPremultipliedFirst:
        case kDRImageAlphaFirst:
        case kDRImageAlphaNoneSkipFirst: logical[0] = 3; logical[1] = 0; logical[2] = 1; logical[3] = 2; break;
        case kDRImageAlphaPremultipliedLast:
        case kDRImageAlphaLast:
        case kDRImageAlphaNoneSkipLast: logical[0] = 0; logical[1] = 1; logical[2] = 2; logical[3] = 3; break;
        default: return layout;
        }
        if (order == kDRBitmapByteOrder16Little || order == kDRBitmapByteOrder16Big)
            return layout;
        int position[4]; // position of red, green, blue, alpha
        // Alpha first in 32-bit little order gives alpha 3, red 2, green 1, blue 0. Orders other
        // than 32-bit little keep the logical sequence.
        for (int i = 0; i < 4; ++i)
            position[logical[i]] = order == kDRBitmapByteOrder32Little ? 3 - i : i;
        layout.kind = PixelKind::Rgb32;
        layout.red = position[0];
        layout.green = position[1];
        layout.blue = position[2];
        const bool skipped = alpha_info == kDRImageAlphaNoneSkipFirst || alpha_info == kDRImageAlphaNoneSkipLast;
        layout.alpha = skipped ? -1 : position[3];
        layout.premultiplied = alpha_info == kDRImageAlphaPremultipliedFirst || alpha_info == kDRImageAlphaPremultipliedLast;
        return layout;
    }
    if (components == 3 && bpc == 5 && bpp == 16 && !floats) {
        if (alpha_info != kDRImageAlphaNoneSkipFirst && alpha_info != kDRImageAlphaNoneSkipLast)
            return layout;
        if (order == kDRBitmapByteOrder32Little || order == kDRBitmapByteOrder32Big)
            return layout;
        layout.kind = PixelKind::Rgb555;
        layout.skip_first = alpha_info == kDRImageAlphaNoneSkipFirst;
        // The default order falls under big-endian here.
        layout.little_endian = order == kDRBitmapByteOrder16Little;
        return layout;
    }
    // One component: gray in a gray space without alpha info, alpha otherwise.
    const bool gray = components == 1 && alpha_info != kDRImageAlphaOnly;
    if (bpc == 8 && bpp == 8)
        layout.kind = gray ? PixelKind::Gray8 : PixelKind::Alpha8;
    else if (bpc == 16 && bpp == 16)
        layout.kind = gray ? PixelKind::GrayHalf : PixelKind::AlphaHalf;
    else if (bpc == 32 && bpp == 32)
        layout.kind = gray ? PixelKind::GrayFloat : PixelKind::AlphaFloat;
    else if (components == 3 && bpc == 16 && bpp == 64)
        layout.kind = PixelKind::RgbaHalf;
    else if (components == 3 && bpc == 32 && bpp == 128)
        layout.kind = PixelKind::RgbaFloat;
    return layout;
}

void read_row(const PixelLayout &l, const uint8_t *src, uint32_t *dst, size_t width)
{
    for (size_t x = 0; x < width; ++x) {
        // These defaults serve the kinds that set only some channels: gray and 555 pixels are
        // opaque, and alpha-only pixels are black. An Invalid layout therefore reads as opaque
        // black.
        uint32_t a = 255, r = 0, g = 0, b = 0;
        switch (l.kind) {
        case PixelKind::Rgb32: {
            const uint8_t *p = src + 4 * x;
            r = p[l.red];
            g = p[l.green];
            b = p[l.blue];
            if (l.alpha >= 0) {
                a = p[l.alpha];
                if (!l.premultiplied) {
                    r = premultiply(r, a);
                    g = premultiply(g, a);
                    b = premultiply(b, a);
                } else {
                    // A premultiplied colour cannot exceed its alpha, so stray input is capped
                    // before cairo sees it.
                    r = r > a ? a : r;
                    g = g > a ? a : g;
                    b = b > a ? a : b;
                }
            }
            break;
        }
        case PixelKind::Rgb555: {
            const uint8_t *p = src + 2 * x;
            uint32_t v = l.little_endian ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
            // With the unused bit at the bottom, one shift lines the colours up so that both
            // variants share the extraction below.
            if (!l.skip_first)
                v >>= 1;
            r = (v >> 10) & 31;
            g = (v >> 5) & 31;
            b = v & 31;
            // Repeating the top bits in the low ones spreads 0..31 over the full range: 31 becomes
            // 255 and 16 becomes 132.
            r = r << 3 | r >> 2;
            g = g << 3 | g >> 2;
            b = b << 3 | b >> 2;
            break;
        }
        case PixelKind::Gray8: r = g = b = src[x]; break;
        case PixelKind::Alpha8: a = src[x]; break;
        case PixelKind::GrayHalf:
        case PixelKind::GrayFloat: {
            const bool half = l.kind == PixelKind::GrayHalf;
            r = g = b = to_byte(read_component(src + x * (half ? 2 : 4), half));
            break;
        }
        case PixelKind::AlphaHalf:
        case PixelKind::AlphaFloat: {
            const bool half = l.kind == PixelKind::AlphaHalf;
            a = to_byte(read_component(src + x * (half ? 2 : 4), half));
            break;
        }
        case PixelKind::RgbaHalf:
        case PixelKind::RgbaFloat: {
            const bool half = l.kind == PixelKind::RgbaHalf;
            const size_t size = half ? 2 : 4;
            const uint8_t *p = src + x * size * 4;
            // Alpha is read first, as the colours, taken as premultiplied, are capped to it.
            a = to_byte(read_component(p + 3 * size, half));
            r = std::min<uint32_t>(a, to_byte(read_component(p, half)));
            g = std::min<uint32_t>(a, to_byte(read_component(p + size, half)));
            b = std::min<uint32_t>(a, to_byte(read_component(p + 2 * size, half)));
            break;
        }
        case PixelKind::Invalid: break;
        }
        dst[x] = pack(a, r, g, b);
    }
}

// p points at the pixel itself, not at the start of its row. An Invalid layout writes nothing.
void write_pixel(const PixelLayout &l, uint32_t argb, uint8_t *p)
{
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    switch (l.kind) {
    case PixelKind::Rgb32:
        if (l.alpha >= 0) {
            if (!l.premultiplied) {
                r = unpremultiply(r, a);
                g = unpremultiply(g, a);
                b = unpremultiply(b, a);
            }
            p[l.alpha] = uint8_t(a);
        } else {
            // The skipped byte (the one no colour uses) is written as 0xff, as cairo's RGB24 does.
            const int skipped = 0 + 1 + 2 + 3 - l.red - l.green - l.blue;
            p[skipped] = 0xff;
        }
        p[l.red] = uint8_t(r);
        p[l.green] = uint8_t(g);
        p[l.blue] = uint8_t(b);
        break;
    case PixelKind::Rgb555: {
        // The low three bits are cut off, yet a value expanded by read_row survives: 132 goes back
        // to 16. The unused bit is left 0.
        uint32_t v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        if (!l.skip_first)
            v <<= 1;
        if (l.little_endian) {
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        } else {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        }
        break;
    }
    case PixelKind::Gray8: p[0] = uint8_t(gray_of(argb)); break;
    case PixelKind::Alpha8: p[0] = uint8_t(a); break;
    case PixelKind::GrayHalf: write_component(p, true, gray_of(argb)); break;
    case PixelKind::GrayFloat: write_component(p, false, gray_of(argb)); break;
    case PixelKind::AlphaHalf: write_component(p, true, a); break;
    case PixelKind::AlphaFloat: write_component(p, false, a); break;
    case PixelKind::RgbaHalf:
    case PixelKind::RgbaFloat: {
        const bool half = l.kind == PixelKind::RgbaHalf;
        const size_t size = half ? 2 : 4;
        write_component(p, half, r);
        write_component(p + size, half, g);
        write_component(p + 2 * size, half, b);
        write_component(p + 3 * size, half, a);
        break;
    }
    case PixelKind::Invalid: break;
    }
}

bool row_size(size_t width, size_t bits_per_pixel, uint64_t &bytes)
{
    // These limits keep the product below 2^48, far from overflow. On false, bytes is left
    // untouched.
    if (width > (uint64_t(1) << 40) || bits_per_pixel > 128)
        return false;
    // Rounds up to whole bytes: 10 pixels of 1 bit need 2.
    bytes = (uint64_t(width) * bits_per_pixel + 7) / 8;
    return true;
}

} // namespace dr
