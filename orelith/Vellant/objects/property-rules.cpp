/*
 * Reads typed values out of attribute lists and turns layer property changes into commit marks.
 * The fixed-field setters compare, store and then call layer_mark_changed, which gathers the
 * change bits and marks the layer. The first mark on a layer climbs its superlayers, so that a
 * walk from the top can find the changed layer by following flags and notes.
 */
#include "objects/property-rules.h"

namespace TN {

double attribute_double(const TNAttributeList *list, TNAtom atom, double fallback)
{
    // Left unset on purpose: it is read only when the lookup reports success, otherwise the
    // fallback is returned.
    double value;
    return TNAttributeListGet(atom, kTNAttributeDouble, list, &value) ? value : fallback;
}

float attribute_float(const TNAttributeList *list, TNAtom atom, float fallback)
{
    float value;
    return TNAttributeListGet(atom, kTNAttributeFloat, list, &value) ? value : fallback;
}

bool attribute_bool(const TNAttributeList *list, TNAtom atom, bool fallback)
{
    bool value;
    return TNAttributeListGet(atom, kTNAttributeBool, list, &value) ? value : fallback;
}

OBTypeRef attribute_object(const TNAttributeList *list, TNAtom atom)
{
    OBTypeRef value;
    return TNAttributeListGet(atom, kTNAttributeObject, list, &value) ? value : nullptr;
}

bool attribute_structure(const TNAttributeList *list, TNAtom atom, TNAttributeType type, void *out)
{
    return TNAttributeListGet(atom, type, list, out);
}

void layer_mark_needs_commit(TNXLayer *layer)
{
    if (layer->flags_b & kLayerNeedsCommit)
        return;
    // Set before the climb, so repeated changes stop at the test above. layer_attach calls the
    // climb directly, because a layer marked while it had no superlayer would be stopped by that
    // test.
    layer->flags_b |= kLayerNeedsCommit;
    layer_mark_ancestors_for_commit(layer);
}

void layer_mark_ancestors_for_commit(TNXLayer *layer)
{
    // A layer that was marked before is already noted with its superlayer.
    bool newly_marked = true;
    for (TNXLayer *below = layer, *ancestor = layer->superlayer; ancestor;
         below = ancestor, ancestor = ancestor->superlayer) {
        if (newly_marked)
            ancestor->marked_below.note(below);
        // Everything higher was marked when this flag was set. With C and D under B under A,
        // marking C notes C in B and B in A; marking D later notes D in B and ends here.
        if (ancestor->flags_b & kLayerDescendantNeedsCommit)
            break;
        newly_marked = !(ancestor->flags_b & kLayerNeedsCommit);
        ancestor->flags_b |= kLayerNeedsCommit | kLayerDescendantNeedsCommit;
    }
}

void layer_mark_changed(TNXLayer *layer, uint32_t changes)
{
    layer->changes |= changes;
    layer_mark_needs_commit(layer);
}

bool layer_set_float(TNXLayer *layer, float *field, float value, uint32_t changes)
{
    // Zero and minus zero compare equal, so replacing one with the other stores nothing.
    if (*field == value)
        return false;
    *field = value;
    layer_mark_changed(layer, changes);
    return true;
}

bool layer_set_point(TNXLayer *layer, DRPoint *field, DRPoint value, uint32_t changes)
{
    if (field->x == value.x && field->y == value.y)
        return false;
    *field = value;
    layer_mark_changed(layer, changes);
    return true;
}

bool layer_set_rect(TNXLayer *layer, DRRect *field, DRRect value, uint32_t changes)
{
    if (DRRectEqualToRect(*field, value))
        return false;
    *field = value;
    layer_mark_changed(layer, changes);
    return true;
}

bool layer_set_flag(TNXLayer *layer, uint8_t *flags, uint8_t flag, bool value, uint32_t changes)
{
    if (((*flags & flag) != 0) == value)
        return false;
    *flags = value ? uint8_t(*flags | flag) : uint8_t(*flags & ~flag);
    layer_mark_changed(layer, changes);
    return true;
}

void layer_set_attribute(TNXLayer *layer, TNAtom atom, TNAttributeType type, const void *value, uint32_t changes,
                         uint8_t has_flag)
{
    layer->attributes = TNAttributeListSet(layer->attributes, atom, type, value);
    layer->flags_b |= has_flag;
    layer_mark_changed(layer, changes);
}

} // namespace TN
