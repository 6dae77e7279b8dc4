#ifndef ORELITH_OBJECTS_PROPERTY_RULES_H
#define ORELITH_OBJECTS_PROPERTY_RULES_H

// The rules every property getter and setter of the interface objects follows.
//
// Fixed-field properties of a layer compare the new value with the held one and do nothing when
// they are equal (floats as floats, so a NaN always counts as new; rectangles with
// DRRectEqualToRect; flags as booleans). Properties held in an attribute list are stored without
// comparison. A layer property that changes ORs its group's bit into the change word and marks
// the layer for the next commit. Getters of attribute-list properties answer the default when the
// entry is absent or does not convert, and never add a reference to an object.

#include "objects/attribute-list.h"
#include "objects/layer-object.h"

namespace TN {

// Getters of attribute-list values: the converted entry, or the default.
double attribute_double(const TNAttributeList *list, TNAtom atom, double fallback);
float attribute_float(const TNAttributeList *list, TNAtom atom, float fallback);
bool attribute_bool(const TNAttributeList *list, TNAtom atom, bool fallback);
// Any object entry (plain, retained or copied), not retained; null otherwise.
OBTypeRef attribute_object(const TNAttributeList *list, TNAtom atom);
// An entry of exactly this structure type (point, size, rectangle, transform) into out; false
// (out untouched) otherwise.
bool attribute_structure(const TNAttributeList *list, TNAtom atom, TNAttributeType type, void *out);

// Layer setters: each returns true when the layer changed.
bool layer_set_float(TNXLayer *layer, float *field, float value, uint32_t changes);
bool layer_set_point(TNXLayer *layer, DRPoint *field, DRPoint value, uint32_t changes);
bool layer_set_rect(TNXLayer *layer, DRRect *field, DRRect value, uint32_t changes);
bool layer_set_flag(TNXLayer *layer, uint8_t *flags, uint8_t flag, bool value, uint32_t changes);
// Stores the value under the atom (always a change); has_flag, when not 0, goes into flag byte B.
void layer_set_attribute(TNXLayer *layer, TNAtom atom, TNAttributeType type, const void *value,
                         uint32_t changes, uint8_t has_flag = 0);

} // namespace TN

#endif
