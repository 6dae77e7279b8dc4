// Numbers keep either a 64-bit integer or a double; any number converts to any requested type,
// integers saturating, and numbers of equal value are equal whatever their types.

#include "ob-internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{

// Holds a number as an integer or a double, as isFloat says, and converts at the edges.
// OBNumberCreate picks load_integer or load_real by the requested type, and OBNumberGetValue picks
// store_integer or store_real, which write a result even when it is inexact and return whether it
// was exact. Equality and hashing share integral_value, so 2 and 2.0 are equal and hash alike.
struct NumberBody
{
    bool isFloat;
    int64_t integer;
    double real;
};

NumberBody* body(OBTypeRef number)
{
    return OB::body_of<NumberBody>(number);
}

constexpr double kTwoTo63 = 9223372036854775808.0;

// The double as an integer when it is one that int64_t holds.
bool integral_value(double d, int64_t& value)
{
    // The upper bound is excluded because 2^63 is one more than int64_t holds, while -2^63 fits.
    // NaN fails both comparisons, so the negated test refuses it; 3.0 passes and 3.5 fails on the
    // truncation.
    if (!(d >= -kTwoTo63 && d < kTwoTo63) || std::trunc(d) != d)
        return false;
    value = static_cast<int64_t>(d);
    return true;
}

bool number_equal(OBTypeRef a, OBTypeRef b)
{
    NumberBody* x = body(a);
    NumberBody* y = body(b);
    if (!x->isFloat && !y->isFloat)
        return x->integer == y->integer;
    // Two NaNs count as equal here, so a NaN can be found again as a dictionary key.
    if (x->isFloat && y->isFloat)
        return x->real == y->real || (std::isnan(x->real) && std::isnan(y->real));
    const NumberBody* f = x->isFloat ? x : y;
    const NumberBody* i = x->isFloat ? y : x;
    int64_t value;
    // Compares as integers, because converting the integer to double could round: 9007199254740993
    // would become 9007199254740992 and match the wrong double.
    return integral_value(f->real, value) && value == i->integer;
}

OBHashCode number_hash(OBTypeRef object)
{
    NumberBody* n = body(object);
    int64_t value = n->integer;
    // For an integral double the call also sets value, so it takes the integer path below; -0.0
    // becomes 0 and hashes like 0.0.
    if (n->isFloat && !integral_value(n->real, value))
    {
        // NaNs can differ in their bits but are equal to each other, so they need one common hash.
        if (std::isnan(n->real))
            return 0x7ff80000u;
        uint64_t bits;
        static_assert(sizeof bits == sizeof n->real, "double is 64 bits");
        std::memcpy(&bits, &n->real, sizeof bits);
        return OB::hash_integer(bits);
    }
    return OB::hash_integer(static_cast<uint64_t>(value));
}

OBStringRef number_description(OBTypeRef object)
{
    NumberBody* n = body(object);
    char text[64];
    // 17 significant digits are enough to read the same double back; 0.1 is written as
    // 0.10000000000000001.
    if (n->isFloat)
        std::snprintf(text, sizeof text, "%.17g", n->real);
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n->integer));
    return OB::create_string_utf8(nullptr, text);
}

OBStringRef number_formatting_description(OBTypeRef object, OBDictionaryRef)
{
    return number_description(object);
}

// Saturates at the limits of T, drops fractions toward zero and turns NaN into 0. For int8_t, 300
// stores 127 and 3.7 stores 3, both returning false. The range is checked before the cast, since
// casting an out-of-range double to an integer is undefined.
template <class T>
bool store_integer(const NumberBody* n, void* out)
{
    using Limits = std::numeric_limits<T>;
    T value;
    bool exact;
    if (n->isFloat)
    {
        double d = n->real;
        if (std::isnan(d))
            value = 0, exact = false;
        else if (d <= static_cast<double>(Limits::min()))
            value = Limits::min(), exact = d == static_cast<double>(Limits::min());
        else if (d >= static_cast<double>(Limits::max()))
            // The maximum of 64-bit integers rounds up as a double: anything at or above it saturates.
            value = Limits::max(), exact = static_cast<long double>(d) == static_cast<long double>(Limits::max());
        else
            value = static_cast<T>(d), exact = static_cast<double>(value) == d;
    }
    else
    {
        int64_t i = n->integer;
        if (i < static_cast<int64_t>(Limits::min()))
            value = Limits::min(), exact = false;
        else if (i > static_cast<int64_t>(Limits::max()))
            value = Limits::max(), exact = false;
        else
            value = static_cast<T>(i), exact = true;
    }
    std::memcpy(out, &value, sizeof value);
    return exact;
}

template <class T>
bool store_real(const NumberBody* n, void* out)
{
    T value;
    bool exact;
    if (n->isFloat)
    {
        value = static_cast<T>(n->real);
        // The round trip back to double shows whether narrowing lost anything; NaN never equals
        // itself, so it is accepted separately.
        exact = static_cast<double>(value) == n->real || std::isnan(n->real);
    }
    else
    {
        value = static_cast<T>(n->integer);
        int64_t back;
        // Converting back detects rounding: 16777217 as a float becomes 16777216, which gives
        // false. The largest int64_t rounds up to 2^63, which integral_value refuses.
        exact = integral_value(static_cast<double>(value), back) && back == n->integer;
    }
    std::memcpy(out, &value, sizeof value);
    return exact;
}

template <class T>
NumberBody load_integer(const void* in)
{
    T value;
    // Copying the bytes means the caller's pointer need not be aligned for T.
    std::memcpy(&value, in, sizeof value);
    return NumberBody{false, static_cast<int64_t>(value), 0.0};
}

template <class T>
NumberBody load_real(const void* in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    return NumberBody{true, 0, static_cast<double>(value)};
}

} // namespace

namespace OB
{

// There is no finalizer because the body owns nothing.
const OBRuntimeClassRecord kNumberClass = {
    0, "OBNumber", nullptr, nullptr, nullptr, number_equal, number_hash,
    number_formatting_description, number_description};

} // namespace OB

extern "C" {

OBTypeID OBNumberGetTypeID(void)
{
    return OB::kNumberType;
}

OBNumberRef OBNumberCreate(OBAllocatorRef allocator, OBNumberType type, const void* valuePtr)
{
    if (!valuePtr)
        return nullptr;
    NumberBody value;
    switch (type)
    {
    case kOBNumberSInt8Type:
    case kOBNumberCharType: value = load_integer<int8_t>(valuePtr); break;
    case kOBNumberSInt16Type:
    case kOBNumberShortType: value = load_integer<int16_t>(valuePtr); break;
    case kOBNumberSInt32Type:
    case kOBNumberIntType: value = load_integer<int32_t>(valuePtr); break;
    case kOBNumberSInt64Type:
    case kOBNumberLongLongType: value = load_integer<int64_t>(valuePtr); break;
    case kOBNumberLongType:
    case kOBNumberOBIndexType: value = load_integer<long>(valuePtr); break;
    case kOBNumberFloat32Type:
    case kOBNumberFloatType: value = load_real<float>(valuePtr); break;
    case kOBNumberFloat64Type:
    case kOBNumberDoubleType: value = load_real<double>(valuePtr); break;
    default: return nullptr;
    }
    return static_cast<OBNumberRef>(OB::create_object<NumberBody>(allocator, OB::kNumberType, value));
}

bool OBNumberGetValue(OBNumberRef number, OBNumberType type, void* valuePtr)
{
    if (!valuePtr)
        return false;
    // A boolean reads as the number 1 or 0, so values that may be either convert alike.
    NumberBody truth{false, 0, 0};
    const NumberBody* n = &truth;
    if (OB::is_a(number, OB::kBooleanType))
        truth.integer = OBBooleanGetValue(reinterpret_cast<OBBooleanRef>(number)) ? 1 : 0;
    else if (OB::is_a(number, OB::kNumberType))
        n = body(number);
    else
        return false;
    // The output must have room for the full width of the requested type. An unknown type returns
    // false and leaves it untouched.
    switch (type)
    {
    case kOBNumberSInt8Type:
    case kOBNumberCharType: return store_integer<int8_t>(n, valuePtr);
    case kOBNumberSInt16Type:
    case kOBNumberShortType: return store_integer<int16_t>(n, valuePtr);
    case kOBNumberSInt32Type:
    case kOBNumberIntType: return store_integer<int32_t>(n, valuePtr);
    case kOBNumberSInt64Type:
    case kOBNumberLongLongType: return store_integer<int64_t>(n, valuePtr);
    case kOBNumberLongType:
    case kOBNumberOBIndexType: return store_integer<long>(n, valuePtr);
    case kOBNumberFloat32Type:
    case kOBNumberFloatType: return store_real<float>(n, valuePtr);
    case kOBNumberFloat64Type:
    case kOBNumberDoubleType: return store_real<double>(n, valuePtr);
    default: return false;
    }
}

} // extern "C"
