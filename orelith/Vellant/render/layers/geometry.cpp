// Where a layer lies in its superlayer and where its contents lie in the layer. Points are row
// vectors (p x M); "A then B" is the product A x B. The translation-only form is the common case
// and is kept apart so that the update and the nodes can skip the matrix.

#include "render/layers/layer.h"

#include "render/model/vector.h"

#include <Orelith/TNGeometry.h>
#include <Orelith/TNTransform3D.h>

namespace TN {
namespace Render {

namespace {

// (width x anchorPoint.x, height x anchorPoint.y, anchorPointZ): the anchor without the origin.
void anchor_offset(const Layer &layer, float out[3])
{
    const DRPoint anchor = layer.anchor_point();
    out[0] = layer.size().width * anchor.x;
    out[1] = layer.size().height * anchor.y;
    out[2] = layer.anchor_point_z();
}

void matrix_of(const Vector *vector, TNTransform3D *out)
{
    vector->transform(&out->m11);
}

// M then T(-P) then the sublayer transform then extra then T(P), P the superlayer's anchor position.
void apply_sublayer_frame(TNTransform3D *m, const Layer *superlayer, const TNTransform3D *extra)
{
    float p[3] = {0, 0, 0};
    if (superlayer) {
        anchor_offset(*superlayer, p);
        const DRRect bounds = superlayer->get_bounds();
        p[0] += bounds.origin.x;
        p[1] += bounds.origin.y;
    }
    TNTransform3DTranslateRight_(m, -p[0], -p[1], -p[2]);
    if (const Vector *sublayer = superlayer ? superlayer->sublayer_transform() : nullptr) {
        TNTransform3D s;
        matrix_of(sublayer, &s);
        TNTransform3DConcat_(m, m, &s);
    }
    if (extra)
        TNTransform3DConcat_(m, m, extra);
    TNTransform3DTranslateRight_(m, p[0], p[1], p[2]);
}

// (x, y, z) -> (x, height - y, z) then M: the second row negated, height x that row added to the
// fourth.
void flip_geometry(TNTransform3D *m, float height)
{
    m->m21 = -m->m21;
    m->m22 = -m->m22;
    m->m23 = -m->m23;
    m->m24 = -m->m24;
    m->m41 -= height * m->m21;
    m->m42 -= height * m->m22;
    m->m43 -= height * m->m23;
    m->m44 -= height * m->m24;
}

// Horizontal and vertical placement of the nine fixed gravities: 0 centre, 1 start (x or y),
// 2 end (x + w - cw, y + h - ch).
enum Place : uint8_t { kCentre, kStart, kEnd };
struct FixedGravity {
    Place x, y;
};
constexpr FixedGravity kFixedGravities[] = {
    {kCentre, kCentre}, // center
    {kCentre, kEnd},    // top: the side of larger y
    {kCentre, kStart},  // bottom
    {kStart, kCentre},  // left
    {kEnd, kCentre},    // right
    {kStart, kEnd},     // topLeft
    {kEnd, kEnd},       // topRight
    {kStart, kStart},   // bottomLeft
    {kEnd, kStart},     // bottomRight
};

float place(Place where, float origin, float extent, float contents)
{
    switch (where) {
    case kCentre:
        return origin + (extent - contents) / 2;
    case kStart:
        return origin;
    case kEnd:
        break;
    }
    return origin + extent - contents;
}

} // namespace

bool Layer::get_translation(const Layer *superlayer, float offset[3]) const
{
    if (transform() || has_flags(kLayerGeometryFlipped) || (superlayer && superlayer->sublayer_transform()))
        return false;
    float a[3];
    anchor_offset(*this, a);
    const DRRect bounds = get_bounds();
    offset[0] = _position.x - bounds.origin.x - a[0];
    offset[1] = _position.y - bounds.origin.y - a[1];
    offset[2] = z_position() - a[2];
    return true;
}

void Layer::get_transform(TNTransform3D *out, const Layer *superlayer, const float *flip_height,
                          const TNTransform3D *extra) const
{
    float a[3];
    anchor_offset(*this, a);
    const bool sublayer_frame = (superlayer && superlayer->sublayer_transform()) || extra;
    if (!sublayer_frame && !flip_height && !transform()) {
        TNTransform3DMakeTranslation_(out, _position.x - a[0], _position.y - a[1], z_position() - a[2]);
    } else {
        if (const Vector *own = transform())
            matrix_of(own, out);
        else
            *out = TNTransform3DIdentity;
        TNTransform3DTranslate_(out, -a[0], -a[1], -a[2]);
        TNTransform3DTranslateRight_(out, _position.x, _position.y, z_position());
        if (flip_height) {
            // y -> 2h - y: T(0, -h, 0) then S(1, -1, 1) then T(0, h, 0).
            TNTransform3D mirror = TNTransform3DIdentity;
            mirror.m22 = -1;
            mirror.m42 = 2 * *flip_height;
            TNTransform3DConcat_(out, out, &mirror);
        }
        if (sublayer_frame)
            apply_sublayer_frame(out, superlayer, extra);
    }
    if (has_flags(kLayerGeometryFlipped))
        flip_geometry(out, _size.height);
    if (_ext)
        TNTransform3DTranslate_(out, -_ext->bounds_origin.x, -_ext->bounds_origin.y, 0);
}

DRRect Layer::get_frame(const Layer *superlayer) const
{
    DRRect frame = get_bounds();
    float offset[3];
    if (get_translation(superlayer, offset)) {
        frame.origin.x += offset[0];
        frame.origin.y += offset[1];
        return frame;
    }
    TNTransform3D m;
    get_transform(&m, superlayer, nullptr, nullptr);
    TN_DRRectApplyTransform_(&frame, &m);
    return frame;
}

void Layer::reflection_plane(float y, float plane[4]) const
{
    float a[3];
    anchor_offset(*this, a);
    TNTransform3D r = TNTransform3DIdentity;
    if (const Vector *own = transform())
        matrix_of(own, &r);
    TNTransform3DTranslate_(&r, -a[0], -a[1], -a[2]);
    TNTransform3DTranslateRight_(&r, a[0], a[1], a[2]);
    TNTransform3D inverse = TNTransform3DIdentity;
    TNTransform3DInvert_(&inverse, &r);
    // The transpose of the inverse, applied to the plane as a row vector.
    const float *m = &inverse.m11;
    TNTransform3D transpose;
    float *t = &transpose.m11;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            t[row * 4 + column] = m[column * 4 + row];
    TNPoint p = {0, 1, 0, -y};
    TNPointApplyTransform_(&p, &transpose);
    plane[0] = p.x;
    plane[1] = p.y;
    plane[2] = p.z;
    plane[3] = p.w;
}

DRAffineTransform gravity_transform(const DRRect &rect, DRSize contents, uint32_t gravity)
{
    DRAffineTransform t = DRAffineTransformIdentity;
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const float cw = contents.width, ch = contents.height;
    if (gravity < sizeof kFixedGravities / sizeof kFixedGravities[0]) {
        t.tx = place(kFixedGravities[gravity].x, x, w, cw);
        t.ty = place(kFixedGravities[gravity].y, y, h, ch);
        return t;
    }
    if (gravity > Layer::kGravityResizeAspectFill || cw == 0 || ch == 0)
        return t; // no area to scale: the identity rather than an infinite or NaN matrix
    if (gravity == Layer::kGravityResize) {
        t.tx = x;
        t.ty = y;
        if (w != cw)
            t.a = w / cw;
        if (h != ch)
            t.d = h / ch;
        return t;
    }
    const float sx = w / cw, sy = h / ch;
    const float s = (gravity == Layer::kGravityResizeAspect) == (sx < sy) ? sx : sy;
    t.a = t.d = s;
    t.tx = x + (w - cw * s) / 2;
    t.ty = y + (h - ch * s) / 2;
    return t;
}

DRAffineTransform Layer::contents_transform(DRSize contents_size) const
{
    DRAffineTransform t = gravity_transform(get_bounds(), contents_size, contents_gravity());
    if (const Vector *extra = _ext ? _ext->contents_transform : nullptr)
        t = DRAffineTransformConcat(t, extra->affine());
    return t;
}

bool Layer::contents_matrix(DRSize contents_size, TNTransform3D *matrix, bool translation_only,
                            float scale[2]) const
{
    DRAffineTransform g = gravity_transform(get_bounds(), contents_size, contents_gravity());
    if (scale) {
        scale[0] = g.a;
        scale[1] = g.d;
    }
    const Vector *extra = _ext ? _ext->contents_transform : nullptr;
    if (extra)
        g = DRAffineTransformConcat(g, extra->affine());
    else if (g.a == 1 && g.d == 1 && translation_only) {
        matrix->m41 += g.tx;
        matrix->m42 += g.ty;
        return true;
    }
    TNTransform3DConcatAffineTransform_(matrix, &g, matrix);
    return false;
}

} // namespace Render
} // namespace TN
