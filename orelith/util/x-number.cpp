/*
 * Converts between doubles and decimal text with its own digit arithmetic. Reading sums the digits
 * on both sides of the point, then multiplies by a power of ten built from the tables. Writing
 * brings the value to one leading digit to find its exponent, picks plain or exponent form, and
 * emits digits through a bounded cursor until the rest falls within the tolerance.
 */
#include "x-number.h"

#include <cmath>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const double powers_up[33] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
                              1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32};
const double powers_down[33] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10,
                                1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19,
                                1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27, 1e-28,
                                1e-29, 1e-30, 1e-31, 1e-32};

// Factors of 1e32 are split off until the remaining n can index a table: 40 gives 1e32 * 1e8.
double power_of_ten(long n)
{
    double p = 1.0;
    if (n >= 0) {
        for (; n > 32; n -= 32)
            p *= 1e32;
        return p * powers_up[n];
    }
    for (n = -n; n > 32; n -= 32)
        p *= 1e-32;
    return p * powers_down[n];
}

// 10^n for any n a double can scale by, in two steps so that neither factor overflows.
double scale_by_ten(double value, int n)
{
    // Scaling the denormal 5e-324 up takes n = 323, split into 1e161 and 1e162; 1e323 alone would
    // be infinite.
    const int half = n / 2;
    return value * std::pow(10.0, half) * std::pow(10.0, n - half);
}

// Writes into [*cursor, end); false when a byte would land on end.
struct Writer {
    char *cursor;
    char *end;
    bool put(char c)
    {
        if (cursor >= end)
            return false;
        *cursor++ = c;
        return true;
    }
    bool put(const char *text)
    {
        for (; *text; ++text)
            if (!put(*text))
                return false;
        return true;
    }
};

} // namespace

double x_strtod(const char *text, const char **end)
{
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char *after_sign = p;

    double value = 0;
    bool integer_part = false;
    if (*p != '\0' && *p != '.' && *p != 'e' && *p != 'E') {
        integer_part = true;
        const char *first = p;
        while (is_digit(*p))
            ++p;
        // Going back from the last digit gives each its place without knowing the length first:
        // 123 sums 3, 20 and 100.
        double place = 1;
        for (const char *digit = p; digit != first; place *= 10)
            value += (*--digit - '0') * place;
    }
    bool point = false;
    if (*p == '.') {
        point = true;
        const char *first = ++p;
        while (is_digit(*p))
            ++p;
        // Also from the last digit back: for .25, a is 5, then 2.5, and the final tenth makes it
        // 0.25.
        double a = 0;
        for (const char *digit = p; digit != first;)
            a = (*--digit - '0') + a * 0.1;
        value += a * 0.1;
    }
    if (!integer_part && !point) {
        if (end)
            *end = after_sign;
        return 0;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative_exponent = false;
        if (*p == '+' || *p == '-')
            negative_exponent = *p++ == '-';
        long n = 0;
        for (; is_digit(*p); ++p)
            if (n < 100000)             // far beyond any finite double; keeps n from overflowing
                n = n * 10 + (*p - '0');
        value *= power_of_ten(negative_exponent ? -n : n);
    }
    if (end)
        *end = p;
    return negative ? -value : value;
}

char *x_format_double(unsigned flags, double value, double precision, char *buffer, size_t length)
{
    // The negated test sends a NaN precision to the default too.
    if (!(precision > 0))
        precision = 1e-6;
    // Eight bytes hold a sign, Inf and the NUL, so writing the minus below needs no check.
    if (length < 8)
        return nullptr;
    Writer out{buffer, buffer + length};

    if (value < 0) {
        out.put('-');
        value = -value;
    }
    if (std::isnan(value) || !std::isfinite(value)) {
        if (!out.put(std::isnan(value) ? "NaN" : "Inf") || !out.put('\0'))
            return nullptr;
        return out.cursor - 1;
    }

    // Decimal exponent n and tolerance t.
    int n = 0;
    double g = value;
    double t = precision;
    if (value != 0) {
        // The binary exponent times log10(2) only estimates n, and the loops below correct it: 600
        // has e = 10, so n = 3 and g = 0.6, then one step makes g = 6 and n = 2.
        if (value < 0.01 || value > 100) {
            int e;
            std::frexp(value, &e);
            n = static_cast<int>(std::floor(e * 0.30102999566398119 + 0.5));
            g = scale_by_ten(value, -n);
            t = scale_by_ten(precision, n);
        }
        // Half the precision is added so that n suits the rounded value: 9.9999999 at 1e-6 counts
        // as 10, which moves n up by one.
        const double h = precision / 2;
        while (g + h >= 10) {
            g *= 0.1;
            t *= 10;
            ++n;
        }
        while (g + h < 1) {
            g *= 10;
            t *= 0.1;
            --n;
        }
    }

    double x, tolerance;
    int exponent;
    // Plain form keeps the value and uses the scaled tolerance, so precision counts from the
    // leading digit: 1234.5 at 1e-6 gets 1e-3. With n = 4, 12345 becomes 1.2345e4.
    if (n >= -3 && n <= 3) {
        x = value;
        tolerance = t;
        exponent = 0;
    } else {
        x = g;
        tolerance = precision;
        exponent = n;
    }

    // Integer part, least significant digit first, then reversed into place.
    const double y = x + tolerance / 2;
    double integer = std::floor(y);
    if (integer < tolerance) {
        if (!out.put('0'))
            return nullptr;
    } else {
        char *first = out.cursor;
        do {
            // The 0.05 is half a digit of margin against rounding in the product: 123 gives 12.35,
            // so digit 3 with 12 left.
            const double q = integer * 0.1 + 0.05;
            const double next = std::floor(q);
            const int digit = static_cast<int>((q - next) * 10);
            integer = next;
            if (!out.put(static_cast<char>('0' + digit)))
                return nullptr;
        } while (integer > tolerance);
        for (char *a = first, *b = out.cursor - 1; a < b; ++a, --b) {
            const char swap = *a;
            *a = *b;
            *b = swap;
        }
    }

    bool fraction_digits = false;
    double fraction = y - std::floor(y);
    if (fraction > tolerance) {
        if (!out.put('.'))
            return nullptr;
        do {
            // The tolerance grows with the remainder, keeping the two comparable: 0.1 starts as
            // 0.10000005 against 1e-7, and after digit 1 leaves 5e-7 against 1e-6, which ends the
            // loop.
            fraction *= 10;
            const double digit = std::floor(fraction);
            fraction -= digit;
            tolerance *= 10;
            if (!out.put(static_cast<char>('0' + static_cast<int>(digit))))
                return nullptr;
            fraction_digits = true;
        } while (fraction > tolerance);
    }

    if (exponent != 0) {
        if (out.end - out.cursor < 3)
            return nullptr;
        out.put('e');
        if (exponent < 0 && !out.put('-'))
            return nullptr;
        char digits[12];
        int count = 0;
        for (unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent); magnitude;
             magnitude /= 10)
            digits[count++] = static_cast<char>('0' + magnitude % 10);
        while (count)
            if (!out.put(digits[--count]))
                return nullptr;
    }

    // A whole number in plain form still reads as a real: 5 gives 5.0, while 100000 stays 1e5.
    if (!fraction_digits && exponent == 0 && !(flags & X_FORMAT_NO_POINT_ZERO))
        if (!out.put(".0"))
            return nullptr;
    if (!out.put('\0'))
        return nullptr;
    return out.cursor - 1;
}
