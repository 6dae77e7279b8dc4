#ifndef ORELITH_OBJECTS_TIMING_FUNCTION_OBJECT_H
#define ORELITH_OBJECTS_TIMING_FUNCTION_OBJECT_H

#include <Orelith/TNXObject.h>

// A cubic Bezier timing curve from (0, 0) to (1, 1); immutable once made.
struct TNXTimingFunction {
    OBRuntimeBase base;
    float points[4];   // c1x, c1y, c2x, c2y
};

namespace TN {

// Equal when all four floats are equal (a NaN never is).
bool timing_functions_equal(OBTypeRef a, OBTypeRef b);
// ((c1x x 1024 + c1y x 1024) + c2x x 1024) + c2y x 1024 in float arithmetic, truncated toward zero.
OBHashCode hash_timing_function(OBTypeRef object);

} // namespace TN

#endif
