/*
 * Subtracts 112 to move the exponent bias from 127 to 15 and drops 13 mantissa bits, so 1.0f
 * (0x3f800000) becomes 15 << 10, or 0x3c00.
 */
#include "geometry/color.h"

#include <cstring>

uint16_t TN::float_to_half(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const int32_t exponent = int32_t((bits >> 23) & 0xff) - 112;
    const uint32_t mantissa = bits & 0x7fffff;
    if (exponent <= 0)
        return sign;
    if (exponent <= 30)
        return uint16_t(sign | exponent << 10 | mantissa >> 13);
    // Infinity and NaN: 255 - 112.
    if (exponent == 143)
        return uint16_t(sign | 0x7c00 | (mantissa != 0 ? 1 : 0));
    return uint16_t(sign | 0x7bff);
}
