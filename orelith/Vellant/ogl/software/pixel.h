#ifndef ORELITH_OGL_SOFTWARE_PIXEL_H
#define ORELITH_OGL_SOFTWARE_PIXEL_H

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
    return ((c & 255) * ((s & 255) + 1) >> 8) | ((c >> 8 & 255) * ((s >> 8 & 255) + 1) >> 8) << 8 |
           ((c >> 16 & 255) * ((s >> 16 & 255) + 1) >> 8) << 16 | ((c >> 24) * ((s >> 24) + 1) >> 8) << 24;
}

// b + ((a - b) x f >> 8) per channel, f in 0..256, rounded down: the same as
// (b (256 - f) + a f) >> 8, which two channels at a time never carry between lanes.
inline uint32_t sw_mix(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t g = 256 - f;
    const uint32_t rb = (((b & 0x00ff00ffu) * g + (a & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
    const uint32_t ag = ((b >> 8 & 0x00ff00ffu) * g + (a >> 8 & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// out = sw_modulate(colors[i] or the constant, s[i]) over count pixels.
void sw_modulate_run(const uint32_t *colors, uint32_t constant, const uint32_t *s, uint32_t *out, uint32_t count);

inline uint32_t sw_alpha(uint32_t c)
{
    return c >> 24;
}

// The vertex colour (red in the low byte) as a working pixel, and back.
inline uint32_t sw_from_vertex_color(uint32_t c)
{
    return (c & 0xff00ff00u) | (c & 0xffu) << 16 | (c >> 16 & 0xffu);
}

// "sourceOver" of one colour s onto count pixels d in place: s + d x (256 - s.alpha) >> 8.
void sw_blend_source_over_constant(uint32_t s, uint32_t *d, uint32_t count);

// Blends source s onto destination d in one of the thirteen modes (the mode is read as 4 bits; 13-15
// are drawn as source-over).
uint32_t sw_blend(uint32_t mode, uint32_t s, uint32_t d);
// The same over count pixels, the destination blended in place.
void sw_blend_run(uint32_t mode, const uint32_t *s, uint32_t *d, uint32_t count);

} // namespace OGL
} // namespace TN

#endif
