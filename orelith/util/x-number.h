#ifndef ORELITH_X_NUMBER_H
#define ORELITH_X_NUMBER_H

#include <cstddef>

// Decimal numbers read and written without the C locale.

// Reads [+|-][digits][.digits][(e|E)[+|-]digits]; no white space, "inf", "nan" or hexadecimal.
double x_strtod(const char *text, const char **end = nullptr);

enum { X_FORMAT_NO_POINT_ZERO = 0x1 };

// Writes the shortest digits within the precision (1e-6 when not above 0). Returns the
// terminating NUL written into the buffer, or null when the text does not fit (or length < 8).
char *x_format_double(unsigned flags, double value, double precision, char *buffer, size_t length);

#endif
