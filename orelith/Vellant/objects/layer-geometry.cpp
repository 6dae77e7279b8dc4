// The geometric properties of a layer: bounds, position and zPosition in fixed fields; the anchor
// point and the two transforms in the attribute list, read only from entries of their own type.

#include "render/model/layer-atoms.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"

using namespace TN;

namespace {

// Reads and writes a layer's geometry for the host: getters give a fixed default for a null layer
// and setters ignore one. Setters pass the new value to a shared layer_set_ helper together with
// the change group it belongs to. The anchor point and the transforms sit behind "has" flags, so a
// getter can skip the attribute list when the flag is clear. A raised flag does not prove that the
// particular entry exists, so the getters still need a default after that test.
const DRPoint kDefaultAnchorPoint = {0.5f, 0.5f};

// The flag byte comes in as a member pointer because the two callers keep their bit in different
// bytes: the layer's own transform in flags_a, the sublayer transform in flags_b. A null layer, a
// clear flag or a failed lookup all end in the identity, so a non-null out is filled on each path.
void get_transform(TNXLayerRef layer, TNAtom atom, uint8_t has_flag, const uint8_t TNXLayer::*flags,
                   TNTransform3D *out)
{
    if (!out)
        return;
    if (!layer || !(layer->*flags & has_flag) ||
        !attribute_structure(layer->attributes, atom, kTNAttributeTransform3D, out))
        *out = TNTransform3DIdentity;
}

} // namespace

DRRect TNXLayerGetBounds(TNXLayerRef layer)
{
    return layer ? layer->bounds : DRRectZero;
}

void TNXLayerSetBounds(TNXLayerRef layer, DRRect bounds)
{
    if (layer)
        layer_set_rect(layer, &layer->bounds, bounds, kLayerChangeGeometry);
}

DRPoint TNXLayerGetPosition(TNXLayerRef layer)
{
    return layer ? layer->position : DRPointZero;
}

void TNXLayerSetPosition(TNXLayerRef layer, DRPoint position)
{
    if (layer)
        layer_set_point(layer, &layer->position, position, kLayerChangePosition);
}

float TNXLayerGetZPosition(TNXLayerRef layer)
{
    return layer ? layer->z_position : 0.0f;
}

// Shares the position change group, not the geometry one, so a new zPosition and a new position
// set the same bit (0x8).
void TNXLayerSetZPosition(TNXLayerRef layer, float zPosition)
{
    if (layer)
        layer_set_float(layer, &layer->z_position, zPosition, kLayerChangePosition);
}

DRPoint TNXLayerGetAnchorPoint(TNXLayerRef layer)
{
    // The lookup's result is not checked below, so the default has to be in place first. The flag
    // can be up with no x/y entry, because TNXLayerSetAnchorPointZ raises it too.
    DRPoint point = kDefaultAnchorPoint;
    if (layer && (layer->flags_b & kLayerHasAnchorPoint))
        attribute_structure(layer->attributes, kAtomAnchorPoint, kTNAttributePoint, &point);
    return point;
}

void TNXLayerSetAnchorPoint(TNXLayerRef layer, DRPoint anchorPoint)
{
    if (layer)
        layer_set_attribute(layer, kAtomAnchorPoint, kTNAttributePoint, &anchorPoint, kLayerChangeGeometry,
                            kLayerHasAnchorPoint);
}

// Uses the same flag as the x/y anchor point but an entry of its own; when only x/y was set, the
// flag passes and the lookup falls back to 0.
float TNXLayerGetAnchorPointZ(TNXLayerRef layer)
{
    if (!layer || !(layer->flags_b & kLayerHasAnchorPoint))
        return 0.0f;
    return attribute_float(layer->attributes, kAtomAnchorPointZ, 0.0f);
}

void TNXLayerSetAnchorPointZ(TNXLayerRef layer, float anchorPointZ)
{
    if (layer)
        layer_set_attribute(layer, kAtomAnchorPointZ, kTNAttributeFloat, &anchorPointZ, kLayerChangeGeometry,
                            kLayerHasAnchorPoint);
}

void TNXLayerGetTransform(TNXLayerRef layer, TNTransform3D *transform)
{
    get_transform(layer, kAtomTransform, kLayerHasTransform, &TNXLayer::flags_a, transform);
}

void TNXLayerSetTransform(TNXLayerRef layer, TNTransform3D transform)
{
    if (!layer)
        return;
    // Set by hand because this flag lives in flags_a, while the "has" flags the other setters pass
    // to layer_set_attribute are flags_b bits. There the same value, 0x80, is
    // kLayerDescendantNeedsCommit, so passing it along would confuse the commit marks.
    layer->flags_a |= kLayerHasTransform;
    layer_set_attribute(layer, kAtomTransform, kTNAttributeTransform3D, &transform, kLayerChangeTransform);
}

void TNXLayerGetSublayerTransform(TNXLayerRef layer, TNTransform3D *transform)
{
    get_transform(layer, kAtomSublayerTransform, kLayerHasSublayerTransform, &TNXLayer::flags_b, transform);
}

void TNXLayerSetSublayerTransform(TNXLayerRef layer, TNTransform3D transform)
{
    if (layer)
        layer_set_attribute(layer, kAtomSublayerTransform, kTNAttributeTransform3D, &transform,
                            kLayerChangeSublayerTransform, kLayerHasSublayerTransform);
}

bool TNXLayerIsGeometryFlipped(TNXLayerRef layer)
{
    return layer && (layer->flags_a & kLayerGeometryFlipped);
}

void TNXLayerSetGeometryFlipped(TNXLayerRef layer, bool flipped)
{
    if (layer)
        layer_set_flag(layer, &layer->flags_a, kLayerGeometryFlipped, flipped, kLayerChangeGeometry);
}

bool TNXLayerGetMasksToBounds(TNXLayerRef layer)
{
    return layer && (layer->flags_a & kLayerMasksToBounds);
}

void TNXLayerSetMasksToBounds(TNXLayerRef layer, bool masksToBounds)
{
    if (layer)
        layer_set_flag(layer, &layer->flags_a, kLayerMasksToBounds, masksToBounds, kLayerChangeGeometry);
}

// A null layer answers true, unlike the other flag getters here, which matches a new layer:
// kLayerSortsSublayers is part of kLayerInitialFlagsA.
bool TNXLayerGetSortsSublayers(TNXLayerRef layer)
{
    return !layer || (layer->flags_a & kLayerSortsSublayers);
}

void TNXLayerSetSortsSublayers(TNXLayerRef layer, bool sortsSublayers)
{
    if (layer)
        layer_set_flag(layer, &layer->flags_a, kLayerSortsSublayers, sortsSublayers, kLayerChangeGeometry);
}
