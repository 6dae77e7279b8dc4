// Colour spaces, colours, colour transforms and their code fragments.
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(DraviaColor, SpacesTypesAndEquivalence)
{
    DRColorSpaceRef display = DRColorSpaceCreateDisplayRGB(), display2 = DRColorSpaceCreateDisplayRGB();
    DRColorSpaceRef device = DRColorSpaceCreateDeviceRGB(), gray = DRColorSpaceCreateDeviceGray();
    DRColorSpaceRef srgb = DRColorSpaceCreateWithName(kDRColorSpaceSRGB);
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    DRColorSpaceRef generic_gray = DRColorSpaceCreateWithName(kDRColorSpaceGenericGray);
    DRColorSpaceRef pattern = DRColorSpaceCreatePattern(device);
    EXPECT_EQ(display, display2); // made once, one reference per call
    EXPECT_EQ(DRColorSpaceCreateWithName(OBSTR("kDRColorSpaceNoSuch")), nullptr);
    EXPECT_EQ(DRColorSpaceCreateWithName(nullptr), nullptr);
    // Built from text, as the markup does.
    OBStringRef built = OBStringCreateWithCString(nullptr, "kDRColorSpaceGenericRGB", kOBStringEncodingUTF8);
    // The built string is a different object from the constant, so the lookup has to go by the
    // text and not by the pointer.
    DRColorSpaceRef by_text = DRColorSpaceCreateWithName(built);
    EXPECT_TRUE(DRColorSpaceEqualToColorSpace(by_text, generic));

    EXPECT_EQ(DRColorSpaceGetType(gray), 0);
    EXPECT_EQ(DRColorSpaceGetType(device), 1);
    EXPECT_EQ(DRColorSpaceGetType(display), 6);
    // The display and sRGB spaces carry descriptors with different first words, 4 and 3, and the
    // device space has none, yet the checks below hold all three equal.
    EXPECT_EQ(static_cast<const uint32_t *>(DRColorSpaceGetDescriptor(display))[0], 4u);
    EXPECT_EQ(static_cast<const uint32_t *>(DRColorSpaceGetDescriptor(srgb))[0], 3u);
    EXPECT_EQ(DRColorSpaceGetDescriptor(device), nullptr);
    EXPECT_EQ(DRColorSpaceGetModel(generic_gray), kDRColorSpaceModelMonochrome);
    EXPECT_EQ(DRColorSpaceGetModel(pattern), kDRColorSpaceModelPattern);
    EXPECT_EQ(DRColorSpaceGetNumberOfComponents(generic), 3u);

    // Equality goes by the colours a space describes, not by its type or descriptor: display and
    // device RGB both equal sRGB. Generic RGB and generic gray stay apart because their encoding
    // differs.
    EXPECT_TRUE(DRColorSpaceEqualToColorSpace(display, srgb));
    EXPECT_TRUE(DRColorSpaceEqualToColorSpace(device, srgb));
    EXPECT_FALSE(DRColorSpaceEqualToColorSpace(generic, srgb));
    EXPECT_FALSE(DRColorSpaceEqualToColorSpace(gray, generic_gray));
    // Spaces are base objects: equal spaces hash alike and carry the colour-space type id.
    EXPECT_TRUE(OBEqual(display, device));
    // Equal objects must have equal hashes, or a hashed collection could miss one when looked up
    // by the other.
    EXPECT_EQ(OBHash(display), OBHash(device));
    EXPECT_EQ(OBGetTypeID(srgb), DRColorSpaceGetTypeID());
    EXPECT_NE(DRColorSpaceGetTypeID(), DRColorGetTypeID());

    // Each creation gave a reference of its own, so display and display2 are both released
    // although they are the same pointer.
    for (DRColorSpaceRef s : {display, display2, device, gray, srgb, generic, generic_gray, pattern, by_text})
        DRColorSpaceRelease(s);
    OBRelease(built);
}

TEST(DraviaColor, ColoursAndPatternColours)
{
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    const DRFloat c[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    DRColorRef a = DRColorCreate(rgb, c), b = DRColorCreate(rgb, c);
    ASSERT_NE(a, nullptr);
    // Counts alpha along with the three colour components, so it is one more than the number of
    // components of the space.
    EXPECT_EQ(DRColorGetNumberOfComponents(a), 4u);
    EXPECT_FLOAT_EQ(DRColorGetAlpha(a), 0.5f);
    EXPECT_FLOAT_EQ(DRColorGetComponents(a)[1], 0.5f);
    EXPECT_EQ(DRColorGetColorSpace(a), rgb);
    EXPECT_EQ(DRColorGetPattern(a), nullptr);
    EXPECT_TRUE(OBEqual(a, b));
    EXPECT_EQ(OBGetTypeID(a), DRColorGetTypeID());
    // Creation refuses a null space, a pattern space when only components are given, and a pattern
    // colour that has neither a pattern space nor a pattern.
    EXPECT_EQ(DRColorCreate(nullptr, c), nullptr);
    DRColorSpaceRef pattern_space = DRColorSpaceCreatePattern(nullptr);
    EXPECT_EQ(DRColorCreate(pattern_space, c), nullptr);
    EXPECT_EQ(DRColorCreateWithPattern(rgb, nullptr, c), nullptr);
    DRColorRelease(a);
    DRColorRelease(b);
    DRColorSpaceRelease(pattern_space);
    DRColorSpaceRelease(rgb);
}

TEST(DraviaColor, TransformsConvertBetweenEncodings)
{
    DRColorSpaceRef display = DRColorSpaceCreateDisplayRGB(), device = DRColorSpaceCreateDeviceRGB();
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    DRColorTransformRef t = DRColorTransformCreate(display, nullptr);
    ASSERT_NE(t, nullptr);
    // The transform's target is the display space. Device RGB is equal to it and needs no
    // conversion, while generic RGB has another gamma.
    EXPECT_FALSE(DRColorTransformConvertNeedsCMS(t, device, 0));
    EXPECT_TRUE(DRColorTransformConvertNeedsCMS(t, generic, 0));
    EXPECT_TRUE(DRColorTransformConvertNeedsCMS(t, gray, 0)); // gray to RGB is a conversion

    // The source space sets how many components are read, one for gray and three for RGB. The
    // output starts at -1, outside the expected results, so a component left unwritten shows.
    const DRFloat in[3] = {0.5f, 0, 1}, gray_in[1] = {0.5f};
    DRFloat out[3] = {-1, -1, -1};
    ASSERT_TRUE(DRColorTransformConvertColorComponents(t, device, 0, in, out));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    ASSERT_TRUE(DRColorTransformConvertColorComponents(t, generic, 0, in, out));
    // Gamma 1.8 mid-gray is lighter in linear light than sRGB mid-gray, so sRGB encodes it above 0.5.
    const double linear = std::pow(0.5, 1.8);
    // For 0.5 the linear value is about 0.287, which sRGB encodes as about 0.572. The ends of the
    // range, 0 and 1, stay where they are.
    EXPECT_NEAR(out[0], 1.055 * std::pow(linear, 1 / 2.4) - 0.055, 1e-4);
    EXPECT_NEAR(out[1], 0, 1e-6);
    EXPECT_NEAR(out[2], 1, 1e-5);
    // One gray component fills all three outputs, and 0.5 stays 0.5 because device gray shares the
    // display's encoding.
    ASSERT_TRUE(DRColorTransformConvertColorComponents(t, gray, 0, gray_in, out));
    EXPECT_NEAR(out[0], 0.5f, 1e-5);
    EXPECT_NEAR(out[2], 0.5f, 1e-5);
    EXPECT_EQ(DRColorTransformCreate(nullptr, nullptr), nullptr);
    for (DRColorSpaceRef s : {display, device, generic, gray})
        DRColorSpaceRelease(s);
    DRColorTransformRelease(t);
}

// Evaluates a fragment's steps on one colour, as an evaluator of colour programs would.
void run_steps(const DRColorCodeFragment *f, float rgb[3])
{
    // Steps run in array order, each on the result of the one before, and rgb is changed in place.
    for (uint32_t i = 0; i < f->step_count; ++i) {
        const DRColorCodeStep &s = f->steps[i];
        if (s.kind == kDRColorCodeStepMatrix) {
            // Every row needs all three old channels, so the results are gathered here and copied
            // back together. The fourth column is a constant added to the row.
            float r[3];
            for (int row = 0; row < 3; ++row)
                r[row] = s.u.matrix[row][0] * rgb[0] + s.u.matrix[row][1] * rgb[1] + s.u.matrix[row][2] * rgb[2] +
                         s.u.matrix[row][3];
            std::memcpy(rgb, r, sizeof r);
            continue;
        }
        // The defaults make an identity curve, and a step replaces only as many leading parameters
        // as its kind has. A kind 0 step with gamma 1.8 leaves the rest alone and turns 0.5 into
        // about 0.287.
        float p[7] = {1, 1, 0, 0, 0, 0, 0};
        static const int counts[5] = {1, 3, 4, 5, 7};
        // Matrix steps have already been dealt with, so the kind here must be 0 to 4 to index the
        // table of counts.
        std::memcpy(p, s.u.curve.params, sizeof(float) * size_t(counts[s.kind]));
        if (s.kind == 1 || s.kind == 2) {
            // These kinds carry no break point, so it is placed where p[1] * x + p[2] reaches
            // zero: with 2 and -1, at 0.5. From there up the base of the power is not negative.
            // p[1] must not be zero.
            p[4] = -p[2] / p[1];
            if (s.kind == 1)
                p[3] = 0;
        }
        float &x = rgb[s.u.curve.channel];
        x = x >= p[4] ? std::pow(p[1] * x + p[2], p[0]) + p[5] : p[3] * x + p[6];
    }
}

TEST(DraviaColor, CodeFragmentsDescribeTheConversion)
{
    DRColorSpaceRef display = DRColorSpaceCreateDisplayRGB(), device = DRColorSpaceCreateDeviceRGB();
    DRColorSpaceRef generic = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    DRColorSpaceRef generic_gray = DRColorSpaceCreateWithName(kDRColorSpaceGenericGray);
    DRColorTransformRef t = DRColorTransformCreate(display, nullptr);
    EXPECT_EQ(DRColorTransformCreateCodeFragment(t, device, 0, true, 0, 0), nullptr); // nothing to do

    DRColorCodeFragment *f = DRColorTransformCreateCodeFragment(t, generic, 0, true, 0, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->step_count, 6u); // three gamma curves, three sRGB encoding curves
    EXPECT_EQ(f->steps[0].kind, 0);
    EXPECT_EQ(f->steps[2].u.curve.channel, 2);
    EXPECT_EQ(f->steps[3].kind, 4);
    float rgb[3] = {0.5f, 0.25f, 1};
    // Running the steps by hand must give what the transform itself gives for the same colour, so
    // the fragment and the direct conversion are held to each other.
    run_steps(f, rgb);
    DRFloat expected[3];
    const DRFloat in[3] = {0.5f, 0.25f, 1};
    DRColorTransformConvertColorComponents(t, generic, 0, in, expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb[i], expected[i], 1e-4);
    DRColorCodeFragmentRelease(f);

    DRColorCodeFragment *g = DRColorTransformCreateCodeFragment(t, generic_gray, 0, true, 0, 0);
    ASSERT_NE(g, nullptr);
    // Gray needs only one decoding curve, as the matrix then copies that channel to all three
    // before they are encoded: 1 + 1 + 3 steps.
    ASSERT_EQ(g->step_count, 5u); // one curve, the replicating matrix, three curves
    EXPECT_EQ(g->steps[1].kind, int32_t(kDRColorCodeStepMatrix));
    DRColorCodeFragmentRelease(g);

    // Asks for a lookup table in place of curves. A size of 32 gives 32 * 32 = 1024 pixels; side
    // 11 would need 1331, so the cube has side 10 and the last 24 pixels are spare.
    DRColorCodeFragment *lut = DRColorTransformCreateCodeFragment(t, generic, 0, false, 0, 32);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->lookup_size, 32u);
    // A cube of side 10 (1000 <= 1024): pixel 999 is white, pixel 1000 past the cube is zero.
    EXPECT_EQ(lut->lookup_pixels[0], 0xff000000u);
    EXPECT_EQ(lut->lookup_pixels[999], 0xffffffffu);
    EXPECT_EQ(lut->lookup_pixels[1000], 0u);
    DRColorCodeFragmentRelease(lut);
    // Without curves and with a table size of 0 there is no way left to express the conversion, so
    // the result is null.
    EXPECT_EQ(DRColorTransformCreateCodeFragment(t, generic, 0, false, 0, 0), nullptr);
    for (DRColorSpaceRef s : {display, device, generic, generic_gray})
        DRColorSpaceRelease(s);
    DRColorTransformRelease(t);
}

} // namespace
