// The exported 3-D transforms. Every by-value form is its "_" form applied to a copy.
#include <Orelith/TNTransform3D.h>

#include <cmath>

const TNTransform3D TNTransform3DIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// Indexed [row][column] from 0, so m41 is [3][0]. Points are row vectors multiplied from the left,
// which puts the translation in row 3.
typedef float Matrix[4][4];

inline Matrix &rows(TNTransform3D *t)
{
    return *reinterpret_cast<Matrix *>(t);
}

inline const Matrix &rows(const TNTransform3D *t)
{
    return *reinterpret_cast<const Matrix *>(t);
}

// The casts in rows() and the loops over rows and columns rely on there being no padding.
static_assert(sizeof(TNTransform3D) == sizeof(Matrix), "a transform is 16 packed floats");

// Writes a matrix worked out aside into `out`, which may be one of the inputs it was worked out from.
template <typename T> void store(TNTransform3D *out, const T (&m)[4][4])
{
    Matrix &mo = rows(out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            mo[i][j] = float(m[i][j]);
}

// Quarter and half turns come out with exact 0 and 1 entries.
void snapped_sin_cos(double angle, double &s, double &c)
{
    s = std::sin(angle);
    c = std::cos(angle);
    // The limit also catches a half turn given as a float: float pi is off by about 8.7e-8, so its
    // sine snaps to 0 and its cosine to -1. The other value is set to 1 or -1 so that the pair
    // still has length 1.
    if (std::fabs(s) < 1e-7) {
        s = 0;
        c = c < 0 ? -1 : 1;
    } else if (std::fabs(c) < 1e-7) {
        c = 0;
        s = s < 0 ? -1 : 1;
    }
}

// An inverse with an infinite or NaN entry is no inverse: the caller is told so.
template <size_t N> bool all_finite(const float (&entries)[N])
{
    for (float e : entries)
        if (!std::isfinite(e))
            return false;
    return true;
}

} // namespace

bool TNTransform3DIsIdentity_(const TNTransform3D *t)
{
    return TNTransform3DEqualToTransform_(t, &TNTransform3DIdentity);
}

bool TNTransform3DIsIdentity(TNTransform3D t)
{
    return TNTransform3DIsIdentity_(&t);
}

// Exact comparison without tolerance: 0 equals -0, and a NaN anywhere makes the transforms
// unequal, even a transform and itself.
bool TNTransform3DEqualToTransform_(const TNTransform3D *a, const TNTransform3D *b)
{
    const Matrix &ma = rows(a), &mb = rows(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(ma[i][j] == mb[i][j]))
                return false;
    return true;
}

bool TNTransform3DEqualToTransform(TNTransform3D a, TNTransform3D b)
{
    return TNTransform3DEqualToTransform_(&a, &b);
}

void TNTransform3DMakeTranslation_(TNTransform3D *out, float tx, float ty, float tz)
{
    *out = TNTransform3DIdentity;
    out->m41 = tx;
    out->m42 = ty;
    out->m43 = tz;
}

TNTransform3D TNTransform3DMakeTranslation(float tx, float ty, float tz)
{
    TNTransform3D t;
    TNTransform3DMakeTranslation_(&t, tx, ty, tz);
    return t;
}

void TNTransform3DMakeScale_(TNTransform3D *out, float sx, float sy, float sz)
{
    *out = TNTransform3DIdentity;
    out->m11 = sx;
    out->m22 = sy;
    out->m33 = sz;
}

TNTransform3D TNTransform3DMakeScale(float sx, float sy, float sz)
{
    TNTransform3D t;
    TNTransform3DMakeScale_(&t, sx, sy, sz);
    return t;
}

// Builds the matrix for row vectors: a turn about z takes (1, 0) to (cos, sin). The axis need not
// have unit length.
void TNTransform3DMakeRotation_(TNTransform3D *out, double angle, float x, float y, float z)
{
    *out = TNTransform3DIdentity;
    double s, c;
    snapped_sin_cos(angle, s, c);

    // The three positive axes exactly: no normalisation error creeps into the zero entries.
    if (x == 0 && y == 0 && z == 1) {
        out->m11 = float(c);
        out->m12 = float(s);
        out->m21 = float(-s);
        out->m22 = float(c);
        return;
    }
    if (x == 0 && y == 1 && z == 0) {
        out->m11 = float(c);
        out->m13 = float(-s);
        out->m31 = float(s);
        out->m33 = float(c);
        return;
    }
    if (x == 1 && y == 0 && z == 0) {
        out->m22 = float(c);
        out->m23 = float(s);
        out->m32 = float(-s);
        out->m33 = float(c);
        return;
    }

    const float q = x * x + y * y + z * z;
    const float n = q == 1 ? 1.0f : std::sqrt(q);
    // An axis without usable length gives no direction to turn about: out stays the identity set
    // at the start.
    if (std::fabs(n) < 1e-6)
        return;
    if (n != 1) {
        x /= n;
        y /= n;
        z /= n;
    }
    // The axis-angle formula in double. For the axis (1, 1, 1) and a third of a turn, c = -0.5 and
    // k = 1.5: m11 = 1/3 - 1/3 = 0, m12 = 0.5 + 0.5 = 1 and m13 = 0.5 - 0.5 = 0, so x turns into
    // y.
    const double X = x, Y = y, Z = z, k = 1 - c;
    out->m11 = float(X * X + c * (1 - X * X));
    out->m12 = float(k * X * Y + Z * s);
    out->m13 = float(k * X * Z - Y * s);
    out->m21 = float(k * X * Y - Z * s);
    out->m22 = float(Y * Y + c * (1 - Y * Y));
    out->m23 = float(k * Y * Z + X * s);
    out->m31 = float(k * X * Z + Y * s);
    out->m32 = float(k * Y * Z - X * s);
    out->m33 = float(Z * Z + c * (1 - Z * Z));
}

TNTransform3D TNTransform3DMakeRotation(float angle, float x, float y, float z)
{
    TNTransform3D t;
    TNTransform3DMakeRotation_(&t, angle, x, y, z);
    return t;
}

// With row vectors a applies first and b second. The product is built aside, so out may be a or b,
// as in TNTransform3DRotate_.
void TNTransform3DConcat_(TNTransform3D *out, const TNTransform3D *a, const TNTransform3D *b)
{
    const Matrix &ma = rows(a), &mb = rows(b);
    Matrix product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product[i][j] = ma[i][0] * mb[0][j] + ma[i][1] * mb[1][j] + ma[i][2] * mb[2][j] + ma[i][3] * mb[3][j];
    store(out, product);
}

TNTransform3D TNTransform3DConcat(TNTransform3D a, TNTransform3D b)
{
    TNTransform3D out;
    TNTransform3DConcat_(&out, &a, &b);
    return out;
}

// Puts the translation before t, so the offsets are in t's own coordinates: on a scale by 2, tx =
// 5 adds 10 to m41. Rows 0 to 2 are only read, which makes the in-place update of row 3 correct.
void TNTransform3DTranslate_(TNTransform3D *t, float tx, float ty, float tz)
{
    Matrix &m = rows(t);
    for (int j = 0; j < 4; ++j)
        m[3][j] += tx * m[0][j] + ty * m[1][j] + tz * m[2][j];
}

TNTransform3D TNTransform3DTranslate(TNTransform3D t, float tx, float ty, float tz)
{
    TNTransform3DTranslate_(&t, tx, ty, tz);
    return t;
}

// Puts the translation after t, so the offsets are not scaled or turned by it. Column 3 is only
// read; for a transform without perspective it is (0, 0, 0, 1), and the offsets are just added to
// m41, m42 and m43.
void TNTransform3DTranslateRight_(TNTransform3D *t, float tx, float ty, float tz)
{
    Matrix &m = rows(t);
    const float offsets[3] = {tx, ty, tz};
    for (int j = 0; j < 3; ++j) {
        if (offsets[j] == 0)
            continue;
        for (int i = 0; i < 4; ++i)
            m[i][j] += offsets[j] * m[i][3];
    }
}

TNTransform3D TNTransform3DTranslateRight(TNTransform3D t, float tx, float ty, float tz)
{
    TNTransform3DTranslateRight_(&t, tx, ty, tz);
    return t;
}

// Scales before t by multiplying rows 0 to 2. Row 3 is left alone, so the existing translation
// keeps its length.
void TNTransform3DScale_(TNTransform3D *t, float sx, float sy, float sz)
{
    Matrix &m = rows(t);
    const float factors[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i) {
        if (factors[i] == 1)
            continue;
        for (int j = 0; j < 4; ++j)
            m[i][j] *= factors[i];
    }
}

TNTransform3D TNTransform3DScale(TNTransform3D t, float sx, float sy, float sz)
{
    TNTransform3DScale_(&t, sx, sy, sz);
    return t;
}

void TNTransform3DRotate_(TNTransform3D *t, double angle, float x, float y, float z)
{
    TNTransform3D rotation;
    TNTransform3DMakeRotation_(&rotation, angle, x, y, z);
    TNTransform3DConcat_(t, &rotation, t);
}

TNTransform3D TNTransform3DRotate(TNTransform3D t, float angle, float x, float y, float z)
{
    TNTransform3DRotate_(&t, angle, x, y, z);
    return t;
}

// Writes out only on success, and out may be t because the source is read in full before that. The
// affine case takes the shorter way through the 2-D inverse.
bool TNTransform3DInvert_(TNTransform3D *out, const TNTransform3D *t)
{
    if (TNTransform3DIsAffine_(t)) {
        // A 2-D transform without inverse (singular, or too large or NaN to invert) is reported, not
        // passed on as its own "inverse".
        const double det = double(t->m11) * t->m22 - double(t->m12) * t->m21;
        if (det == 0 || !std::isfinite(det))
            return false;
        DRAffineTransform affine;
        TNTransform3DGetAffineTransform_(&affine, t);
        affine = DRAffineTransformInvert(affine);
        // A finite determinant in double does not ensure this: a tiny one can still push float
        // entries past their range.
        const float entries[6] = {affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty};
        if (!all_finite(entries))
            return false;
        TNTransform3DMakeAffineTransform_(out, &affine);
        return true;
    }

    double m[4][4];
    const Matrix &source = rows(t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = source[i][j];

    // 2 x 2 determinants of the upper and lower row pairs, shared by all cofactors.
    const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

    // Expansion along row pairs: a determinant of the upper rows is multiplied by the one of the
    // lower rows over the other two columns, as s0 (columns 0, 1) with c5 (columns 2, 3).
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double inv = 1 / det;

    // The transposed cofactors over the determinant. The first two columns combine upper-row
    // elements with the lower-row determinants c0 to c5, the last two combine lower-row elements
    // with s0 to s5.
    double r[4][4];
    r[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    r[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    r[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    r[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    r[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    r[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    r[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    r[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    r[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    r[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    r[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    r[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    r[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    r[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    r[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    r[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;

    // A determinant so small that the inverse overflows a float has no usable inverse either.
    float rounded[16];
    for (int i = 0; i < 16; ++i)
        rounded[i] = float(r[i / 4][i % 4]);
    if (!all_finite(rounded))
        return false;
    store(out, r);
    return true;
}

TNTransform3D TNTransform3DInvert(TNTransform3D t)
{
    TNTransform3D out;
    // Without an inverse t itself comes back, so a caller who has to tell the cases apart needs
    // the pointer form.
    return TNTransform3DInvert_(&out, &t) ? out : t;
}

// The affine matrix goes into rows 0, 1 and 3; z passes through unchanged.
void TNTransform3DMakeAffineTransform_(TNTransform3D *out, const DRAffineTransform *affine)
{
    *out = TNTransform3DIdentity;
    out->m11 = affine->a;
    out->m12 = affine->b;
    out->m21 = affine->c;
    out->m22 = affine->d;
    out->m41 = affine->tx;
    out->m42 = affine->ty;
}

TNTransform3D TNTransform3DMakeAffineTransform(DRAffineTransform affine)
{
    TNTransform3D t;
    TNTransform3DMakeAffineTransform_(&t, &affine);
    return t;
}

// Gives what TNTransform3DConcat_ would with affine widened to 4 x 4 and applied first, but leaves
// out products with its known 0 and 1 entries. Row 2 of t therefore passes straight through.
void TNTransform3DConcatAffineTransform_(TNTransform3D *out, const DRAffineTransform *affine, const TNTransform3D *t)
{
    const Matrix &m = rows(t);
    const float a = affine->a, b = affine->b, c = affine->c, d = affine->d, tx = affine->tx, ty = affine->ty;
    Matrix result;
    for (int j = 0; j < 4; ++j) {
        result[0][j] = a * m[0][j] + b * m[1][j];
        result[1][j] = c * m[0][j] + d * m[1][j];
        result[2][j] = m[2][j];
        result[3][j] = tx * m[0][j] + ty * m[1][j] + m[3][j];
    }
    store(out, result);
}

TNTransform3D TNTransform3DConcatAffineTransform(DRAffineTransform affine, TNTransform3D t)
{
    TNTransform3D out;
    TNTransform3DConcatAffineTransform_(&out, &affine, &t);
    return out;
}

// Exact tests on the ten elements that a 2-D affine transform fixes; the other six may hold
// anything. When they pass, TNTransform3DGetAffineTransform_ loses nothing.
bool TNTransform3DIsAffine_(const TNTransform3D *t)
{
    return t->m13 == 0 && t->m14 == 0 && t->m23 == 0 && t->m24 == 0 && t->m31 == 0 && t->m32 == 0 &&
           t->m34 == 0 && t->m43 == 0 && t->m33 == 1 && t->m44 == 1;
}

bool TNTransform3DIsAffine(TNTransform3D t)
{
    return TNTransform3DIsAffine_(&t);
}

// Takes the six elements without looking at the others, so perspective and z terms are silently
// dropped.
void TNTransform3DGetAffineTransform_(DRAffineTransform *out, const TNTransform3D *t)
{
    out->a = t->m11;
    out->b = t->m12;
    out->c = t->m21;
    out->d = t->m22;
    out->tx = t->m41;
    out->ty = t->m42;
}

DRAffineTransform TNTransform3DGetAffineTransform(TNTransform3D t)
{
    DRAffineTransform affine;
    TNTransform3DGetAffineTransform_(&affine, &t);
    return affine;
}
