// Affine transforms: (x, y) -> (a x + c y + tx, b x + d y + ty), composed as row vectors times matrices.
#include <Dravia/DRGeometry.h>

#include <cmath>

extern "C" {

const DRAffineTransform DRAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

DR_EXPORT DRAffineTransform DRAffineTransformMake(DRFloat a, DRFloat b, DRFloat c, DRFloat d, DRFloat tx, DRFloat ty)
{
    return DRAffineTransform{a, b, c, d, tx, ty};
}

DR_EXPORT DRAffineTransform DRAffineTransformMakeTranslation(DRFloat tx, DRFloat ty)
{
    return DRAffineTransform{1, 0, 0, 1, tx, ty};
}

DR_EXPORT DRAffineTransform DRAffineTransformMakeScale(DRFloat sx, DRFloat sy)
{
    return DRAffineTransform{sx, 0, 0, sy, 0, 0};
}

// A positive angle, in radians, turns the x axis towards the y axis: a quarter turn takes (1, 0)
// to about (0, 1).
DR_EXPORT DRAffineTransform DRAffineTransformMakeRotation(DRFloat angle)
{
    const DRFloat c = std::cos(angle), s = std::sin(angle);
    return DRAffineTransform{c, s, -s, c, 0, 0};
}

// Exact comparison, with no tolerance: 0 equals -0, but a transform holding a NaN is not even
// equal to itself.
DR_EXPORT bool DRAffineTransformEqualToTransform(DRAffineTransform t1, DRAffineTransform t2)
{
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

DR_EXPORT bool DRAffineTransformIsIdentity(DRAffineTransform t)
{
    return DRAffineTransformEqualToTransform(t, DRAffineTransformIdentity);
}

// The order matters. Scaling by 2 and then translating by (10, 0) takes (1, 1) to (12, 2); the
// other way round the offset is scaled too and the result is (22, 2).
DR_EXPORT DRAffineTransform DRAffineTransformConcat(DRAffineTransform t1, DRAffineTransform t2)
{
    return DRAffineTransform{t1.a * t2.a + t1.b * t2.c,
                             t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,
                             t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                             t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

DR_EXPORT DRAffineTransform DRAffineTransformInvert(DRAffineTransform t)
{
    // In double: the inverse of a float matrix is rounded once, at the end.
    const double det = double(t.a) * t.d - double(t.b) * t.c;
    // A product that overflowed would turn the divisions below into zeros or NaNs, so it is
    // handled like a determinant of 0.
    if (det == 0 || !std::isfinite(det))
        return t;
    const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The old offset is carried through the inverted linear part and negated. For scale 2 and tx
    // 10, a is 0.5 and tx becomes -5, so 12 maps back to 1.
    const double tx = -(t.tx * a + t.ty * c), ty = -(t.tx * b + t.ty * d);
    return DRAffineTransform{DRFloat(a), DRFloat(b), DRFloat(c), DRFloat(d), DRFloat(tx), DRFloat(ty)};
}

// The offset is measured in the space before t: translating a scale-by-2 transform by 3 adds 6 to
// its tx.
DR_EXPORT DRAffineTransform DRAffineTransformTranslate(DRAffineTransform t, DRFloat tx, DRFloat ty)
{
    return DRAffineTransformConcat(DRAffineTransformMakeTranslation(tx, ty), t);
}

DR_EXPORT DRAffineTransform DRAffineTransformScale(DRAffineTransform t, DRFloat sx, DRFloat sy)
{
    return DRAffineTransformConcat(DRAffineTransformMakeScale(sx, sy), t);
}

DR_EXPORT DRAffineTransform DRAffineTransformRotate(DRAffineTransform t, DRFloat angle)
{
    return DRAffineTransformConcat(DRAffineTransformMakeRotation(angle), t);
}

DR_EXPORT DRPoint DRPointApplyAffineTransform(DRPoint p, DRAffineTransform t)
{
    return DRPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// A size is a difference of points, so tx and ty play no part; a flip gives a negative width or
// height.
DR_EXPORT DRSize DRSizeApplyAffineTransform(DRSize s, DRAffineTransform t)
{
    return DRSize{t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

DR_EXPORT DRRect DRRectApplyAffineTransform(DRRect r, DRAffineTransform t)
{
    if (DRRectIsNull(r) || DRRectIsInfinite(r))
        return r;
    r = DRRectStandardize(r);
    const DRFloat xs[2] = {r.origin.x, r.origin.x + r.size.width};
    const DRFloat ys[2] = {r.origin.y, r.origin.y + r.size.height};
    // Starting from inverted infinities lets the first corner set all four bounds, and fmin and
    // fmax pass over a NaN coordinate.
    DRFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (DRFloat x : xs)
        for (DRFloat y : ys) {
            const DRPoint p = DRPointApplyAffineTransform(DRPoint{x, y}, t);
            x0 = std::fmin(x0, p.x);
            y0 = std::fmin(y0, p.y);
            x1 = std::fmax(x1, p.x);
            y1 = std::fmax(y1, p.y);
        }
    // Reached when the extent overflows, or when a whole axis was NaN and its bounds were never
    // set.
    if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0))
        return DRRectInfinite;
    return DRRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

DR_EXPORT DRRect DRRectApplyInverseAffineTransform(DRRect r, DRAffineTransform t)
{
    return DRRectApplyAffineTransform(r, DRAffineTransformInvert(t));
}

}
