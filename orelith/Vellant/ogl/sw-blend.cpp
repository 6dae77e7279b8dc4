// The thirteen blend modes of the software back end.

#include "ogl/sw-pixel.h"

namespace TN {
namespace OGL {

uint32_t sw_blend(uint32_t mode, uint32_t s, uint32_t d)
{
    const uint32_t sa = sw_alpha(s), da = sw_alpha(d);
    switch (mode & 15) {
    case 0:     // clear
        return 0;
    case 1:     // copy
        return s;
    case 3:     // sourceIn
        return sw_scale(s, da + 1);
    case 4:     // sourceOut
        return sw_scale(s, 256 - da);
    case 5:     // sourceAtop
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
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t sum = (s >> shift & 255) + (d >> shift & 255);
            r |= (sum > 255 ? 255 : sum) << shift;
        }
        return r;
    }
    case 12:    // multiply
        return sw_modulate(d, s);
    default:    // sourceOver
        return s + sw_scale(d, 256 - sa);
    }
}

} // namespace OGL
} // namespace TN
