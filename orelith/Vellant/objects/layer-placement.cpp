// How a layer's contents are placed and filtered: contents rect and center, gravity, contents
// transform and the texture filters.

#include "render/model/layer-atoms.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"
#include "render/layers/layer.h"

#include <Orelith/TNXLayerAppearance.h>

// Stores how contents are fitted and sampled, in two places. Gravity is a small code in the low
// bits of the packed word, translated from and to the strings below; the other properties are
// entries in the attribute list. The rects and the contents transform have "has" flags in flags_b
// that are tested before the list is searched, while the filters and the bias have none and are
// looked up directly. Rect, center and transform each have their own change bit; gravity, filters
// and bias share the appearance bit.
const OBStringRef kTNXGravityCenter = __OBStringMakeConstantString("center");
const OBStringRef kTNXGravityTop = __OBStringMakeConstantString("top");
const OBStringRef kTNXGravityBottom = __OBStringMakeConstantString("bottom");
const OBStringRef kTNXGravityLeft = __OBStringMakeConstantString("left");
const OBStringRef kTNXGravityRight = __OBStringMakeConstantString("right");
const OBStringRef kTNXGravityTopLeft = __OBStringMakeConstantString("topLeft");
const OBStringRef kTNXGravityTopRight = __OBStringMakeConstantString("topRight");
const OBStringRef kTNXGravityBottomLeft = __OBStringMakeConstantString("bottomLeft");
const OBStringRef kTNXGravityBottomRight = __OBStringMakeConstantString("bottomRight");
const OBStringRef kTNXGravityResize = __OBStringMakeConstantString("resize");
const OBStringRef kTNXGravityResizeAspect = __OBStringMakeConstantString("resizeAspect");
const OBStringRef kTNXGravityResizeAspectFill = __OBStringMakeConstantString("resizeAspectFill");

const OBStringRef kTNXFilterLinear = __OBStringMakeConstantString("linear");
const OBStringRef kTNXFilterNearest = __OBStringMakeConstantString("nearest");
const OBStringRef kTNXFilterTrilinear = __OBStringMakeConstantString("trilinear");
const OBStringRef kTNXFilterLanczos = __OBStringMakeConstantString("lanczos");

using namespace TN;

namespace {

const DRRect kUnitRect = {{0, 0}, {1, 1}};
// Bits 0-3 of the packed word; the edge mask in bits 4-7 must survive a gravity change.
const uint32_t kGravityMask = 0xf;

// Serves both contents rect and contents center, whose default is the same unit rect. The default
// is stored before the lookup because the lookup's result is not checked.
DRRect get_rect(TNXLayerRef layer, TNAtom atom, uint8_t has_flag)
{
    DRRect rect = kUnitRect;
    if (layer && (layer->flags_b & has_flag))
        attribute_structure(layer->attributes, atom, kTNAttributeRect, &rect);
    return rect;
}

// A null layer and a missing entry both read as linear, so callers do not get null. No reference
// is taken here for the caller.
OBStringRef get_filter(TNXLayerRef layer, TNAtom atom)
{
    OBTypeRef filter = layer ? attribute_object(layer->attributes, atom) : nullptr;
    return filter ? static_cast<OBStringRef>(filter) : kTNXFilterLinear;
}

} // namespace

DRRect TNXLayerGetContentsRect(TNXLayerRef layer)
{
    return get_rect(layer, kAtomContentsRect, kLayerHasContentsRect);
}

void TNXLayerSetContentsRect(TNXLayerRef layer, DRRect rect)
{
    if (layer)
        layer_set_attribute(layer, kAtomContentsRect, kTNAttributeRect, &rect, kLayerChangeContentsRect,
                            kLayerHasContentsRect);
}

DRRect TNXLayerGetContentsCenter(TNXLayerRef layer)
{
    return get_rect(layer, kAtomContentsCenter, kLayerHasContentsCenter);
}

void TNXLayerSetContentsCenter(TNXLayerRef layer, DRRect rect)
{
    if (layer)
        layer_set_attribute(layer, kAtomContentsCenter, kTNAttributeRect, &rect, kLayerChangeContentsCenter,
                            kLayerHasContentsCenter);
}

OBStringRef TNXLayerGetContentsGravity(TNXLayerRef layer)
{
    // A null layer reports resize, the gravity a new layer starts with through
    // kLayerInitialPacked.
    return Render::gravity_string(layer ? layer->packed & kGravityMask : Render::Layer::kGravityResize);
}

void TNXLayerSetContentsGravity(TNXLayerRef layer, OBStringRef gravity)
{
    if (!layer)
        return;
    // The code is ORed in unmasked below, so it has to fit in four bits or it would spill into the
    // edge mask.
    const uint32_t code = Render::gravity_from_string(gravity);
    // An unchanged gravity returns before the layer is marked, so setting the same value again
    // causes no commit work.
    if ((layer->packed & kGravityMask) == code)
        return;
    // Clears the old code and keeps the remaining bits. From the initial 0xf9, a code of 2 gives
    // 0xf0 | 2 = 0xf2, with the edge mask still 0xf.
    layer->packed = (layer->packed & ~kGravityMask) | code;
    // The packed word is written directly and not through a layer_set_ helper, so the change has
    // to be marked here; without it the commit would not be led to this layer.
    layer_mark_changed(layer, kLayerChangeAppearance);
}

DRAffineTransform TNXLayerGetContentsTransform(TNXLayerRef layer)
{
    DRAffineTransform transform = DRAffineTransformIdentity;
    // A 3-D transform (the markup loader stores one) reads as its affine part.
    if (layer && (layer->flags_b & kLayerHasContentsTransform))
        attribute_structure(layer->attributes, kAtomContentsTransform, kTNAttributeAffineTransform, &transform);
    return transform;
}

void TNXLayerSetContentsTransform(TNXLayerRef layer, DRAffineTransform transform)
{
    if (layer)
        layer_set_attribute(layer, kAtomContentsTransform, kTNAttributeAffineTransform, &transform,
                            kLayerChangeContentsTransform, kLayerHasContentsTransform);
}

OBStringRef TNXLayerGetMinificationFilter(TNXLayerRef layer)
{
    return get_filter(layer, kAtomMinificationFilter);
}

// Object attributes are passed by the address of the reference, not as the reference itself, hence
// &filter. No "has" flag is given, as get_filter does not test one.
void TNXLayerSetMinificationFilter(TNXLayerRef layer, OBStringRef filter)
{
    if (layer)
        layer_set_attribute(layer, kAtomMinificationFilter, kTNAttributeCopiedObject, &filter,
                            kLayerChangeAppearance);
}

float TNXLayerGetMinificationFilterBias(TNXLayerRef layer)
{
    return layer ? attribute_float(layer->attributes, kAtomMinificationFilterBias, 0.0f) : 0.0f;
}

// The bias is an entry separate from the filter name, so changing the filter leaves it in place.
void TNXLayerSetMinificationFilterBias(TNXLayerRef layer, float bias)
{
    if (layer)
        layer_set_attribute(layer, kAtomMinificationFilterBias, kTNAttributeFloat, &bias, kLayerChangeAppearance);
}

OBStringRef TNXLayerGetMagnificationFilter(TNXLayerRef layer)
{
    return get_filter(layer, kAtomMagnificationFilter);
}

void TNXLayerSetMagnificationFilter(TNXLayerRef layer, OBStringRef filter)
{
    if (layer)
        layer_set_attribute(layer, kAtomMagnificationFilter, kTNAttributeCopiedObject, &filter,
                            kLayerChangeAppearance);
}
