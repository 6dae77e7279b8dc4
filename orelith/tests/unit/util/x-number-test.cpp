/*
 * Pins down number parsing and formatting with tables of inputs and exact results. Parsing is
 * judged by the value and by how many characters were consumed, formatting by the text, the
 * returned end pointer and the refusal of short buffers. The formatting precision is relative, so
 * it limits significant digits rather than decimal places.
 */
#include "x-number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(XNumber, StrtodReadsDecimalTextWithoutTheLocale)
{
    // Consumed counts characters read even when no number results: "+e5" gives 0 but takes the
    // sign, and "1e" gives 1 and takes the bare exponent letter. "12,5" stops at the comma, and
    // "0x10" stops after its zero.
    const struct {
        const char *text;
        double value;
        int consumed;
    } cases[] = {
        {"-0.25e1", -2.5, 7}, {" 5", 0, 0},    {"5.", 5, 2},       {"1e", 1, 2},       {".5", 0.5, 2},
        {"x", 0, 0},          {"e5", 0, 0},    {"+e5", 0, 1},      {"-", 0, 1},        {"", 0, 0},
        {"12,5", 12, 2},      {"3.25px", 3.25, 4}, {"1E+3", 1000, 4}, {"2e-2", 0.02, 4}, {"inf", 0, 0},
        {"0x10", 0, 1},       {"1e40", 1e40, 4}, {"1e-40", 1e-40, 5}, {"7e0", 7, 3},    {"100", 100, 3},
    };
    for (const auto &c : cases) {
        const char *end = nullptr;
        const double value = x_strtod(c.text, &end);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    EXPECT_DOUBLE_EQ(x_strtod("0.75"), 0.75);
}

TEST(XNumber, StrtodSurvivesHugeExponents)
{
    // Twenty nines exceed a 64-bit integer, so the exponent must saturate rather than wrap while
    // its digits are read.
    EXPECT_TRUE(std::isinf(x_strtod("1e99999999999999999999")));
    EXPECT_EQ(x_strtod("1e-99999999999999999999"), 0.0);
}

TEST(XNumber, FormatDoubleWritesTheShortestDigitsWithinThePrecision)
{
    // With 1e-6, seven significant digits remain: 1234.5678 becomes 1234.568, and 9.9999999
    // carries over to 10.0. Negative zero loses its sign.
    const struct {
        double value;
        unsigned flags;
        const char *text;
    } cases[] = {
        {0, 0, "0.0"},
        {0, X_FORMAT_NO_POINT_ZERO, "0"},
        {1, 0, "1.0"},
        {1, X_FORMAT_NO_POINT_ZERO, "1"},
        {0.5, 0, "0.5"},
        {2.0 / 3.0, 0, "0.6666667"},
        {100, 0, "100.0"},
        {100.5, 0, "100.5"},
        {1234.5678, 0, "1234.568"},
        {0.001234, 0, "0.001234"},
        {12345.678, 0, "1.234568e4"},
        {1e-7, 0, "1e-7"},
        {9.9999999, 0, "10.0"},
        {3.14159265358979, 0, "3.141593"},
        {1e300, 0, "1e300"},
        {-2.5, 0, "-2.5"},
        {-0.0, 0, "0.0"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "NaN"},
        {std::numeric_limits<double>::infinity(), 0, "Inf"},
        {-std::numeric_limits<double>::infinity(), 0, "-Inf"},
        {1e-300, 0, "1e-300"},
        {4.9406564584124654e-324, 0, "4.940656e-324"},
    };
    for (const auto &c : cases) {
        char buffer[64];
        char *end = x_format_double(c.flags, c.value, 1e-6, buffer, sizeof buffer);
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(std::string(buffer), c.text);
        // The returned pointer stands on the terminator, so its distance from the buffer is the
        // text length.
        EXPECT_EQ(end - buffer, long(std::string(c.text).size()));
    }
}

TEST(XNumber, FormatDoubleUsesItsPrecision)
{
    char buffer[32];
    ASSERT_NE(x_format_double(0, 3.14159265358979, 0.01, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "3.14");
    ASSERT_NE(x_format_double(0, 0.1, 0, buffer, sizeof buffer), nullptr);   // 0 means 1e-6
    EXPECT_STREQ(buffer, "0.1");
}

TEST(XNumber, FormatDoubleRefusesBuffersThatAreTooSmall)
{
    char buffer[16];
    // Refused although "1.0" and its terminator need four bytes: fitting the final text is not
    // enough.
    EXPECT_EQ(x_format_double(0, 1, 1e-6, buffer, 7), nullptr);
    EXPECT_EQ(x_format_double(0, 1234.5678, 1e-6, buffer, 8), nullptr);
    // Eight characters and the terminator make nine bytes, the smallest size that works here.
    EXPECT_NE(x_format_double(0, 1234.5678, 1e-6, buffer, 9), nullptr);
    EXPECT_STREQ(buffer, "1234.568");
    EXPECT_EQ(x_format_double(0, 1.2345678e-20, 1e-6, buffer, 10), nullptr);
}
