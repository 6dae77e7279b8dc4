/*
 * Builds numbers from C scalars and checks how they compare, hash, convert and reject bad input.
 * The equality and conversion tests run tables whose rows hold freshly created references, and the
 * loop over each table releases them, so a row can be used only once. Conversions are judged on
 * two results together: the value written and the returned flag, which says whether that value is
 * exact. The remaining tests pass booleans, null and a string where a number is expected.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ObTest;

namespace
{

// Each of these four helpers returns a reference the caller must release. They differ only in the
// scalar type they store, so a test can hold the same value in different kinds. The tests rely on
// the value being read during the call, since the parameter is gone once the helper returns.
OBNumberRef int_number(int64_t value)
{
    return OBNumberCreate(nullptr, kOBNumberSInt64Type, &value);
}

OBNumberRef int32_number(int32_t value)
{
    return OBNumberCreate(nullptr, kOBNumberSInt32Type, &value);
}

OBNumberRef double_number(double value)
{
    return OBNumberCreate(nullptr, kOBNumberFloat64Type, &value);
}

OBNumberRef float_number(float value)
{
    return OBNumberCreate(nullptr, kOBNumberFloat32Type, &value);
}

} // namespace

TEST(ObNumber, EqualityAndHashAcrossKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        OBTypeRef a;
        OBTypeRef b;
        bool equal;
    };
    // NaN is expected to equal NaN here, unlike the C++ operator. 2^53 + 1 has no double of its
    // own: converted, it would round to 9007199254740992 and match, so that row fails if integers
    // are compared as doubles. 0.1f widened to double is about 0.100000001, hence unequal to 0.1.
    Case cases[] = {
        {int32_number(1), double_number(1.0), true},
        {int32_number(-3), int_number(-3), true},
        {float_number(0.5f), double_number(0.5), true},
        {double_number(0.0), double_number(-0.0), true},
        {int_number(0), double_number(-0.0), true},
        {double_number(nan), double_number(nan), true},
        {int32_number(1), double_number(1.5), false},
        {int_number(INT64_MAX), double_number(9223372036854775807.0), false},   // the double is 2^63
        {int_number(1LL << 53), double_number(9007199254740992.0), true},
        {int_number((1LL << 53) + 1), double_number(9007199254740992.0), false},
        {float_number(0.1f), double_number(0.1), false},
        {int32_number(1), OBRetain(kOBBooleanTrue), false},
        {int32_number(0), OBRetain(kOBNull), false},
        {int32_number(7), OBStringCreateWithCString(nullptr, "7", kOBStringEncodingUTF8), false},
        {OBStringCreateWithCString(nullptr, "x\xc3\xa9", kOBStringEncodingUTF8), OBStringCreateWithCString(nullptr, "x\xe9", kOBStringEncodingISOLatin1), true},
        {OBStringCreateWithCString(nullptr, "abc", kOBStringEncodingUTF8), OBSTR("abc"), true},
        {OBStringCreateWithCString(nullptr, "abc", kOBStringEncodingUTF8), OBSTR("abd"), false},
    };
    for (Case& c : cases)
    {
        // The row index identifies the failing case in the output.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(OBEqual(c.a, c.b), c.equal);
        // Equality must be symmetric even when the two sides are of different kinds.
        EXPECT_EQ(OBEqual(c.b, c.a), c.equal);
        // Equal objects must share a hash. Unequal ones may collide, so nothing is checked for
        // them.
        if (c.equal)
            EXPECT_EQ(OBHash(c.a), OBHash(c.b));
        // The boolean and null constants were retained in the table to balance this. The OBSTR
        // rows were not, and rely on constants surviving extra releases.
        OBRelease(c.a);
        OBRelease(c.b);
    }
}

TEST(ObNumber, ConversionsSaturateAndReportExactness)
{
    struct Case
    {
        // The row owns this reference until the loop releases it.
        OBNumberRef number;
        OBNumberType type;
        // A double holds each expected int8, int16, int32 and float value exactly, so one column
        // serves all the target types.
        double expected;
        bool exact;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out-of-range integers clamp to the nearest limit, so 300 becomes 127 as an int8. Fractions
    // drop toward zero, so -2.75 gives -2 rather than -3. NaN becomes 0, and 1e300 becomes
    // infinity as a float. 2^24 + 1 is 16777217, which a float rounds to 16777216.
    Case cases[] = {
        {int32_number(300), kOBNumberSInt8Type, 127, false},
        {int32_number(-300), kOBNumberSInt8Type, -128, false},
        {int32_number(100), kOBNumberSInt8Type, 100, true},
        {int_number(1LL << 40), kOBNumberSInt32Type, 2147483647, false},
        {int_number(1LL << 40), kOBNumberDoubleType, 1099511627776.0, true},
        {double_number(2.75), kOBNumberIntType, 2, false},
        {double_number(-2.75), kOBNumberIntType, -2, false},
        {double_number(4.0), kOBNumberIntType, 4, true},
        {double_number(1e300), kOBNumberSInt32Type, 2147483647, false},
        {double_number(-1e300), kOBNumberSInt16Type, -32768, false},
        {double_number(nan), kOBNumberSInt32Type, 0, false},
        {double_number(1e300), kOBNumberFloatType, INFINITY, false},
        {double_number(0.5), kOBNumberFloat32Type, 0.5, true},
        {double_number(0.1), kOBNumberFloat32Type, static_cast<double>(0.1f), false},
        {int_number((1 << 24) + 1), kOBNumberFloatType, 16777216.0, false},
        {float_number(1.5f), kOBNumberDoubleType, 1.5, true},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        double got = 0;
        bool exact = false;
        // The variable passed must have the size the type writes. The default branch hands over a
        // double, so a row with another type, such as a 64-bit integer, needs its own case here.
        switch (c.type)
        {
        case kOBNumberSInt8Type: { int8_t v; exact = OBNumberGetValue(c.number, c.type, &v); got = v; break; }
        case kOBNumberSInt16Type: { int16_t v; exact = OBNumberGetValue(c.number, c.type, &v); got = v; break; }
        case kOBNumberSInt32Type:
        case kOBNumberIntType: { int32_t v; exact = OBNumberGetValue(c.number, c.type, &v); got = v; break; }
        case kOBNumberFloatType:
        case kOBNumberFloat32Type: { float v; exact = OBNumberGetValue(c.number, c.type, &v); got = v; break; }
        default: { double v; exact = OBNumberGetValue(c.number, c.type, &v); got = v; break; }
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(exact, c.exact);
        OBRelease(c.number);
    }

    // INT64_MAX is 2^63 - 1, which rounds up to 2^63 as a double, so the first conversion is
    // inexact. Going back, 2^63 lies one above the range and clamps to INT64_MAX: the original
    // value returns, yet both steps report false.
    int64_t big = INT64_MAX;
    double asDouble = 0;
    auto number = own(int_number(big));
    EXPECT_FALSE(OBNumberGetValue(number, kOBNumberDoubleType, &asDouble));
    int64_t back = 0;
    auto top = own(double_number(asDouble));
    EXPECT_FALSE(OBNumberGetValue(top, kOBNumberSInt64Type, &back));
    EXPECT_EQ(back, INT64_MAX);
}

TEST(ObNumber, RejectsUnknownTypesAndNulls)
{
    int32_t value = 1;
    EXPECT_EQ(OBNumberCreate(nullptr, 99, &value), nullptr);
    EXPECT_EQ(OBNumberCreate(nullptr, kOBNumberIntType, nullptr), nullptr);
    auto number = own(int32_number(5));
    EXPECT_FALSE(OBNumberGetValue(number, 99, &value));
    EXPECT_FALSE(OBNumberGetValue(number, kOBNumberIntType, nullptr));
    EXPECT_FALSE(OBNumberGetValue(nullptr, kOBNumberIntType, &value));
    // The cast hides a string behind the number type, so the call has to check the object's real
    // type at run time.
    EXPECT_FALSE(OBNumberGetValue(reinterpret_cast<OBNumberRef>(OBSTR("5")), kOBNumberIntType, &value));
}

TEST(ObNumber, BooleansAndNull)
{
    EXPECT_TRUE(OBBooleanGetValue(kOBBooleanTrue));
    EXPECT_FALSE(OBBooleanGetValue(kOBBooleanFalse));
    EXPECT_FALSE(OBBooleanGetValue(nullptr));
    EXPECT_EQ(OBGetTypeID(kOBBooleanTrue), OBBooleanGetTypeID());
    EXPECT_EQ(OBGetTypeID(kOBNull), OBNullGetTypeID());
    EXPECT_FALSE(OBEqual(kOBBooleanTrue, kOBBooleanFalse));
    EXPECT_NE(OBBooleanGetTypeID(), OBNumberGetTypeID());
    EXPECT_NE(OBNullGetTypeID(), OBBooleanGetTypeID());
}

// A value that may be a number or a boolean is read the same way.
TEST(ObNumber, BooleansReadAsOneOrZero)
{
    // Each row gives one boolean and the value expected from it as a float and as an integer.
    const struct {
        OBBooleanRef boolean;
        float real;
        int32_t integer;
    } cases[] = {{kOBBooleanTrue, 1.0f, 1}, {kOBBooleanFalse, 0.0f, 0}};
    for (const auto &c : cases) {
        // Starting at -1, which is neither expected result, shows up a call that returns true
        // without writing.
        float real = -1;
        int32_t integer = -1;
        auto as_number = reinterpret_cast<OBNumberRef>(c.boolean);
        EXPECT_TRUE(OBNumberGetValue(as_number, kOBNumberFloatType, &real));
        EXPECT_TRUE(OBNumberGetValue(as_number, kOBNumberSInt32Type, &integer));
        EXPECT_EQ(real, c.real);
        EXPECT_EQ(integer, c.integer);
    }
    // A failed read must leave the output alone. Starting at 7 reveals even a write of zero.
    double untouched = 7;
    EXPECT_FALSE(OBNumberGetValue(reinterpret_cast<OBNumberRef>(kOBNull), kOBNumberDoubleType, &untouched));
    EXPECT_EQ(untouched, 7);
}
