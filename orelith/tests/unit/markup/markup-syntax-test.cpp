// The markup's value syntaxes: quantities and lengths, integers, transform lists, path strings and
// colours, with their messages.

#include "markup-test-support.h"

#include "markup/markup-syntax.h"
#include "x-number.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRPath.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace markup_test;

namespace {

// Gives "" when the context holds no error, so tests can compare the text directly.
std::string error_of(TNML::Context &context)
{
    return message_of(context.error());
}

// One reading: the text, the number expected in the base unit, and what must be left unread.
struct QuantityRow {
    const char *text;
    double value;
    // Blanks after a unit are consumed, so "3pt  x" leaves "x". Letters that form no unit stay:
    // "5c" leaves "c".
    const char *rest;
};

class MarkupQuantity : public ::testing::TestWithParam<QuantityRow> {};

TEST_P(MarkupQuantity, ReadsTheNumberAndItsUnit)
{
    const QuantityRow &row = GetParam();
    const char *end = nullptr;
    // The tolerance leaves room for the conversion factors and for rounded expectations such as
    // 28.346456 for 10 mm, which is 10 / 25.4 * 72.
    EXPECT_NEAR(TNML::read_quantity(row.text, &end), row.value, 1e-5);
    EXPECT_STREQ(end, row.rest);
}

// Lengths come out in points, times in seconds, angles in radians and percentages as fractions.
// "1:02:03" is 1 * 3600 + 2 * 60 + 3 = 3723, and "200grad" is half of a 400 grad turn, so pi.
// "5c", "5d" and "5m" start like cm, deg and min but name no unit, so the number stays as written.
INSTANTIATE_TEST_SUITE_P(
    Units, MarkupQuantity,
    ::testing::Values(QuantityRow{"50%", 0.5, ""}, QuantityRow{"90deg", M_PI / 2, ""}, QuantityRow{"1:30", 90, ""},
                      QuantityRow{"1:02:03", 3723, ""}, QuantityRow{"250ms", 0.25, ""}, QuantityRow{"2min", 120, ""},
                      QuantityRow{"1in", 72, ""}, QuantityRow{"2.54cm", 72, ""}, QuantityRow{"10mm", 28.346456, ""},
                      QuantityRow{"2pc", 24, ""}, QuantityRow{"3pt  x", 3, "x"}, QuantityRow{"4px", 4, ""},
                      QuantityRow{"200grad", M_PI, ""}, QuantityRow{"1.5rad", 1.5, ""}, QuantityRow{"2h", 7200, ""},
                      QuantityRow{"3s", 3, ""}, QuantityRow{"12 boxes", 12, "boxes"}, QuantityRow{"5c", 5, "c"},
                      QuantityRow{"5d", 5, "d"}, QuantityRow{"5m", 5, "m"}, QuantityRow{"-1e2", -100, ""},
                      QuantityRow{"x", 0, "x"}));

// The markup's own number reader gives x_strtod's value, bit for bit, and stops where it stops.
TEST(MarkupSyntax, DecimalsReadAsTheLibraryReadsThem)
{
    // The fixed texts aim at the edges of a decimal reader: no digits at all, an exponent mark
    // without digits, more digits than a double holds, and values out of range. 9007199254740993
    // is 2^53 + 1, the first whole number a double can't hold, so it shows whether rounding
    // agrees. "0x10", "inf" and "nan" check that both readers treat such forms alike.
    std::vector<std::string> texts = {
        "", "+", "-", ".", "-.", "+.", "e", "E5", "-e", "abc", "-abc", "x1", " 1", "0", "-0", "+0", "00", "007",
        "1", "-1", "+1", "12", "1920", "0.5", ".5", "-.5", "5.", "-5.", "5.x", "0.1", "0.2", "0.3", "0.7",
        "2.675", "1.005", "0.1234567890123456789", "3.14159265358979323846", "1e3", "1E3", "1.5e-3",
        "1.e2", "2e", "2e+", "2e-", "5ee", "1.5.5", "1..5", "1,5", "1 5", "10 40", "25%", "2s", "90deg",
        "1:30", "12px", "123456789012345", "999999999999999", "-999999999999999", "1234567890123456",
        "9999999999999999", "9007199254740993", "89616472858797129", "271223711800853393", "12345678901234567890", "123456789012345.5",
        "999999999999999.99999", "0000000000000000001", "0.0000000000000000001", "1e400", "-1e-400",
        "1.7976931348623157e308", "4.9e-324", "18446744073709551616", "0x10", "inf", "nan", "1\xff",
    };
    // Decimals with up to three integer and three fractional digits, signs and endings.
    for (const char *sign : {"", "-", "+"})
        for (int whole = 0; whole < 1000; whole += 37)
            for (int part = 0; part < 1000; part += 41)
                for (const char *after : {"", " ", "px", "e", "."})
                    texts.push_back(sign + std::to_string(whole) + "." + std::to_string(part) + after);
    // The loops above add 3 signs * 28 whole parts * 25 fractions * 5 endings = 10500 texts to the
    // fixed ones. The fraction is not padded, so a part of 41 is written ".41".
    for (const std::string &text : texts) {
        const char *expected_end = nullptr;
        const char *end = nullptr;
        const double expected = x_strtod(text.c_str(), &expected_end);
        const double value = TNML::read_decimal(text.c_str(), &end);
        // Comparing the bytes tells -0 from 0, which == would not.
        EXPECT_EQ(memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " != " << expected;
        // Both ends point into the same text, so equal offsets mean that both readers consumed the
        // same characters.
        EXPECT_EQ(end - text.c_str(), expected_end - text.c_str()) << text;
    }
}

// An inch counts as 72 points here too, but an angle unit is not taken: "3deg" gives a plain 3 and
// leaves "deg" for the caller to deal with.
TEST(MarkupSyntax, LengthsTakeOnlyLengthUnits)
{
    const char *end = nullptr;
    EXPECT_DOUBLE_EQ(TNML::read_length("1in 2", &end), 72);
    EXPECT_STREQ(end, "2");
    EXPECT_DOUBLE_EQ(TNML::read_length("3deg", &end), 3);
    EXPECT_STREQ(end, "deg");
}

// Values outside the 32-bit range are held at its ends instead of wrapping: 99999999999 becomes
// 2147483647.
TEST(MarkupSyntax, IntegersSaturateAtThirtyTwoBits)
{
    const char *end = nullptr;
    EXPECT_EQ(TNML::read_integer("  42 x", &end), 42);
    // Blanks before the number are skipped, but the one after it stays, unlike after a quantity.
    EXPECT_STREQ(end, " x");
    EXPECT_EQ(TNML::read_integer("99999999999", &end), INT32_MAX);
    EXPECT_EQ(TNML::read_integer("-99999999999", &end), INT32_MIN);
}

// Text left after a number does not spoil the value: "12 boxes" still gives 12, and "boxes" goes
// to the log. The capture is made before the parser is fed, as it sees just what is logged while
// it lives.
TEST(MarkupSyntax, TrailingCharactersAreAWarning)
{
    LogCapture log;
    Parser p;
    p.feed(doc("<real>12 boxes</real>"));
    OBTypeRef result = p.result();
    double value = 0;
    OBNumberGetValue(static_cast<OBNumberRef>(result), kOBNumberFloat64Type, &value);
    EXPECT_EQ(value, 12);
    EXPECT_NE(log.text().find("Ignoring trailing characters: boxes\n"), std::string::npos) << log.text();
}

// Parses one list in a context of its own, so an error can't come from an earlier text. The
// message is copied out before the context goes away. On an error the matrix returned is what had
// been built up to then.
TNTransform3D transform(const char *text, std::string *error = nullptr)
{
    TNML::TNXContext context;
    TNTransform3D m = TNML::parse_transform_list(context, text);
    if (error)
        *error = error_of(context);
    return m;
}

// Multiplies the point as a row vector, which puts the translation in m41, m42 and m43. The fourth
// coordinate is set to 1 and not computed, so this does not suit a matrix with perspective.
TNPoint apply(const TNTransform3D &m, float x, float y, float z = 0)
{
    return TNPoint{x * m.m11 + y * m.m21 + z * m.m31 + m.m41, x * m.m12 + y * m.m22 + z * m.m32 + m.m42,
                   x * m.m13 + y * m.m23 + z * m.m33 + m.m43, 1};
}

TEST(MarkupSyntax, TransformListsApplyTheLastFunctionFirst)
{
    // The rotation takes (1, 0) to (0, 1) and the translation then moves that to (10, 21). In the
    // other order the point would end at (-20, 11).
    TNPoint p = apply(transform("translate(10, 20) rotate(90deg)"), 1, 0);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 21, 1e-5);
    EXPECT_TRUE(TNTransform3DEqualToTransform(transform("matrix(1 0 0 1 5 5)"), transform("translate(5 5)")));
    // A matrix of sixteen numbers replaces what stands before it in the list: had the scale been
    // kept, the translation would come out as (21, 24, 27) and not (7, 8, 9).
    TNTransform3D sixteen = transform("scale(3) matrix(1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1)");
    EXPECT_TRUE(TNTransform3DEqualToTransform(sixteen, TNTransform3DMakeTranslation(7, 8, 9)));
    // A single number scales z as well as x and y.
    EXPECT_EQ(transform("scale(2)").m33, 2);
    // The distance goes into m34 as its negative reciprocal, here -1/500.
    EXPECT_EQ(transform("perspective(500)").m34, -1.0f / 500);
    EXPECT_EQ(transform("shearXY(2)").m21, 2);
    EXPECT_EQ(transform("shearYZ(2)").m32, 2);
    EXPECT_EQ(transform("shearXZ(2)").m31, 2);
    // The angle enters as its tangent, and that of 45 degrees is 1.
    EXPECT_NEAR(transform("skewX(45deg)").m21, 1, 1e-6);
    EXPECT_NEAR(transform("skewY(45deg)").m12, 1, 1e-6);
    EXPECT_TRUE(TNTransform3DIsIdentity(transform("")));
}

TEST(MarkupSyntax, BadTransformsStopWithThePosition)
{
    // The texts cover a wrong number of arguments, an unknown function after a good one, and a
    // parenthesis without a name. The check is on the start of the message, so the position itself
    // is left open here.
    for (const char *text : {"rotate(1, 2, 3)", "skewX()", "translate(1) spin(2)", "(", "translate(1 2 3 4)"}) {
        std::string error;
        transform(text, &error);
        EXPECT_EQ(error.rfind(std::string("Invalid transform: ") + text + " (position ", 0), 0u) << error;
    }
    std::string error;
    // The translation before the bad function is kept, so m41 is 1. The position 19 is the length
    // of the whole text: it marks where reading stood after "foo(2)", not the start of "foo" at
    // 13.
    TNTransform3D kept = transform("translate(1) foo(2)", &error);
    EXPECT_EQ(kept.m41, 1);
    EXPECT_EQ(error, "Invalid transform: translate(1) foo(2) (position 19)");
}

// The caller must release the path returned. An error does not mean a null path: the operators
// before the bad one have already been applied, and the error tests rely on that.
DRPathRef path(const char *text, std::string *error = nullptr)
{
    TNML::TNXContext context;
    DRPathRef p = TNML::parse_path(context, text);
    if (error)
        *error = error_of(context);
    return p;
}

// Each path is built a second time through the path calls and must equal the parsed one. Numbers
// come before their operator, as in "10 0 l" for a line to (10, 0).
TEST(MarkupSyntax, PathOperatorsBuildThePath)
{
    DRMutablePathRef triangle = DRPathCreateMutable();
    DRPathMoveToPoint(triangle, nullptr, 0, 0);
    DRPathAddLineToPoint(triangle, nullptr, 10, 0);
    DRPathAddLineToPoint(triangle, nullptr, 10, 10);
    DRPathCloseSubpath(triangle);
    DRPathRef parsed = path("0 0 m 10 0 l 10 10 l h");
    EXPECT_TRUE(DRPathEqualToPath(parsed, triangle));
    DRPathRelease(parsed);
    DRPathRelease(triangle);

    // The line after "re" has no move before it, so it goes on from the point where the rectangle
    // leaves the path, in both ways of building it.
    DRMutablePathRef rect = DRPathCreateMutable();
    DRPathAddRect(rect, nullptr, DRRect{{0, 0}, {10, 10}});
    DRPathAddLineToPoint(rect, nullptr, 5, 5);
    parsed = path("0 0 10 10 re 5 5 l");
    EXPECT_TRUE(DRPathEqualToPath(parsed, rect));
    DRPathRelease(parsed);
    DRPathRelease(rect);

    // The short forms are spelled out as full curves. For "t" the control point is the last one,
    // (5, 0), mirrored in the current point (10, 5), which gives (15, 10). "v" takes the current
    // point (5, 5) as its first control point, and "y" uses its end point (8, 9) as the second one
    // too.
    DRMutablePathRef smooth = DRPathCreateMutable();
    DRPathMoveToPoint(smooth, nullptr, 0, 0);
    DRPathAddQuadCurveToPoint(smooth, nullptr, 5, 0, 10, 5);
    DRPathAddQuadCurveToPoint(smooth, nullptr, 15, 10, 5, 5);
    DRPathAddCurveToPoint(smooth, nullptr, 5, 5, 1, 2, 3, 4);
    DRPathAddCurveToPoint(smooth, nullptr, 6, 7, 8, 9, 8, 9);
    DRPathAddCurveToPoint(smooth, nullptr, 1, 1, 2, 2, 3, 3);
    parsed = path("0 0 m 5 0 10 5 q 5 5 t 1 2 3 4 v 6 7 8 9 y 1 1 2 2 3 3 c");
    EXPECT_TRUE(DRPathEqualToPath(parsed, smooth));
    DRPathRelease(parsed);
    DRPathRelease(smooth);
}

struct PathErrorRow {
    const char *text;
    const char *message;
};

class MarkupPathErrors : public ::testing::TestWithParam<PathErrorRow> {};

// Each text starts with a valid "0 0 m", so the path must exist and not be empty although the rest
// fails.
TEST_P(MarkupPathErrors, KeepThePathSoFar)
{
    std::string error;
    DRPathRef p = path(GetParam().text, &error);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(DRPathIsEmpty(p));
    EXPECT_EQ(error, GetParam().message);
    DRPathRelease(p);
}

// The first row has seven numbers in a row, one more than the six that "c" takes, and fails with
// no operator reached. "h" takes no numbers, so even one is too many. "r" begins like "re" but is
// unknown, and a vertical tab does not count as a blank.
INSTANTIATE_TEST_SUITE_P(
    Messages, MarkupPathErrors,
    ::testing::Values(
        PathErrorRow{"0 0 m 1 2 3 4 5 6 7", "Invalid number of numeric values in path: 0 0 m 1 2 3 4 5 6 7"},
        PathErrorRow{"0 0 m 1 l", "Invalid number of arguments to 'l' path operator: 0 0 m 1 l"},
        PathErrorRow{"0 0 m 1 2 re", "Invalid number of arguments to 're' path operator: 0 0 m 1 2 re"},
        PathErrorRow{"0 0 m 1 h", "Invalid number of arguments to 'h' path operator: 0 0 m 1 h"},
        PathErrorRow{"0 0 m 1 1 c", "Invalid number of arguments to 'c' path operator: 0 0 m 1 1 c"},
        PathErrorRow{"0 0 m 1 1 r", "Invalid path operator: 0 0 m 1 1 r"},
        PathErrorRow{"0 0 m 1 1 x", "Invalid path operator: 0 0 m 1 1 x"},
        PathErrorRow{"0 0 m\v", "Invalid path operator: 0 0 m\v"}));

// One colour element, the components it must give and its error message, with "" for none. An
// error and a usable colour can come together, so both are checked for each row.
struct ColorRow {
    const char *element;
    float components[4];
    const char *error;
};

class MarkupColor : public ::testing::TestWithParam<ColorRow> {};

TEST_P(MarkupColor, BuildsTheComponents)
{
    const ColorRow &row = GetParam();
    Parser p;
    p.feed(doc(row.element));
    EXPECT_EQ(p.error(), row.error);
    OBTypeRef color = p.result();
    ASSERT_NE(color, nullptr);
    ASSERT_EQ(OBGetTypeID(color), DRColorGetTypeID());
    auto c = static_cast<DRColorRef>(const_cast<void *>(color));
    size_t n = DRColorGetNumberOfComponents(c);
    const DRFloat *components = DRColorGetComponents(c);
    // The colour space decides the number of components, while a row holds four, so the loop stops
    // at the smaller count.
    for (size_t i = 0; i < n && i < 4; ++i)
        EXPECT_NEAR(components[i], row.components[i], 1e-6) << i;
}

// The opacity attribute multiplies the alpha of the text: 0.5 * 50% gives 0.25. Without a fourth
// number the alpha is 1. With too few numbers for the colour space, the error is set but the
// missing component is read as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupColor,
    ::testing::Values(
        ColorRow{"<DRColor opacity=\"0.5\">red</DRColor>", {1, 0, 0, 0.5f}, ""},
        ColorRow{"<DRColor>0.2 0.4 0.6</DRColor>", {0.2f, 0.4f, 0.6f, 1}, ""},
        ColorRow{"<DRColor opacity=\"50%\">0.2 0.4 0.6 0.5</DRColor>", {0.2f, 0.4f, 0.6f, 0.25f}, ""},
        ColorRow{"<DRColor>#00ff00</DRColor>", {0, 1, 0, 1}, ""},
        ColorRow{"<DRColor colorspace=\"GenericRGB\">1 0</DRColor>", {1, 0, 0, 1},
                 "Incorrect number of color components (need 3)"}));

// Without its colour space no colour can be built, so the result is null, unlike with a wrong
// number of components.
TEST(MarkupSyntax, UnknownColorSpaceIsAnError)
{
    Parser p;
    p.feed(doc("<DRColor colorspace=\"Nowhere\">1 0 0</DRColor>"));
    EXPECT_EQ(p.error(), "Unable to create colorspace: Nowhere");
    EXPECT_EQ(p.result(), nullptr);
}

// Blanks around the text are dropped before it is looked up and named, so " Blu " is reported as
// "Blu". Five hex digits are not accepted as a colour. No colour results in these cases.
TEST(MarkupSyntax, ColorTextThatIsNotANameOrNumbersIsNamedInTheError)
{
    const struct {
        const char *text;
        const char *error;
    } rows[] = {
        {"<DRColor>reddish</DRColor>", "Unknown color name: reddish"},
        {"<DRColor> Blu </DRColor>", "Unknown color name: Blu"},
        {"<DRColor>#12345</DRColor>", "Invalid color: #12345"},
    };
    for (const auto &row : rows) {
        Parser p;
        p.feed(doc(row.text));
        EXPECT_EQ(p.error(), row.error) << row.text;
        EXPECT_EQ(p.result(), nullptr) << row.text;
    }
}

// The text is either a name, with blanks around it ignored, or four numbers for the control
// points. Each text gets a parser of its own, so the unknown name's error can't show up in the
// last check.
TEST(MarkupSyntax, TimingFunctionsByNameOrByPoints)
{
    Parser named;
    named.feed(doc("<TNMediaTimingFunction> easeIn </TNMediaTimingFunction>"));
    EXPECT_NE(named.result(), nullptr);
    Parser unknown;
    unknown.feed(doc("<TNMediaTimingFunction>wobbly</TNMediaTimingFunction>"));
    EXPECT_EQ(unknown.error(), "Unknown timing function: wobbly");
    Parser points;
    points.feed(doc("<TNMediaTimingFunction>0.1 0.2 0.3 0.4</TNMediaTimingFunction>"));
    EXPECT_NE(points.result(), nullptr);
    EXPECT_EQ(points.error(), "");
}

} // namespace
