/*
 * Checks the splitting of 3D and 2D transforms into scale, shear, rotation and translation, their
 * rebuilding, and the interpolation that works on those parts. Most cases run a matrix through
 * decompose and recompose and compare the result with the input, since several sets of parts can
 * describe one matrix; parts are compared by value where the expected split is known. Two
 * comparisons serve the 3D cases: one element by element, and one by where points land, for
 * matrices that differ only by a common factor. The rest covers the special inputs: singular
 * matrices, mirrors, gimbal lock, zero scales and turns that cross the half or full circle. The
 * cases share no state, so they can run in any order.
 */
#include "geometry/transform-decompose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const double kPi = 3.141592653589793;

TNTransform3D rotation(double angle, float x, float y, float z)
{
    TNTransform3D t;
    TNTransform3DMakeRotation_(&t, angle, x, y, z);
    return t;
}

::testing::AssertionResult near(const TNTransform3D &a, const TNTransform3D &b, float tolerance)
{
    // Reads the matrix as sixteen consecutive floats from m11, so the members must stay in row
    // order without gaps. A reported index i is row i / 4 + 1, column i % 4 + 1: element 14 is
    // m43.
    const float *x = &a.m11, *y = &b.m11;
    // The test is a negated <= rather than a >, because a comparison with NaN is false: this way a
    // NaN element fails instead of passing unnoticed.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(x[i] - y[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << x[i] << " against " << y[i];
    return ::testing::AssertionSuccess();
}

// Two transforms that put every point at the same place once projected (they may differ by a factor).
::testing::AssertionResult same_mapping(const TNTransform3D &a, const TNTransform3D &b)
{
    // No four of these five points lie in one plane (for the last, 3 - 2 + 5 is 6, not 1), so
    // together they pin down an invertible projective mapping up to a factor. Dropping one would
    // let different transforms pass as equal.
    const TNPoint probes[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {3, -2, 5, 1}};
    for (const TNPoint &probe : probes) {
        // The transform is applied in place, so each matrix needs its own copy of the probe.
        TNPoint p = probe, q = probe;
        TNPointApplyTransform_(&p, &a);
        TNPointApplyTransform_(&q, &b);
        // Dividing by w cancels a common factor of the whole matrix. The tolerance below grows
        // with the coordinate: about 1e-4 near 0, about 0.01 at 100.
        const float pa[3] = {p.x / p.w, p.y / p.w, p.z / p.w}, qa[3] = {q.x / q.w, q.y / q.w, q.z / q.w};
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(pa[i] - qa[i]) <= 1e-4f * (1 + std::fabs(pa[i]))))
                return ::testing::AssertionFailure() << "probe " << probe.x << "," << probe.y << "," << probe.z;
    }
    return ::testing::AssertionSuccess();
}

TEST(TransformDecompose, Identity)
{
    TN::DecomposedTransform d;
    ASSERT_TRUE(TN::transform_decompose(TNTransform3DIdentity, &d, true));
    // Exact comparison is intended: the identity must come out without rounding error.
    EXPECT_EQ(d.scale_x, 1);
    EXPECT_EQ(d.scale_y, 1);
    EXPECT_EQ(d.scale_z, 1);
    EXPECT_EQ(d.shear_xy, 0);
    EXPECT_EQ(d.shear_xz, 0);
    EXPECT_EQ(d.shear_yz, 0);
    EXPECT_EQ(d.translation_x, 0);
    EXPECT_EQ(d.perspective_x, 0);
    EXPECT_EQ(d.perspective_w, 1);
    EXPECT_EQ(d.rotation_x, 0);
    EXPECT_EQ(d.rotation_y, 0);
    EXPECT_EQ(d.rotation_z, 0);
    EXPECT_EQ(d.rotation_w, 1);
    // The flag passed in is kept in the result. It tells whether the rotation members hold a
    // quaternion or Euler angles, and transform_recompose gets no other hint.
    EXPECT_EQ(d.quaternion, 1);
}

TEST(TransformDecompose, RefusesTransformsWithoutDecomposition)
{
    // All three matrices are singular, each in its own way: no w for the origin, one axis
    // flattened, two axes flattened.
    TNTransform3D no_w = TNTransform3DIdentity;
    no_w.m44 = 0;
    TNTransform3D flat = TNTransform3DMakeScale(1, 1, 0);
    TNTransform3D line = TNTransform3DMakeScale(0, 0, 1);
    TN::DecomposedTransform d;
    // A marker value that must survive all six refused calls: a failed decomposition may not write
    // to scale_x.
    d.scale_x = 42;
    for (const TNTransform3D &t : {no_w, flat, line}) {
        EXPECT_FALSE(TN::transform_decompose(t, &d, true));
        EXPECT_FALSE(TN::transform_decompose(t, &d, false));
    }
    EXPECT_EQ(d.scale_x, 42); // untouched
}

TEST(TransformDecompose, MirrorTurnsAllScalesNegative)
{
    // A mirror has a negative determinant, which no rotation can supply. Here diag(-1, 1, 1) is -1
    // times diag(1, -1, -1), and the second factor is the half turn checked below.
    const TNTransform3D mirror = TNTransform3DMakeScale(-1, 1, 1);
    for (bool quaternion : {true, false}) {
        TN::DecomposedTransform d;
        ASSERT_TRUE(TN::transform_decompose(mirror, &d, quaternion));
        EXPECT_EQ(d.scale_x, -1);
        EXPECT_EQ(d.scale_y, -1);
        EXPECT_EQ(d.scale_z, -1);
        // The rest is a half turn about x.
        if (quaternion) {
            EXPECT_EQ(d.rotation_x, 1);
            EXPECT_EQ(d.rotation_y, 0);
            EXPECT_EQ(d.rotation_z, 0);
            EXPECT_EQ(d.rotation_w, 0);
        } else {
            // Turns by pi and by -pi are the same, so either sign is accepted.
            EXPECT_NEAR(std::fabs(d.rotation_x), kPi, 1e-12);
            EXPECT_EQ(d.rotation_y, 0);
            EXPECT_EQ(d.rotation_z, 0);
        }
        TNTransform3D back;
        TN::transform_recompose(&back, d);
        EXPECT_TRUE(near(back, mirror, 1e-6f));
    }
}

// Random products of scale, shear, rotation, translation and perspective decompose and recompose to
// themselves, with Euler angles and with quaternions.
TEST(TransformDecompose, RoundTrips)
{
    // The fixed seed makes a failing round number reproducible with the same build.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1, 1), scale(0.3f, 3), angle(-3, 3);
    for (int round = 0; round < 500; ++round) {
        TNTransform3D t = TNTransform3DIdentity;
        // Perspective is mixed in by round: m14 in multiples of 3, m34 in even rounds, both in
        // multiples of 6, and neither in rounds such as 1 and 5.
        t.m14 = round % 3 ? 0 : 0.01f * unit(random);
        t.m34 = round % 2 ? 0 : 0.002f * unit(random);
        // Translating after the perspective terms are set moves m44 away from 1: m14 of 0.005 with
        // an x offset of 40 gives 1 + 0.2. That is why the comparison further down has to
        // normalise.
        TNTransform3DTranslate_(&t, 100 * unit(random), 100 * unit(random), 50 * unit(random));
        TNTransform3DRotate_(&t, angle(random), unit(random), unit(random), unit(random));
        TNTransform3D shear = TNTransform3DIdentity;
        shear.m21 = 0.5f * unit(random);
        shear.m31 = 0.5f * unit(random);
        TNTransform3DConcat_(&t, &shear, &t);
        // Every fifth round is mirrored by a negative x scale. The magnitudes start at 0.3, which
        // keeps these factors away from the zero scales that have no decomposition.
        TNTransform3DScale_(&t, round % 5 ? scale(random) : -scale(random), scale(random), scale(random));
        for (bool quaternion : {true, false}) {
            TN::DecomposedTransform d;
            ASSERT_TRUE(TN::transform_decompose(t, &d, quaternion)) << round;
            // The decomposition is of t divided by its m44, which maps points alike.
            TNTransform3D back, normalised = t;
            TN::transform_recompose(&back, d);
            // Walks all sixteen floats, m44 included, and takes the divisor from the unchanged t.
            for (float *e = &normalised.m11; e != &normalised.m44 + 1; ++e)
                *e /= t.m44;
            ASSERT_TRUE(near(back, normalised, 2e-4f)) << round << (quaternion ? " quaternion" : " euler");
            ASSERT_TRUE(same_mapping(back, t)) << round;
        }
        // Interpolation gives the ends back as they are.
        const TNTransform3D other = TNTransform3DMakeScale(2, 2, 2);
        TNTransform3D end;
        // The ends are compared with t itself and not with the normalised copy, so interpolation
        // has to restore the original m44 too. t is tried both as start and as end.
        TN::transform_interpolate(&end, t, other, 0);
        ASSERT_TRUE(near(end, t, 2e-4f)) << round;
        TN::transform_interpolate(&end, other, t, 1);
        ASSERT_TRUE(near(end, t, 2e-4f)) << round;
    }
}

TEST(TransformDecompose, KeepsAPlainM44)
{
    // Without perspective terms an m44 other than 1 still divides every point.
    TNTransform3D halving = TNTransform3DIdentity;
    // Every point gets w = 2, so after projection it lies at half its distance from the origin,
    // hence the scale of 0.5 below.
    halving.m44 = 2;
    TN::DecomposedTransform d;
    ASSERT_TRUE(TN::transform_decompose(halving, &d, true));
    EXPECT_EQ(d.scale_x, 0.5);
    TNTransform3D back;
    TN::transform_recompose(&back, d);
    // An element comparison would fail here, because the recomposed matrix carries the half in its
    // scales and not in m44.
    EXPECT_TRUE(same_mapping(back, halving));
    TNTransform3D mid;
    // Between two equal ends the m44 of 2 must itself survive, so this result is compared by
    // element.
    TN::transform_interpolate(&mid, halving, halving, 0.5);
    EXPECT_TRUE(near(mid, halving, 1e-6f));
}

// At 90 degrees about y the x and z turns share an axis; the decomposition must keep their sum, with
// the right sign on either side.
TEST(TransformDecompose, EulerAnglesSurviveGimbalLock)
{
    for (double y : {kPi / 2, -kPi / 2}) {
        for (double x : {0.5, -1.2, 2.8}) {
            TNTransform3D t = TNTransform3DIdentity;
            TNTransform3DRotate_(&t, 0.3, 0, 0, 1);
            TNTransform3DRotate_(&t, y, 0, 1, 0);
            TNTransform3DRotate_(&t, x, 1, 0, 0);
            TN::DecomposedTransform d;
            ASSERT_TRUE(TN::transform_decompose(t, &d, false));
            // Only y has a definite value here. The x and z angles may come back divided
            // differently from the 0.5 and 0.3 put in, so they are checked through the rebuilt
            // matrix.
            EXPECT_NEAR(d.rotation_y, y, 1e-6);
            TNTransform3D back;
            TN::transform_recompose(&back, d);
            EXPECT_TRUE(near(back, t, 1e-6f)) << "y " << y << " x " << x;
        }
    }
}

TEST(TransformInterpolate, EndsAndShorterArc)
{
    // The two turns are 20 degrees apart across 180 and 340 degrees apart across 0. Averaging the
    // plain angles would give 0, the wrong side.
    const TNTransform3D from = rotation(170 * kPi / 180, 0, 0, 1);
    const TNTransform3D to = rotation(-170 * kPi / 180, 0, 0, 1);
    TNTransform3D out;
    TN::transform_interpolate(&out, from, to, 0);
    EXPECT_TRUE(near(out, from, 1e-5f));
    TN::transform_interpolate(&out, from, to, 1);
    EXPECT_TRUE(near(out, to, 1e-5f));
    TN::transform_interpolate(&out, from, to, 0.5);
    EXPECT_TRUE(near(out, rotation(kPi, 0, 0, 1), 1e-5f)); // through 180 degrees, not through 0

    // Scale, translation and rotation together.
    TNTransform3D a = TNTransform3DMakeTranslation(10, 0, 0);
    TNTransform3D b = TNTransform3DMakeTranslation(30, 20, 0);
    // The scale acts before the translation, so the offset stays at 30, 20. Half way is then
    // offset (20, 10) and scale 2, the means of the two ends.
    TNTransform3DScale_(&b, 3, 3, 1);
    TN::transform_interpolate(&out, a, b, 0.5);
    TNTransform3D expected = TNTransform3DMakeTranslation(20, 10, 0);
    TNTransform3DScale_(&expected, 2, 2, 1);
    EXPECT_TRUE(near(out, expected, 1e-5f));
}

TEST(TransformInterpolate, FallsBackToElementsWhenAnEndHasNoDecomposition)
{
    // Growing from nothing: a scale of 0 cannot be decomposed, the animation must still run.
    const TNTransform3D nothing = TNTransform3DMakeScale(0, 0, 1);
    TNTransform3D out;
    // Plain element means: (0 + 1) / 2 for x and y, (1 + 1) / 2 for z. These values are exact in
    // float, so the tolerance is 0. The calls below put the singular matrix at the other end as
    // well.
    TN::transform_interpolate(&out, nothing, TNTransform3DIdentity, 0.5);
    EXPECT_TRUE(near(out, TNTransform3DMakeScale(0.5f, 0.5f, 1), 0));
    TN::transform_interpolate(&out, nothing, TNTransform3DIdentity, 1);
    EXPECT_TRUE(near(out, TNTransform3DIdentity, 0));
    TN::transform_interpolate(&out, TNTransform3DIdentity, nothing, 0);
    EXPECT_TRUE(near(out, TNTransform3DIdentity, 0));
}

TEST(QuaternionSlerp, IdenticalAndOpposite)
{
    // The squares of the first three sum to 0.01 + 0.04 + 0.09 = 0.14, so this w gives unit
    // length.
    const double q[4] = {0.1, 0.2, 0.3, std::sqrt(1 - 0.14)};
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        double out[4];
        // The angle between equal quaternions is 0, and the textbook slerp weights divide by its
        // sine; this input must not end in 0 / 0.
        TN::quaternion_slerp(t, q, q, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], q[i], 1e-15);
    }
    // q and -q are the same turn: the shorter way is no turn at all.
    const double minus[4] = {-q[0], -q[1], -q[2], -q[3]};
    double out[4];
    // A plain mean would be the zero quaternion. The result must also carry the sign of the first
    // argument, since it is compared with q and not with -q.
    TN::quaternion_slerp(0.5, q, minus, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], q[i], 1e-15);

    // A quarter turn about z, half way: an eighth of a turn.
    const double identity[4] = {0, 0, 0, 1}, quarter[4] = {0, 0, std::sin(kPi / 4), std::cos(kPi / 4)};
    // A quaternion holds half the angle: a quarter turn has sin(pi / 4), and half of that turn has
    // sin(pi / 8). The tolerance of 2e-3, against 1e-15 above, leaves room for an approximate
    // interpolation, in the length too.
    TN::quaternion_slerp(0.5, quarter, identity, out);
    EXPECT_NEAR(out[2], std::sin(kPi / 8), 2e-3);
    EXPECT_NEAR(out[3], std::cos(kPi / 8), 2e-3);
    EXPECT_NEAR(out[2] * out[2] + out[3] * out[3], 1, 2e-3);
}

TEST(TransformDeterminant, CofactorExpansion)
{
    EXPECT_EQ(TN::transform_determinant(TNTransform3DMakeScale(2, 3, 4)), 24);
    EXPECT_EQ(TN::transform_determinant(TNTransform3DMakeTranslation(5, 6, 7)), 1);
    // Only three first-row entries count: 1 * 5 - 2 * (-9) - 1 * 7 = 16. The mixed entries would
    // expose a wrong sign or a swapped cofactor, which the matrices above cannot.
    const TNTransform3D t = {1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 0, 2};
    // By hand: expansion along the first row.
    EXPECT_EQ(TN::transform_determinant(t), 16);
}

DRAffineTransform rotation2d(float angle)
{
    return DRAffineTransformMakeRotation(angle);
}

::testing::AssertionResult near(const DRAffineTransform &a, const DRAffineTransform &b, float tolerance)
{
    // The index in a failure message follows this order, so element 4 is tx.
    const float x[6] = {a.a, a.b, a.c, a.d, a.tx, a.ty}, y[6] = {b.a, b.b, b.c, b.d, b.tx, b.ty};
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(x[i] - y[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << x[i] << " against " << y[i];
    return ::testing::AssertionSuccess();
}

TEST(AffineDecompose, DecomposesAndRecomposes)
{
    // The same matrix is also a half turn with scale_y -1. The split with angle 0 is required, so
    // unlike in 3D a mirror in x stays in scale_x alone.
    const TN::DecomposedAffine flipped = TN::affine_decompose(DRAffineTransform{-1, 0, 0, 1, 0, 0});
    EXPECT_EQ(flipped.scale_x, -1);
    EXPECT_EQ(flipped.scale_y, 1);
    EXPECT_EQ(flipped.angle, 0);

    // In order: scales with an offset, a scaled turn, a shear, a quarter turn, and a mirror in y.
    const DRAffineTransform cases[] = {
        {2, 0, 0, 3, 4, 5},
        DRAffineTransformScale(rotation2d(0.7f), 2, 0.5f),
        {1, 0.5f, 0, 1, -3, 2},
        {0, 1, -1, 0, 0, 0},
        {1, 0, 0, -2, 7, 7},
    };
    for (const DRAffineTransform &a : cases)
        EXPECT_TRUE(near(TN::affine_recompose(TN::affine_decompose(a)), a, 1e-5f));
}

TEST(AffineDecompose, ZeroScalesStayFinite)
{
    // Growing from nothing, with or without a turn: no NaN at any point, and the ends are reached.
    const DRAffineTransform nothing = {0, 0, 0, 0, 5, 6};
    const DRAffineTransform line = {0, 0, 0, 2, 0, 0};
    const DRAffineTransform target = DRAffineTransformScale(rotation2d(0.5f), 2, 2);
    for (const DRAffineTransform &start : {nothing, line}) {
        EXPECT_TRUE(near(TN::affine_recompose(TN::affine_decompose(start)), start, 1e-6f));
        for (float t : {0.0f, 0.5f, 1.0f}) {
            const DRAffineTransform m = TN::affine_interpolate(start, target, t);
            for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
                EXPECT_TRUE(std::isfinite(v)) << t;
        }
        EXPECT_TRUE(near(TN::affine_interpolate(start, target, 1), target, 1e-5f));
    }
    // From nothing to the identity, half way is half the size.
    EXPECT_TRUE(near(TN::affine_interpolate(DRAffineTransform{0, 0, 0, 0, 0, 0}, DRAffineTransformIdentity, 0.5f),
                     DRAffineTransform{0.5f, 0, 0, 0.5f, 0, 0}, 1e-6f));
}

TEST(AffineInterpolate, TurnsTheShorterWay)
{
    EXPECT_TRUE(near(TN::affine_interpolate(DRAffineTransformIdentity, rotation2d(float(kPi / 2)), 0.5f),
                     rotation2d(float(kPi / 4)), 1e-6f));
    // The angles lie 20 degrees apart across 0, where their plain mean would be 180. The next
    // check swaps the ends, so the wrap is tried in both directions.
    EXPECT_TRUE(near(TN::affine_interpolate(rotation2d(float(350 * kPi / 180)), rotation2d(float(10 * kPi / 180)), 0.5f),
                     DRAffineTransformIdentity, 1e-6f));
    EXPECT_TRUE(near(TN::affine_interpolate(rotation2d(float(10 * kPi / 180)), rotation2d(float(350 * kPi / 180)), 0.5f),
                     DRAffineTransformIdentity, 1e-6f));
    const DRAffineTransform a = {1, 0, 0, 1, 0, 0}, b = {3, 0, 0, 5, 10, 20};
    EXPECT_TRUE(near(TN::affine_interpolate(a, b, 0.5f), DRAffineTransform{2, 0, 0, 3, 5, 10}, 1e-6f));
    // The start must come back exactly, while the far end may carry rounding.
    EXPECT_TRUE(near(TN::affine_interpolate(a, b, 0), a, 0));
    EXPECT_TRUE(near(TN::affine_interpolate(a, b, 1), b, 1e-6f));
}

} // namespace
