#ifndef ORELITH_OBJECTS_FILTER_OBJECT_H
#define ORELITH_OBJECTS_FILTER_OBJECT_H

#include "objects/attribute-list.h"

#include <Orelith/TNXObject.h>

#include <cstdint>

namespace TN {
namespace Render {
class Object;
}
} // namespace TN

// A named image filter with parameter values, used by layers as filters and by transitions. Its
// render counterpart is made once and kept until a setter changes the filter.
struct TNXFilter {
    OBRuntimeBase base;
    TNAttributeList *attributes;        // parameter values by key atom, retained
    void *user_data;
    TNAtom filter_type;                 // e.g. "gaussianBlur"
    OBTypeRef name;                     // owned, or null
    TN::Render::Object *render_filter;  // cached, one reference, or null
    uint32_t flags;
};

namespace TN {

enum : uint32_t { kFilterEnabled = 0x1 };

// The filter's render filter (one reference), or null for a filter without type. It is made once
// and shared until a setter changes the filter.
Render::Object *filter_copy_render_filter(const TNXFilter *filter);

} // namespace TN

#endif
