#ifndef ORELITH_OGL_SW_PIXEL_H
#define ORELITH_OGL_SW_PIXEL_H

// Pixel arithmetic of the software back end on 32-bit premultiplied working pixels (alpha in bits
// 31-24, red 23-16, green 15-8, blue 7-0): products per channel, two channels at a time.

#include <cstdint>

namespace TN {
namespace OGL {

// Each channel times k (0..256), shifted right by 8.
inline uint32_t sw_scale(uint32_t c, uint32_t k)
{
    return (((c & 0x00ff00ffu) * k >> 8) & 0x00ff00ffu) | (((c >> 8) & 0x00ff00ffu) * k & 0xff00ff00u);
}

// Each channel of c times (the same channel of s + 1), shifted right by 8.
inline uint32_t sw_modulate(uint32_t c, uint32_t s)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
        r |= ((c >> shift & 255) * ((s >> shift & 255) + 1) >> 8) << shift;
    return r;
}

// b + ((a - b) x f >> 8) per channel, f in 0..256.
inline uint32_t sw_mix(uint32_t a, uint32_t b, uint32_t f)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int(a >> shift & 255), cb = int(b >> shift & 255);
        r |= uint32_t((cb + (((ca - cb) * int(f)) >> 8)) & 255) << shift;
    }
    return r;
}

inline uint32_t sw_alpha(uint32_t c)
{
    return c >> 24;
}

// The vertex colour (red in the low byte) as a working pixel, and back.
inline uint32_t sw_from_vertex_color(uint32_t c)
{
    return (c & 0xff00ff00u) | (c & 0xffu) << 16 | (c >> 16 & 0xffu);
}

// Blends source s onto destination d in one of the thirteen modes (the mode is read as 4 bits; 13-15
// are drawn as source-over).
uint32_t sw_blend(uint32_t mode, uint32_t s, uint32_t d);

} // namespace OGL
} // namespace TN

#endif
