#ifndef ORELITH_OBJECTS_VALUE_FUNCTION_OBJECT_H
#define ORELITH_OBJECTS_VALUE_FUNCTION_OBJECT_H

#include <Orelith/TNXObject.h>

#include <cstdint>

namespace TN {
namespace Render {
class Object;
}
} // namespace TN

// One of the eleven named functions that turn animated numbers into transforms; one instance per
// function for the life of the process.
struct TNXValueFunction {
    OBRuntimeBase base;
    uint32_t index;                       // 0 to 10
    TN::Render::Object *render_function;  // the shared render function of the index, one reference
};

#endif
