#ifndef ORELITH_X_TRUNCATE_H
#define ORELITH_X_TRUNCATE_H

#include <cstdint>

// Floating-point values truncated toward zero into integers without undefined behaviour. A value
// outside the integer's range, or not a number, gives the lowest integer, as the processor's own
// truncating conversion does; host values (property numbers, sizes) may be anything.

inline int32_t x_truncate_i32(double value)
{
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

inline int64_t x_truncate_i64(double value)
{
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? static_cast<int64_t>(value)
                                                                              : INT64_MIN;
}

#endif
