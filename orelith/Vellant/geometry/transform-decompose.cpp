// Decomposition, recomposition and interpolation of 3-D transforms.
#include "geometry/transform-decompose.h"

#include <algorithm>
#include <cmath>

namespace {

// Splits a 4x4 transform into perspective, translation, scale, shear and rotation, rebuilds it
// from them, and blends two transforms through these parts. Decomposition divides by m44, takes
// off perspective and translation, then makes the three remaining rows perpendicular unit vectors,
// from which the rotation is read as a quaternion or as three angles. The quaternion flag stored
// with the result tells recomposition which form it has. Interpolation uses quaternions, blends
// the other parts linearly, and falls back to blending matrix elements when either end cannot be
// split.
struct Vector3 {
    double x, y, z;
};

double dot(const Vector3 &a, const Vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a - k b
Vector3 minus_scaled(const Vector3 &a, const Vector3 &b, double k)
{
    return Vector3{a.x - k * b.x, a.y - k * b.y, a.z - k * b.z};
}

// The length of v, exactly 1 when the squared length is; v becomes a unit vector.
double normalise(Vector3 &v)
{
    const double squared = dot(v, v);
    if (squared == 1)
        return 1;
    const double length = std::sqrt(squared);
    // A zero vector is left as it is and 0 is returned, which transform_decompose turns into a
    // failure.
    if (length != 0) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return length;
}

double determinant3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Below this, cos(y) counts as 0: the x and z rotations then turn about the same axis.
constexpr double kGimbalTolerance = 1e-6;

void euler_angles(const Vector3 rows[3], TN::DecomposedTransform *d)
{
    // Rounding can push the element slightly past 1, where asin would return NaN.
    const double sine = std::clamp(-rows[0].z, -1.0, 1.0);
    const double y = std::asin(sine);
    d->rotation_y = y;
    if (std::fabs(std::cos(y)) < kGimbalTolerance) {
        // Only x - z (y = +90 degrees) or x + z (y = -90 degrees) is determined: z is taken as 0 and
        // row 2 is (sin(x), cos(x)) or (-sin(x), cos(x)) in its first two columns.
        d->rotation_x = std::atan2(sine > 0 ? rows[1].x : -rows[1].x, rows[1].y);
        d->rotation_z = 0;
    } else {
        // Both arguments carry the factor cos(y), which is positive because asin stays within +-90
        // degrees, so it cancels in atan2. Near 0 it would leave only rounding noise, hence the
        // separate case above.
        d->rotation_x = std::atan2(rows[1].z, rows[2].z);
        d->rotation_z = std::atan2(rows[0].y, rows[0].x);
    }
    // Angles need three values; transform_recompose does not read the fourth in this form.
    d->rotation_w = 0;
}

void quaternion(const Vector3 r[3], TN::DecomposedTransform *d)
{
    double x, y, z, w;
    // For a rotation this sum is 4w^2, so s is 1 / (4w). The identity gives 4, s = 0.25 and w = 1.
    // Near a half turn w approaches 0 and the division would blow up, so the other branches start
    // from the largest diagonal element instead.
    const double trace = 1 + r[0].x + r[1].y + r[2].z;
    if (trace > 0.0001) {
        const double s = 0.5 / std::sqrt(trace);
        w = 0.25 / s;
        // The order of these differences pairs with the signs in transform_recompose: there m21 -
        // m12 is 4zw, which s turns back into z. Changing one side alone would reverse rotations.
        x = s * (r[2].y - r[1].z);
        y = s * (r[0].z - r[2].x);
        z = s * (r[1].x - r[0].y);
    } else if (r[1].y < r[0].x && r[0].x > r[2].z) {
        const double s = 2 * std::sqrt(1 + r[0].x - r[1].y - r[2].z);
        x = s / 4;
        y = (r[1].x + r[0].y) / s;
        z = (r[2].x + r[0].z) / s;
        w = (r[2].y - r[1].z) / s;
    } else if (r[1].y > r[2].z) {
        const double s = 2 * std::sqrt(1 + r[1].y - r[0].x - r[2].z);
        x = (r[1].x + r[0].y) / s;
        y = s / 4;
        z = (r[2].y + r[1].z) / s;
        w = (r[0].z - r[2].x) / s;
    } else {
        // A half turn about z has the diagonal -1, -1, 1: the sum above is 0, s is 4, z is 1 and
        // the rest are 0.
        const double s = 2 * std::sqrt(1 + r[2].z - r[0].x - r[1].y);
        x = (r[2].x + r[0].z) / s;
        y = (r[2].y + r[1].z) / s;
        z = s / 4;
        w = (r[1].x - r[0].y) / s;
    }
    d->rotation_x = x;
    d->rotation_y = y;
    d->rotation_z = z;
    d->rotation_w = w;
}

// The polynomial sine used for the slerp weights, in single precision.
float sine_approximation(float a)
{
    // Close to the sine but not exact: at pi/2 it gives about 1.004.
    return a * (0.9844168f + a * a * (0.0054653967f * a * a - 0.1534627f));
}

double lerp(double from, double to, double fraction)
{
    return from + (to - from) * fraction;
}

} // namespace

double TN::transform_determinant(const TNTransform3D &t)
{
    const double m11 = t.m11, m12 = t.m12, m13 = t.m13, m14 = t.m14;
    const double m21 = t.m21, m22 = t.m22, m23 = t.m23, m24 = t.m24;
    const double m31 = t.m31, m32 = t.m32, m33 = t.m33, m34 = t.m34;
    const double m41 = t.m41, m42 = t.m42, m43 = t.m43, m44 = t.m44;
    // Expansion along the first row, with alternating signs. The elements were widened to double
    // first, so the products are not rounded to float.
    return m11 * determinant3(m22, m23, m24, m32, m33, m34, m42, m43, m44) -
           m12 * determinant3(m21, m23, m24, m31, m33, m34, m41, m43, m44) +
           m13 * determinant3(m21, m22, m24, m31, m32, m34, m41, m42, m44) -
           m14 * determinant3(m21, m22, m23, m31, m32, m33, m41, m42, m43);
}

// On failure *d keeps its old contents, since the parts are gathered in a local and copied only at
// the end.
bool TN::transform_decompose(const TNTransform3D &t, DecomposedTransform *d, bool with_quaternion)
{
    if (t.m44 == 0)
        return false;
    // Normalised so that m44 is 1: a transform and its multiples map projected points alike, and without
    // this a plain m44 other than 1 (no perspective terms) would be lost.
    TNTransform3D m = t;
    if (t.m44 != 1) {
        float *e = &m.m11;
        for (int i = 0; i < 16; ++i)
            e[i] /= t.m44;
        m.m44 = 1;
    }

    // p is the transform without its perspective column. A determinant of 0 means that some
    // direction is flattened, so its rows cannot give three scales and a rotation.
    TNTransform3D p = m;
    p.m14 = p.m24 = p.m34 = 0;
    p.m44 = 1;
    if (transform_determinant(p) == 0)
        return false;

    DecomposedTransform r;
    if (m.m14 != 0 || m.m24 != 0 || m.m34 != 0) {
        TNTransform3D inverse, transpose;
        if (!TNTransform3DInvert_(&inverse, &p))
            return false;
        const float *in = &inverse.m11;
        float *out = &transpose.m11;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[4 * i + j] = in[4 * j + i];
        TNPoint perspective = {m.m14, m.m24, m.m34, m.m44};
        // The full transform is p times a matrix holding only perspective, so that column is the
        // inverse of p times the last column of m. The point function multiplies a row vector by a
        // matrix, which is why the inverse is transposed first.
        TNPointApplyTransform_(&perspective, &transpose);
        r.perspective_x = perspective.x;
        r.perspective_y = perspective.y;
        r.perspective_z = perspective.z;
        r.perspective_w = perspective.w;
    } else {
        r.perspective_x = r.perspective_y = r.perspective_z = 0;
        r.perspective_w = 1;
    }

    r.translation_x = m.m41;
    r.translation_y = m.m42;
    r.translation_z = m.m43;

    Vector3 rows[3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
    // Each row is stripped of its parts along the earlier unit rows before its own length is
    // taken, so the order of these steps matters. Rows (2, 0, 0) and (3, 4, 0) give scale_x 2,
    // shear_xy 3, the remainder (0, 4, 0) and scale_y 4.
    r.scale_x = normalise(rows[0]);
    r.shear_xy = dot(rows[0], rows[1]);
    rows[1] = minus_scaled(rows[1], rows[0], r.shear_xy);
    r.scale_y = normalise(rows[1]);
    r.shear_xz = dot(rows[0], rows[2]);
    rows[2] = minus_scaled(rows[2], rows[0], r.shear_xz);
    r.shear_yz = dot(rows[1], rows[2]);
    rows[2] = minus_scaled(rows[2], rows[1], r.shear_yz);
    r.scale_z = normalise(rows[2]);
    // A scale of 0 cannot be divided out; the determinant test above leaves it only to rounding.
    if (r.scale_x == 0 || r.scale_y == 0 || r.scale_z == 0)
        return false;
    // The shears were measured on rows still carrying their scale, but recomposition multiplies
    // them by it. In the example above 3 / 4 = 0.75 is stored, and 0.75 * 4 restores the 3.
    r.shear_xy /= r.scale_y;
    r.shear_xz /= r.scale_z;
    r.shear_yz /= r.scale_z;

    // A mirrored transform: the three scales turn negative and the rotation takes the rest.
    if (dot(rows[0], cross(rows[1], rows[2])) < 0) {
        // Negating both scales and rows leaves their products unchanged but makes the rows a
        // proper rotation, the only kind a quaternion or angles can express. Mirroring x alone
        // thus becomes three scales of -1 and a half turn about x.
        r.scale_x = -r.scale_x;
        r.scale_y = -r.scale_y;
        r.scale_z = -r.scale_z;
        for (Vector3 &row : rows)
            row = Vector3{-row.x, -row.y, -row.z};
    }

    if (with_quaternion)
        quaternion(rows, &r);
    else
        euler_angles(rows, &r);
    r.quaternion = with_quaternion ? 1 : 0;
    *d = r;
    return true;
}

// Each step is multiplied in ahead of the earlier ones, so a point meets them in reverse: scale,
// shears, rotation, translation, perspective. The order must mirror transform_decompose.
void TN::transform_recompose(TNTransform3D *t, const DecomposedTransform &d)
{
    TNTransform3D m = TNTransform3DIdentity;
    m.m14 = float(d.perspective_x);
    m.m24 = float(d.perspective_y);
    m.m34 = float(d.perspective_z);
    m.m44 = float(d.perspective_w);
    TNTransform3DTranslate_(&m, float(d.translation_x), float(d.translation_y), float(d.translation_z));

    if (d.quaternion) {
        const double x = d.rotation_x, y = d.rotation_y, z = d.rotation_z, w = d.rotation_w;
        TNTransform3D rotation = TNTransform3DIdentity;
        // Every term is a product of two components, so a quaternion and its negative give the
        // same matrix; quaternion_slerp relies on this.
        rotation.m11 = float(1 - 2 * (y * y + z * z));
        rotation.m12 = float(2 * (x * y - z * w));
        rotation.m13 = float(2 * (x * z + y * w));
        rotation.m21 = float(2 * (x * y + z * w));
        rotation.m22 = float(1 - 2 * (x * x + z * z));
        rotation.m23 = float(2 * (y * z - x * w));
        rotation.m31 = float(2 * (x * z - y * w));
        rotation.m32 = float(2 * (y * z + x * w));
        rotation.m33 = float(1 - 2 * (x * x + y * y));
        TNTransform3DConcat_(&m, &rotation, &m);
    } else {
        // z, y, x is the order that euler_angles assumes; another order would need other formulas
        // there.
        if (d.rotation_z != 0)
            TNTransform3DRotate_(&m, d.rotation_z, 0, 0, 1);
        if (d.rotation_y != 0)
            TNTransform3DRotate_(&m, d.rotation_y, 0, 1, 0);
        if (d.rotation_x != 0)
            TNTransform3DRotate_(&m, d.rotation_x, 1, 0, 0);
    }

    // In this order the product holds just the three shears, each in its own element. With xy and
    // yz swapped, m31 would also gain shear_xy * shear_yz.
    const double shears[3] = {d.shear_yz, d.shear_xz, d.shear_xy};
    for (int i = 0; i < 3; ++i) {
        if (shears[i] == 0)
            continue;
        TNTransform3D shear = TNTransform3DIdentity;
        if (i == 0)
            shear.m32 = float(shears[i]);
        else if (i == 1)
            shear.m31 = float(shears[i]);
        else
            shear.m21 = float(shears[i]);
        TNTransform3DConcat_(&m, &shear, &m);
    }

    TNTransform3DScale_(&m, float(d.scale_x), float(d.scale_y), float(d.scale_z));
    *t = m;
}

// The target comes before the start in the arguments: fraction 1 gives `to`, fraction 0 gives
// `from` or its negative.
void TN::quaternion_slerp(double fraction, const double to[4], const double from[4], double out[4])
{
    double start[4] = {from[0], from[1], from[2], from[3]};
    double cosine = to[0] * start[0] + to[1] * start[1] + to[2] * start[2] + to[3] * start[3];
    // Opposite quaternions are the same rotation, so flipping the start picks the shorter way
    // round and keeps the angle within pi/2.
    if (cosine < 0) {
        for (double &c : start)
            c = -c;
        cosine = -cosine;
    }
    double weight_to = fraction, weight_from = 1 - fraction;
    // Below about 18 degrees (cosine above 0.95) the linear weights stay, which also avoids
    // dividing by a sine near 0.
    if (1 - cosine >= 0.05) {
        const float theta = float(std::acos(std::min(cosine, 1.0)));
        // Dividing by the same approximation cancels its error at the ends, where the weights come
        // out as 1 and 0.
        const float divisor = sine_approximation(theta);
        weight_to = sine_approximation(float(fraction) * theta) / divisor;
        weight_from = sine_approximation(float(1 - fraction) * theta) / divisor;
    }
    double q[4];
    double squared = 0;
    for (int i = 0; i < 4; ++i) {
        q[i] = weight_to * to[i] + weight_from * start[i];
        squared += q[i] * q[i];
    }
    // Blending shortens the quaternion: halfway at cosine 0.96 the linear weights give a squared
    // length of 0.98, so it is scaled by about 1.01.
    if (std::fabs(squared - 1) > 0.001) {
        const double k = 1 / std::sqrt(squared);
        for (double &c : q)
            c *= k;
    }
    // Written only after all inputs are read, so out may be the same array as either input.
    for (int i = 0; i < 4; ++i)
        out[i] = q[i];
}

// The m44 of both ends is read again after out is written, so out must be a separate matrix.
void TN::transform_interpolate(TNTransform3D *out, const TNTransform3D &from, const TNTransform3D &to, double fraction)
{
    DecomposedTransform a, b;
    if (!transform_decompose(from, &a, true) || !transform_decompose(to, &b, true)) {
        // An end without a decomposition (animating from a scale of 0, say): element by element.
        const float *f = &from.m11, *g = &to.m11;
        float *o = &out->m11;
        for (int i = 0; i < 16; ++i)
            o[i] = float(lerp(f[i], g[i], fraction));
        return;
    }
    DecomposedTransform r;
    // A mirrored end has three negative scales, so a blend between a mirrored and an unmirrored
    // end passes through scale 0.
    r.scale_x = lerp(a.scale_x, b.scale_x, fraction);
    r.scale_y = lerp(a.scale_y, b.scale_y, fraction);
    r.scale_z = lerp(a.scale_z, b.scale_z, fraction);
    r.shear_xy = lerp(a.shear_xy, b.shear_xy, fraction);
    r.shear_xz = lerp(a.shear_xz, b.shear_xz, fraction);
    r.shear_yz = lerp(a.shear_yz, b.shear_yz, fraction);
    r.translation_x = lerp(a.translation_x, b.translation_x, fraction);
    r.translation_y = lerp(a.translation_y, b.translation_y, fraction);
    r.translation_z = lerp(a.translation_z, b.translation_z, fraction);
    r.perspective_x = lerp(a.perspective_x, b.perspective_x, fraction);
    r.perspective_y = lerp(a.perspective_y, b.perspective_y, fraction);
    r.perspective_z = lerp(a.perspective_z, b.perspective_z, fraction);
    r.perspective_w = lerp(a.perspective_w, b.perspective_w, fraction);
    const double qa[4] = {a.rotation_x, a.rotation_y, a.rotation_z, a.rotation_w};
    const double qb[4] = {b.rotation_x, b.rotation_y, b.rotation_z, b.rotation_w};
    double q[4];
    quaternion_slerp(fraction, qb, qa, q);
    r.rotation_x = q[0];
    r.rotation_y = q[1];
    r.rotation_z = q[2];
    r.rotation_w = q[3];
    r.quaternion = 1;
    transform_recompose(out, r);

    // The decompositions were taken divided by m44; give the result the interpolated m44 back, so that
    // the ends come out as they went in. Ends of opposite signs have no factor in common.
    if ((from.m44 > 0) == (to.m44 > 0)) {
        // Ends with m44 of 1 and 3 give a factor of 2 halfway.
        const float k = float(lerp(from.m44, to.m44, fraction));
        if (k != 1) {
            float *e = &out->m11;
            for (int i = 0; i < 16; ++i)
                e[i] *= k;
        }
    }
}
