// How a layer looks: visibility, opacity, sides, edges, colours, border, corners, shadow, filters
// and name.

#include "geometry/color.h"
#include "render/model/layer-atoms.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"

#include <Orelith/TNXLayerAppearance.h>

#include <mutex>

using namespace TN;

namespace {

// The edge mask occupies bits 4 to 7 of the layer's packed word (0xf0); the other bits hold
// unrelated state and must survive a write.
const uint32_t kEdgeMaskShift = 4;
const uint32_t kEdgeMask = 0xf << kEdgeMaskShift;
const DRSize kDefaultShadowOffset = {0, -3};

// The default border and shadow colour: one opaque black made on first need and kept for the life
// of the process.
DRColorRef shared_black()
{
    // Getters hand this object out without a retain, so it must never be released here: layers
    // with no stored colour share the one pointer.
    static DRColorRef black;
    static std::once_flag made;
    std::call_once(made, [] {
        const DRFloat components[4] = {0, 0, 0, 1};
        black = DRColorCreate(get_standard_color_space(kStandardDisplayRGB), components);
    });
    return black;
}

// An object entry as stored (null included), or the fallback when there is none.
OBTypeRef get_object(TNXLayerRef layer, TNAtom atom, OBTypeRef fallback)
{
    // Left uninitialised because it is read only when the lookup reports an entry. An entry
    // holding null therefore comes back as null, not as the fallback, which lets a caller tell "no
    // colour" from "never set".
    OBTypeRef value;
    return layer && TNAttributeListGet(atom, kTNAttributeObject, layer->attributes, &value) ? value : fallback;
}

// The attribute list takes the address of the value, so the reference itself is passed by pointer.
// The type decides how the object is stored, and the change bits say which part of the layer the
// next commit must convert; a null layer is ignored.
void set_object(TNXLayerRef layer, TNAtom atom, TNAttributeType type, OBTypeRef value, uint32_t changes)
{
    if (layer)
        layer_set_attribute(layer, atom, type, &value, changes);
}

float get_float(TNXLayerRef layer, TNAtom atom, float fallback)
{
    return layer ? attribute_float(layer->attributes, atom, fallback) : fallback;
}

void set_float(TNXLayerRef layer, TNAtom atom, float value, uint32_t changes)
{
    if (layer)
        layer_set_attribute(layer, atom, kTNAttributeFloat, &value, changes);
}

} // namespace

bool TNXLayerIsHidden(TNXLayerRef layer)
{
    return layer && (layer->flags_a & kLayerHidden);
}

// Visibility and opacity are both reported under the position change bit, not the appearance one
// used by most setters here.
void TNXLayerSetHidden(TNXLayerRef layer, bool hidden)
{
    if (layer)
        layer_set_flag(layer, &layer->flags_a, kLayerHidden, hidden, kLayerChangePosition);
}

float TNXLayerGetOpacity(TNXLayerRef layer)
{
    return layer ? layer->opacity : 1.0f;
}

void TNXLayerSetOpacity(TNXLayerRef layer, float opacity)
{
    if (layer)
        layer_set_float(layer, &layer->opacity, opacity, kLayerChangePosition);
}

bool TNXLayerIsDoubleSided(TNXLayerRef layer)
{
    // A null layer reads as double-sided, in the same way that it reads as fully opaque and not
    // hidden.
    return !layer || (layer->flags_a & kLayerDoubleSided);
}

void TNXLayerSetDoubleSided(TNXLayerRef layer, bool doubleSided)
{
    if (layer)
        layer_set_flag(layer, &layer->flags_a, kLayerDoubleSided, doubleSided, kLayerChangeAppearance);
}

uint32_t TNXLayerGetEdgeAntialiasingMask(TNXLayerRef layer)
{
    // Shifted back down so callers see bits 0 to 3: a packed field of 0x50 reads as 0x5. A null
    // layer reports all four bits set.
    return layer ? (layer->packed & kEdgeMask) >> kEdgeMaskShift : 0xf;
}

void TNXLayerSetEdgeAntialiasingMask(TNXLayerRef layer, uint32_t mask)
{
    if (!layer)
        return;
    // The shift happens before the masking, so bits above the low four are dropped instead of
    // spilling into neighbouring fields: 0x13 becomes 0x130, then 0x30.
    const uint32_t packed = (layer->packed & ~kEdgeMask) | (mask << kEdgeMaskShift & kEdgeMask);
    if (packed == layer->packed)
        return;
    layer->packed = packed;
    layer_mark_changed(layer, kLayerChangeAppearance);
}

DRColorRef TNXLayerGetBackgroundColor(TNXLayerRef layer)
{
    return layer ? layer->background_color : nullptr;
}

void TNXLayerSetBackgroundColor(TNXLayerRef layer, DRColorRef color)
{
    // Compares pointers, not colour values: an equal colour in another object still replaces the
    // old one and marks the layer changed.
    if (!layer || color == layer->background_color)
        return;
    // The new colour is retained and in place before the old one is released, so the field never
    // points at a colour the layer has given up.
    DRColorRef old = layer->background_color;
    layer->background_color = color ? DRColorRetain(color) : nullptr;
    if (old)
        DRColorRelease(old);
    layer_mark_changed(layer, kLayerChangeAppearance);
}

float TNXLayerGetCornerRadius(TNXLayerRef layer)
{
    return get_float(layer, kAtomCornerRadius, 0.0f);
}

void TNXLayerSetCornerRadius(TNXLayerRef layer, float radius)
{
    set_float(layer, kAtomCornerRadius, radius, kLayerChangeAppearance);
}

float TNXLayerGetBorderWidth(TNXLayerRef layer)
{
    return get_float(layer, kAtomBorderWidth, 0.0f);
}

void TNXLayerSetBorderWidth(TNXLayerRef layer, float width)
{
    set_float(layer, kAtomBorderWidth, width, kLayerChangeAppearance);
}

// The caller gets no reference of its own. The black is an argument, so the first call makes it
// even when the layer has a stored colour.
DRColorRef TNXLayerGetBorderColor(TNXLayerRef layer)
{
    return static_cast<DRColorRef>(const_cast<void *>(get_object(layer, kAtomBorderColor, shared_black())));
}

void TNXLayerSetBorderColor(TNXLayerRef layer, DRColorRef color)
{
    set_object(layer, kAtomBorderColor, kTNAttributeObject, color, kLayerChangeAppearance);
}

DRColorRef TNXLayerGetShadowColor(TNXLayerRef layer)
{
    return static_cast<DRColorRef>(const_cast<void *>(get_object(layer, kAtomShadowColor, shared_black())));
}

void TNXLayerSetShadowColor(TNXLayerRef layer, DRColorRef color)
{
    set_object(layer, kAtomShadowColor, kTNAttributeObject, color, kLayerChangeShadow);
}

float TNXLayerGetShadowOpacity(TNXLayerRef layer)
{
    return get_float(layer, kAtomShadowOpacity, 0.0f);
}

void TNXLayerSetShadowOpacity(TNXLayerRef layer, float opacity)
{
    set_float(layer, kAtomShadowOpacity, opacity, kLayerChangeShadow);
}

DRSize TNXLayerGetShadowOffset(TNXLayerRef layer)
{
    // Starts as the default, so a null layer, or a list with no offset entry, yields (0, -3).
    DRSize offset = kDefaultShadowOffset;
    if (layer)
        attribute_structure(layer->attributes, kAtomShadowOffset, kTNAttributeSize, &offset);
    return offset;
}

void TNXLayerSetShadowOffset(TNXLayerRef layer, DRSize offset)
{
    if (layer)
        layer_set_attribute(layer, kAtomShadowOffset, kTNAttributeSize, &offset, kLayerChangeShadow);
}

float TNXLayerGetShadowRadius(TNXLayerRef layer)
{
    // With nothing stored, a shadow reads as opaque black, radius 3 and offset (0, -3) but opacity
    // 0, so raising the opacity alone is enough to give it a visible form.
    return get_float(layer, kAtomShadowRadius, 3.0f);
}

void TNXLayerSetShadowRadius(TNXLayerRef layer, float radius)
{
    set_float(layer, kAtomShadowRadius, radius, kLayerChangeShadow);
}

OBStringRef TNXLayerGetName(TNXLayerRef layer)
{
    return static_cast<OBStringRef>(get_object(layer, kAtomName, nullptr));
}

void TNXLayerSetName(TNXLayerRef layer, OBStringRef name)
{
    // The name and both filter arrays are stored with the copied-object type, while colours and
    // the compositing filter use the plain one. get_object looks up either kind as
    // kTNAttributeObject.
    set_object(layer, kAtomName, kTNAttributeCopiedObject, name, kLayerChangeAppearance);
}

OBTypeRef TNXLayerGetCompositingFilter(TNXLayerRef layer)
{
    return get_object(layer, kAtomCompositingFilter, nullptr);
}

void TNXLayerSetCompositingFilter(TNXLayerRef layer, OBTypeRef filter)
{
    // The compositing filter, the filters and the background filters each have their own change
    // bit, so changing one does not report the other two.
    set_object(layer, kAtomCompositingFilter, kTNAttributeObject, filter, kLayerChangeCompositingFilter);
}

OBArrayRef TNXLayerGetFilters(TNXLayerRef layer)
{
    return static_cast<OBArrayRef>(get_object(layer, kAtomFilters, nullptr));
}

void TNXLayerSetFilters(TNXLayerRef layer, OBArrayRef filters)
{
    set_object(layer, kAtomFilters, kTNAttributeCopiedObject, filters, kLayerChangeFilters);
}

OBArrayRef TNXLayerGetBackgroundFilters(TNXLayerRef layer)
{
    return static_cast<OBArrayRef>(get_object(layer, kAtomBackgroundFilters, nullptr));
}

void TNXLayerSetBackgroundFilters(TNXLayerRef layer, OBArrayRef filters)
{
    set_object(layer, kAtomBackgroundFilters, kTNAttributeCopiedObject, filters, kLayerChangeBackgroundFilters);
}
