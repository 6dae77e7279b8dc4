/* The exported transforms, points, 2-D mapping and media time, as a host calls them. Results that the
 * arithmetic gives exactly (snapped rotations, axis paths, small integers) are compared exactly, the
 * others within 1e-6. */
#include <Orelith/TNGeometry.h>
#include <Orelith/TNTime.h>
#include <Orelith/TNTransform3D.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host-check.h"

static const float kPi = 3.14159265358979323846f;

static TNTransform3D make(const float e[16])
{
    TNTransform3D t;
    memcpy(&t, e, sizeof(t));
    return t;
}

static int same(TNTransform3D a, TNTransform3D b)
{
    return TNTransform3DEqualToTransform(a, b);
}

static int near(TNTransform3D a, TNTransform3D b, float tolerance)
{
    const float *x = &a.m11, *y = &b.m11;
    for (int i = 0; i < 16; ++i)
        if (!(fabsf(x[i] - y[i]) <= tolerance))
            return 0;
    return 1;
}

static int bits_equal(TNTransform3D a, TNTransform3D b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

static TNTransform3D transpose(TNTransform3D t)
{
    const float *in = &t.m11;
    float out[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = in[4 * j + i];
    return make(out);
}

static void constants(void)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CHECK(memcmp(&TNTransform3DIdentity, identity, sizeof(identity)) == 0);
    CHECK(TNPointZero.x == 0 && TNPointZero.y == 0 && TNPointZero.z == 0 && TNPointZero.w == 0);
    CHECK(TNTransform3DIsIdentity(TNTransform3DIdentity));
    CHECK(TNTransform3DIsIdentity_(&TNTransform3DIdentity));

    TNTransform3D t = TNTransform3DIdentity;
    t.m23 = NAN;
    CHECK(!TNTransform3DEqualToTransform(t, t));
    CHECK(!TNTransform3DEqualToTransform_(&t, &t));
    t.m23 = -0.0f;
    CHECK(TNTransform3DIsIdentity(t));
}

struct RotationCase {
    double angle;
    float x, y, z;
    float expected[16];
};

static void rotations(void)
{
    /* Quarter and half turns about the axes come out exact, whichever path they take. */
    static const struct RotationCase cases[] = {
        {M_PI / 2, 0, 0, 1, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {M_PI, 0, 0, 1, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {-M_PI / 2, 0, 0, 1, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {M_PI / 2, 0, 1, 0, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {M_PI / 2, 1, 0, 0, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {3 * M_PI / 2, 1, 0, 0, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {M_PI / 2, 0, 0, -1, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {M_PI / 2, 0, 0, 2, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {M_PI / 2, 0, -3, 0, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        {1.0, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {1.0, 0, 0, 1e-6f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, /* axis shorter than 1e-6 */
        {0.0, 1, 2, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const struct RotationCase *c = &cases[i];
        TNTransform3D t;
        TNTransform3DMakeRotation_(&t, c->angle, c->x, c->y, c->z);
        if (!same(t, make(c->expected))) {
            fprintf(stderr, "rotation case %zu\n", i);
            ++failures;
        }
        /* The plain form takes a float angle; the snapping absorbs its rounding. */
        CHECK(same(TNTransform3DMakeRotation((float)c->angle, c->x, c->y, c->z), t));
    }

    /* A positive turn about +z takes the x axis towards y. */
    TNPoint p;
    TNTransform3D quarter = TNTransform3DMakeRotation(kPi / 2, 0, 0, 1);
    p = TNPointApplyTransform((TNPoint){1, 0, 0, 1}, quarter);
    CHECK(p.x == 0 && p.y == 1 && p.z == 0 && p.w == 1);

    /* Negative axes take the general path: the transpose of the positive one, for any angle. */
    CHECK(same(TNTransform3DMakeRotation(0.3f, 0, 0, -1), transpose(TNTransform3DMakeRotation(0.3f, 0, 0, 1))));
    CHECK(same(TNTransform3DMakeRotation(0.3f, 0, -1, 0), transpose(TNTransform3DMakeRotation(0.3f, 0, 1, 0))));
    CHECK(same(TNTransform3DMakeRotation(0.3f, 0, 0, 5), TNTransform3DMakeRotation(0.3f, 0, 0, 1)));

    /* A third of a turn about the diagonal cycles the axes: x -> y -> z -> x. */
    const float cycle[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    CHECK(near(TNTransform3DMakeRotation(2 * kPi / 3, 1, 1, 1), make(cycle), 1e-6f));
}

static void composition(void)
{
    const float ae[16] = {1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 4, 5, 6, 1};
    const float be[16] = {2, 0, 0, 0, 1, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1};
    const float abe[16] = {4, 6, 0, 0, 1, 3, 0, 0, 6, 0, 4, 0, 20, 23, 33, 1};
    const TNTransform3D a = make(ae), b = make(be);
    CHECK(same(TNTransform3DConcat(a, b), make(abe)));
    TNTransform3D out = a;
    TNTransform3DConcat_(&out, &out, &b);
    CHECK(same(out, make(abe)));
    out = b;
    TNTransform3DConcat_(&out, &a, &out);
    CHECK(same(out, make(abe)));

    /* Translate, Scale and Rotate act before the transform, TranslateRight after it. */
    const TNTransform3D s = TNTransform3DMakeScale(2, 3, 4);
    CHECK(same(TNTransform3DTranslate(s, 1, 2, 3), TNTransform3DConcat(TNTransform3DMakeTranslation(1, 2, 3), s)));
    CHECK(same(TNTransform3DTranslateRight(s, 1, 2, 3), TNTransform3DConcat(s, TNTransform3DMakeTranslation(1, 2, 3))));
    const TNTransform3D moved = TNTransform3DMakeTranslation(5, 6, 7);
    CHECK(same(TNTransform3DScale(moved, 2, 3, 4), TNTransform3DConcat(s, moved)));
    CHECK(same(TNTransform3DRotate(moved, kPi / 2, 0, 0, 1),
               TNTransform3DConcat(TNTransform3DMakeRotation(kPi / 2, 0, 0, 1), moved)));
    TNTransform3D r = moved;
    TNTransform3DRotate_(&r, M_PI / 2, 0, 0, 1);
    CHECK(same(r, TNTransform3DRotate(moved, kPi / 2, 0, 0, 1)));

    /* With a perspective column TranslateRight mixes w into x, y and z. */
    TNTransform3D p = TNTransform3DIdentity;
    p.m34 = -0.5f;
    p = TNTransform3DTranslateRight(p, 2, 0, 0);
    CHECK(p.m31 == -1 && p.m41 == 2 && p.m11 == 1);

    /* Factors of 1 and offsets of 0 leave every bit alone, NaN and -0 included. */
    TNTransform3D odd = TNTransform3DIdentity;
    odd.m12 = NAN;
    odd.m21 = -0.0f;
    odd.m43 = 7;
    TNTransform3D copy = odd;
    TNTransform3DScale_(&copy, 1, 1, 1);
    CHECK(bits_equal(copy, odd));
    TNTransform3DTranslateRight_(&copy, 0, 0, 0);
    CHECK(bits_equal(copy, odd));
    CHECK(bits_equal(TNTransform3DScale(odd, 1, 1, 1), odd));
    CHECK(bits_equal(TNTransform3DTranslateRight(odd, 0, 0, 0), odd));
}

static void inversion(void)
{
    CHECK(same(TNTransform3DInvert(TNTransform3DMakeTranslation(10, 20, 30)), TNTransform3DMakeTranslation(-10, -20, -30)));
    CHECK(same(TNTransform3DInvert(TNTransform3DMakeScale(2, 4, 8)), TNTransform3DMakeScale(0.5f, 0.25f, 0.125f)));
    const DRAffineTransform affine = {2, 0, 0, 4, 6, 8};
    const DRAffineTransform inverse = {0.5f, 0, 0, 0.25f, -3, -2};
    CHECK(same(TNTransform3DInvert(TNTransform3DMakeAffineTransform(affine)), TNTransform3DMakeAffineTransform(inverse)));

    /* A general matrix with perspective: the product with its inverse is the identity. */
    const float pe[16] = {1, 0.5f, 0, 0.001f, -0.25f, 2, 0.1f, 0, 0, 0.3f, 1, -0.002f, 10, -20, 5, 1};
    TNTransform3D m = make(pe), inv;
    CHECK(TNTransform3DInvert_(&inv, &m));
    CHECK(near(TNTransform3DConcat(m, inv), TNTransform3DIdentity, 1e-6f));
    TNTransform3D in_place = m;
    CHECK(TNTransform3DInvert_(&in_place, &in_place));
    CHECK(same(in_place, inv));

    /* Singular, not affine: false, output untouched; the plain form returns its argument. */
    TNTransform3D flat = TNTransform3DIdentity;
    flat.m33 = 0;
    TNTransform3D untouched = TNTransform3DMakeTranslation(1, 2, 3), out = untouched;
    CHECK(!TNTransform3DInvert_(&out, &flat));
    CHECK(same(out, untouched));
    CHECK(same(TNTransform3DInvert(flat), flat));

    /* Singular and affine (a scale of 0): reported as well, never passed off as an inverse. */
    const TNTransform3D nothing = TNTransform3DMakeScale(0, 0, 1);
    out = untouched;
    CHECK(!TNTransform3DInvert_(&out, &nothing));
    CHECK(same(out, untouched));
    CHECK(same(TNTransform3DInvert(nothing), nothing));

    /* Affine but not invertible in floats (an infinite or NaN 2-D part): reported the same way. */
    const DRAffineTransform unbounded[] = {{INFINITY, 0, 0, 1, 0, 0}, {1, NAN, 0, 1, 0, 0}};
    for (size_t i = 0; i < sizeof(unbounded) / sizeof(unbounded[0]); ++i) {
        const TNTransform3D t = TNTransform3DMakeAffineTransform(unbounded[i]);
        out = untouched;
        CHECK(!TNTransform3DInvert_(&out, &t));
        CHECK(same(out, untouched));
    }

    /* The same for general matrices: a NaN or infinite entry, or an inverse too large for a float. */
    TNTransform3D general[4];
    for (size_t i = 0; i < 4; ++i)
        general[i] = TNTransform3DMakeScale(1, 1, 2);
    general[0].m11 = NAN;
    general[1].m34 = INFINITY;
    general[2].m11 = 1e-39f;
    general[3] = TNTransform3DMakeScale(1e-39f, 1, 1); /* affine */
    for (size_t i = 0; i < 4; ++i) {
        out = untouched;
        CHECK(!TNTransform3DInvert_(&out, &general[i]));
        CHECK(same(out, untouched));
        CHECK(bits_equal(TNTransform3DInvert(general[i]), general[i]));
    }
    /* Small but invertible in floats still inverts. */
    const TNTransform3D small = TNTransform3DMakeScale(1e-30f, 1e-30f, 2);
    CHECK(TNTransform3DInvert_(&out, &small));
    CHECK(fabsf(out.m11 - 1e30f) <= 1e24f && out.m33 == 0.5f);
}

static void affine_bridges(void)
{
    TNTransform3D t = TNTransform3DIdentity;
    t.m33 = 2;
    CHECK(!TNTransform3DIsAffine(t));
    t.m33 = 1;
    t.m13 = -0.0f;
    CHECK(TNTransform3DIsAffine(t));
    CHECK(TNTransform3DIsAffine_(&t));
    CHECK(TNTransform3DIsAffine(TNTransform3DMakeTranslation(1, 2, 0)));
    CHECK(!TNTransform3DIsAffine(TNTransform3DMakeTranslation(1, 2, 3)));
    t.m44 = 0.5f;
    CHECK(!TNTransform3DIsAffine(t));

    const DRAffineTransform a = TNTransform3DGetAffineTransform(
        TNTransform3DConcat(TNTransform3DMakeTranslation(10, 20, 0), TNTransform3DMakeScale(2, 3, 1)));
    CHECK(a.a == 2 && a.b == 0 && a.c == 0 && a.d == 3 && a.tx == 20 && a.ty == 60);
    DRAffineTransform b;
    TNTransform3D perspective = TNTransform3DIdentity;
    perspective.m34 = -0.1f;
    perspective.m12 = 5;
    TNTransform3DGetAffineTransform_(&b, &perspective);
    CHECK(b.a == 1 && b.b == 5 && b.c == 0 && b.d == 1 && b.tx == 0 && b.ty == 0);

    const DRAffineTransform affine = {1, 2, 3, 4, 5, 6};
    const TNTransform3D made = TNTransform3DMakeAffineTransform(affine);
    const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    CHECK(same(made, make(expected)));
    TNTransform3D made_ = TNTransform3DIdentity;
    TNTransform3DMakeAffineTransform_(&made_, &affine);
    CHECK(same(made_, made));

    const float te[16] = {2, 0, 0, 0.5f, 0, 3, 1, 0, 0, 1, 4, 0, 7, 8, 9, 1};
    const TNTransform3D target = make(te);
    CHECK(same(TNTransform3DConcatAffineTransform(affine, target), TNTransform3DConcat(made, target)));
    TNTransform3D in_place = target;
    TNTransform3DConcatAffineTransform_(&in_place, &affine, &in_place);
    CHECK(same(in_place, TNTransform3DConcat(made, target)));
}

static void points(void)
{
    const TNPoint p = TNPointApplyTransform((TNPoint){1, 2, 3, 1}, TNTransform3DMakeTranslation(10, 20, 30));
    CHECK(TNPointEqualToPoint(p, (TNPoint){11, 22, 33, 1}));
    TNTransform3D perspective = TNTransform3DIdentity;
    perspective.m34 = -0.5f;
    TNPoint q = {2, 4, 6, 1};
    TNPointApplyTransform_(&q, &perspective);
    CHECK(q.x == 2 && q.y == 4 && q.z == 6 && q.w == -2); /* no division by w */

    const TNPoint nan_point = {NAN, 0, 0, 1};
    CHECK(!TNPointEqualToPoint(nan_point, nan_point));
    CHECK(TNPointEqualToPoint((TNPoint){-0.0f, 1, 2, 3}, (TNPoint){0, 1, 2, 3}));

    /* Points 20 bytes apart: the 4 bytes after each one stay as they were. */
    struct Spaced {
        TNPoint point;
        unsigned int guard;
    } spaced[3] = {{{1, 0, 0, 1}, 0xdeadbeef}, {{0, 1, 0, 1}, 0xdeadbeef}, {{0, 0, 1, 1}, 0xdeadbeef}};
    CHECK(sizeof(struct Spaced) == 20);
    const TNTransform3D doubling = TNTransform3DMakeScale(2, 2, 2);
    TNPointArrayApplyTransform(&spaced[0].point, sizeof(struct Spaced), 3, &doubling);
    CHECK(spaced[0].point.x == 2 && spaced[1].point.y == 2 && spaced[2].point.z == 2);
    CHECK(spaced[0].guard == 0xdeadbeef && spaced[1].guard == 0xdeadbeef && spaced[2].guard == 0xdeadbeef);
    TNPointArrayApplyTransform(&spaced[0].point, sizeof(struct Spaced), 0, &doubling);
    CHECK(spaced[0].point.x == 2);

    float z = 0;
    DRPoint d = TNPointToDRPoint((TNPoint){2, 4, 6, 2}, &z);
    CHECK(d.x == 1 && d.y == 2 && z == 3);
    /* Within 1e-6 of 1, w multiplies. */
    const float w = 1.0f + 5e-7f;
    d = TNPointToDRPoint((TNPoint){2, 4, 6, w}, NULL);
    CHECK(d.x == 2 * w && d.y == 4 * w);
    d = TNPointToDRPoint((TNPoint){1, 1, 1, 0}, &z);
    CHECK(isinf(d.x) && d.x > 0 && isinf(d.y) && isinf(z));
    d = TNPointToDRPoint((TNPoint){1, 1, 1, -1}, NULL);
    CHECK(isinf(d.x) && isinf(d.y));
    d = TNPointToDRPoint((TNPoint){3, 6, 9, 3}, NULL);
    CHECK(d.x == 1 && d.y == 2);
}

static int rect_equal(DRRect a, float x, float y, float w, float h)
{
    return a.origin.x == x && a.origin.y == y && a.size.width == w && a.size.height == h;
}

static void mapping(void)
{
    const TNTransform3D quarter = TNTransform3DMakeRotation(kPi / 2, 0, 0, 1);
    DRPoint p = TN_DRPointApplyTransform((DRPoint){2, 0}, quarter);
    CHECK(p.x == 0 && p.y == 2);
    DRRect r = TN_DRRectApplyTransform(DRRectMake(0, 0, 2, 1), quarter);
    CHECK(rect_equal(r, -1, 0, 1, 2));
    DRRect r_ = DRRectMake(0, 0, 2, 1);
    TN_DRRectApplyTransform_(&r_, &quarter);
    CHECK(rect_equal(r_, -1, 0, 1, 2));

    /* Perspective: w = 1 + x m14 divides. */
    TNTransform3D perspective = TNTransform3DIdentity;
    perspective.m14 = 1;
    p = TN_DRPointApplyTransform((DRPoint){1, 4}, perspective);
    CHECK(p.x == 0.5f && p.y == 2);
    r = TN_DRRectApplyTransform(DRRectMake(0, 0, 1, 4), perspective);
    CHECK(rect_equal(r, 0, 0, 0.5f, 4));

    /* m44 = 0: points go to infinity and rectangles become infinite. */
    TNTransform3D degenerate = TNTransform3DIdentity;
    degenerate.m44 = 0;
    p = TN_DRPointApplyTransform((DRPoint){1, 2}, degenerate);
    CHECK(isinf(p.x) && isinf(p.y));
    r = TN_DRRectApplyTransform(DRRectMake(1, 1, 2, 2), degenerate);
    CHECK(DRRectIsInfinite(r));

    /* Null and infinite rectangles stay as they are. */
    CHECK(DRRectIsNull(TN_DRRectApplyTransform(DRRectNull, quarter)));
    CHECK(DRRectIsInfinite(TN_DRRectApplyTransform(DRRectInfinite, quarter)));
    CHECK(DRRectIsNull(TN_DRRectUnapplyInverseTransform(DRRectNull, quarter)));

    /* Unapply picks the z that lands in the plane z' = 0: a layer pushed back by 5 and scaled maps as
     * if it were not pushed back. */
    TNTransform3D pushed = TNTransform3DMakeTranslation(3, 4, 5);
    TNTransform3DScale_(&pushed, 2, 2, 1);
    p = TN_DRPointUnapplyInverseTransform((DRPoint){1, 1}, pushed);
    CHECK(p.x == 5 && p.y == 6);
    DRPoint p_ = {1, 1};
    TN_DRPointUnapplyInverseTransform_(&p_, &pushed);
    CHECK(p_.x == 5 && p_.y == 6);
    r = TN_DRRectUnapplyInverseTransform(DRRectMake(0, 0, 1, 2), pushed);
    CHECK(rect_equal(r, 3, 4, 2, 4));

    /* Turned about y with perspective: the corners land where the full 4-D mapping puts them. */
    TNTransform3D tilted = TNTransform3DMakeRotation(0.5f, 0, 1, 0);
    tilted.m34 = -0.001f;
    const DRPoint corner = {100, 50};
    p = TN_DRPointUnapplyInverseTransform(corner, tilted);
    const float z = -(corner.x * tilted.m13 + corner.y * tilted.m23 + tilted.m43) / tilted.m33;
    TNPoint full = {corner.x, corner.y, z, 1};
    TNPointApplyTransform_(&full, &tilted);
    CHECK(fabsf(full.z) < 1e-4f);
    CHECK(fabsf(p.x - full.x / full.w) < 1e-3f && fabsf(p.y - full.y / full.w) < 1e-3f);
}

static void media_time(void)
{
    const double first = TNCurrentMediaTime();
    CHECK(first > 0);
    double last = first;
    for (int i = 0; i < 1000; ++i) {
        const double now = TNCurrentMediaTime();
        CHECK(now >= last);
        last = now;
    }
}

int main(void)
{
    constants();
    rotations();
    composition();
    inversion();
    affine_bridges();
    points();
    mapping();
    media_time();
    return host_check_status();
}
