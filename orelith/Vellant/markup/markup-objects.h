#ifndef ORELITH_MARKUP_MARKUP_OBJECTS_H
#define ORELITH_MARKUP_MARKUP_OBJECTS_H

// What the markup needs of the object interface beyond layers: vectors, timing and value
// functions, filters and animations, reached through this one file.

#include <Dravia/DRGeometry.h>
#include <Obrion/OBBase.h>
#include <Orelith/TNAtom.h>

#include <cstdint>

#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXFilter.h>

namespace TNML {

// New objects carry one reference for the caller; null when they cannot be made.
OBTypeRef make_vector(const float *values, uint32_t count);
OBTypeRef make_timing_function(const float points[4]);
// Shared named objects: no reference for the caller (null when unknown).
OBTypeRef timing_function_named(const char *name);
OBTypeRef value_function_named(const char *name);
OBTypeRef make_filter(const char *type_name);
void filter_set_value(OBTypeRef filter, TNAtom key, OBTypeRef value);
OBTypeRef make_animation(uint32_t type_index);

OBTypeID vector_type_id();
OBTypeID animation_type_id();
OBTypeID filter_type_id();
OBTypeID timing_function_type_id();
OBTypeID value_function_type_id();

// count floats of the vector, zeros past its end (nothing is read there); zeros for a non-vector.
void vector_copy_values(OBTypeRef vector, uint32_t count, float *values);
// The number of floats of a vector; 0 for anything else.
uint32_t vector_count(OBTypeRef vector);

} // namespace TNML

#endif
