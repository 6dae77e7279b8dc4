// A layer's frame: the transform from its coordinates to its superlayer's, the frame rectangle
// read and set through position and bounds, and geometry carried between any two layers.
//
// Row vectors: a point p maps to p x M, so M = A x B applies A first. TNTransform3DTranslate_
// puts its translation before the transform, TNTransform3DTranslateRight_ after it.

#include "objects/layer-conversion.h"
#include "objects/layer-object.h"
#include "x-callback.h"

#include <Orelith/TNGeometry.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerFrame.h>

#include <cmath>

using namespace TN;

namespace {

typedef void (*MapFunction)(void *value, const TNTransform3D *transform);

// The frame transform; with_sublayer_transform adds the superlayer's sublayer transform, applied
// about the superlayer's anchor point.
void frame_transform(TNXLayer *layer, bool with_sublayer_transform, TNTransform3D *m)
{
    const DRPoint anchor = TNXLayerGetAnchorPoint(layer);
    const DRRect bounds = layer->bounds;
    const float ax = bounds.size.width * anchor.x, ay = bounds.size.height * anchor.y;
    const float az = TNXLayerGetAnchorPointZ(layer);
    if (layer->flags_a & kLayerHasTransform) {
        TNXLayerGetTransform(layer, m);
        TNTransform3DTranslate_(m, -ax, -ay, -az);
        TNTransform3DTranslateRight_(m, layer->position.x, layer->position.y, layer->z_position);
    } else {
        TNTransform3DMakeTranslation_(m, layer->position.x - ax, layer->position.y - ay, layer->z_position - az);
    }
    TNXLayer *super = layer->superlayer;
    if (with_sublayer_transform && super && (super->flags_b & kLayerHasSublayerTransform)) {
        const DRPoint sa = TNXLayerGetAnchorPoint(super);
        const DRRect sb = super->bounds;
        const float px = sb.size.width * sa.x + sb.origin.x, py = sb.size.height * sa.y + sb.origin.y;
        const float pz = TNXLayerGetAnchorPointZ(super);
        TNTransform3D sublayer;
        TNXLayerGetSublayerTransform(super, &sublayer);
        TNTransform3DTranslateRight_(m, -px, -py, -pz);
        const TNTransform3D before = *m;
        TNTransform3DConcat_(m, &before, &sublayer);
        TNTransform3DTranslateRight_(m, px, py, pz);
    }
    if (layer->flags_a & kLayerGeometryFlipped) {
        TNTransform3DTranslate_(m, 0, bounds.size.height, 0);
        TNTransform3DScale_(m, 1, -1, 1);
    }
    TNTransform3DTranslate_(m, -bounds.origin.x, -bounds.origin.y, 0);
}

// The layer where the paths from two layers meet: null stands for the coordinates above the
// roots, and a null from-layer starts there.
TNXLayer *common_ancestor(TNXLayer *from, TNXLayer *to)
{
    if (!from || !to)
        return nullptr;
    if (to == from->superlayer)
        return to;
    if (from == to->superlayer)
        return from;
    for (TNXLayer *layer = from; layer; layer = layer->superlayer)
        if (layer_is_self_or_ancestor(to, layer))
            return layer;
    return nullptr;
}

bool is_transform_layer(const TNXLayer *layer)
{
    return layer && (layer->flags_c & kLayerTransformLayer);
}

// Carries affine steps (and every step through a transform layer) in one matrix and flattens the
// value at any other non-affine step, as rendering does.
class Accumulator {
public:
    // Adds a step; false when the value must be flattened at it first.
    bool add(const TNTransform3D &m, const TNXLayer *previous, const TNXLayer *layer, bool append)
    {
        if (!_held) {
            _matrix = m;
            _held = true;
            return true;
        }
        if (!is_transform_layer(previous) && !is_transform_layer(layer) && !TNTransform3DIsAffine_(&m))
            return false;
        const TNTransform3D held = _matrix;
        if (append)
            TNTransform3DConcat_(&_matrix, &held, &m);
        else
            TNTransform3DConcat_(&_matrix, &m, &held);
        return true;
    }
    // The held matrix, or its inverse, given to the function; the accumulator is then empty.
    void flush(MapFunction map, void *value, bool inverted)
    {
        if (!_held)
            return;
        _held = false;
        apply(map, value, _matrix, inverted);
    }
    static void apply(MapFunction map, void *value, const TNTransform3D &m, bool inverted)
    {
        TNTransform3D inverse;
        if (inverted)
            TNTransform3DInvert_(&inverse, &m);
        const TNTransform3D *step = inverted ? &inverse : &m;
        X::call_host("a geometry map function", "the other steps are still mapped", [&] { map(value, step); });
    }

private:
    TNTransform3D _matrix;
    bool _held = false;
};

void map_geometry(TNXLayer *from, TNXLayer *to, MapFunction apply, MapFunction unapply, void *value)
{
    if (from == to || !value)
        return;
    TNXLayer *common = common_ancestor(from, to);
    Accumulator up;
    const TNXLayer *previous = nullptr;
    for (TNXLayer *layer = from; layer && layer != common; previous = layer, layer = layer->superlayer) {
        TNTransform3D m;
        frame_transform(layer, true, &m);
        if (!up.add(m, previous, layer, true)) {
            up.flush(apply, value, false);
            Accumulator::apply(apply, value, m, false);
        }
    }
    up.flush(apply, value, false);

    // Down from the common ancestor, top to bottom: the path from to upwards, walked backwards.
    uint32_t depth = 0;
    for (TNXLayer *layer = to; layer && layer != common; layer = layer->superlayer)
        ++depth;
    Accumulator down;
    previous = nullptr;
    for (uint32_t level = depth; level > 0; --level) {
        TNXLayer *layer = to;
        for (uint32_t i = 1; i < level; ++i)
            layer = layer->superlayer;
        TNTransform3D m;
        frame_transform(layer, true, &m);
        if (!down.add(m, previous, layer, false)) {
            down.flush(unapply, value, true);
            Accumulator::apply(unapply, value, m, true);
        }
        previous = layer;
    }
    down.flush(unapply, value, true);
}

void apply_point(void *value, const TNTransform3D *t)
{
    TN_DRPointApplyTransform_(static_cast<DRPoint *>(value), t);
}

void unapply_point(void *value, const TNTransform3D *t)
{
    TN_DRPointUnapplyInverseTransform_(static_cast<DRPoint *>(value), t);
}

void apply_rect(void *value, const TNTransform3D *t)
{
    TN_DRRectApplyTransform_(static_cast<DRRect *>(value), t);
}

void unapply_rect(void *value, const TNTransform3D *t)
{
    TN_DRRectUnapplyInverseTransform_(static_cast<DRRect *>(value), t);
}

} // namespace

void TNXLayerGetFrameTransform(TNTransform3D *transform, TNXLayerRef layer)
{
    if (!transform)
        return;
    if (!layer) {
        *transform = TNTransform3DIdentity;
        return;
    }
    frame_transform(layer, true, transform);
}

DRRect TNXLayerGetFrame(TNXLayerRef layer)
{
    if (!layer)
        return DRRectZero;
    if (!(layer->flags_a & kLayerHasTransform)) {
        const DRPoint anchor = TNXLayerGetAnchorPoint(layer);
        const DRSize size = layer->bounds.size;
        return DRRectMake(layer->position.x - size.width * anchor.x, layer->position.y - size.height * anchor.y,
                          size.width, size.height);
    }
    TNTransform3D m;
    frame_transform(layer, false, &m);
    DRRect frame = layer->bounds;
    TN_DRRectApplyTransform_(&frame, &m);
    return frame;
}

void TNXLayerSetFrame(TNXLayerRef layer, DRRect frame)
{
    if (!layer)
        return;
    if (frame.size.width < 0 || frame.size.height < 0)
        frame = DRRectStandardize(frame);
    const DRPoint anchor = TNXLayerGetAnchorPoint(layer);
    const float w = frame.size.width, h = frame.size.height;
    DRRect bounds = layer->bounds;
    DRPoint position;
    if (bounds.origin.x != 0 || bounds.origin.y != 0 || (layer->flags_a & kLayerHasTransform)) {
        TNTransform3D t;
        TNXLayerGetTransform(layer, &t);
        const DRAffineTransform affine = {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
        position = DRPointMake(frame.origin.x + w * anchor.x - float(affine.tx),
                               frame.origin.y + h * anchor.y - float(affine.ty));
        const DRAffineTransform inverse = DRAffineTransformInvert(affine);
        // A rotated or mirrored layer would get a negative size; bounds sizes are never negative.
        bounds.size = DRSizeMake(std::fabs(float(w * inverse.a + h * inverse.c)),
                                 std::fabs(float(w * inverse.b + h * inverse.d)));
    } else {
        position = DRPointMake(frame.origin.x + w * anchor.x, frame.origin.y + h * anchor.y);
        bounds = DRRectMake(0, 0, w, h);
    }
    TNXLayerSetPosition(layer, position);
    TNXLayerSetBounds(layer, bounds);
}

void TNXLayerMapGeometry(TNXLayerRef from, TNXLayerRef to, TNXLayerMapFunction apply, TNXLayerMapFunction unapply,
                         void *value)
{
    if (apply && unapply)
        map_geometry(from, to, apply, unapply, value);
}

void TNXLayerConvertPoint(TNXLayerRef from, TNXLayerRef to, DRPoint *point)
{
    map_geometry(from, to, apply_point, unapply_point, point);
}

void TNXLayerConvertRect(TNXLayerRef from, TNXLayerRef to, DRRect *rect)
{
    map_geometry(from, to, apply_rect, unapply_rect, rect);
}
