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

// The filter's render filter (one reference), or null. Filters are not converted yet: this gives
// null, so a layer's filters commit as empty slots and no compositing filter.
Render::Object *filter_copy_render_filter(const TNXFilter *filter);

} // namespace TN

#endif
