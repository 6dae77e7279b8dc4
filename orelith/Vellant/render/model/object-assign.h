#ifndef ORELITH_RENDER_MODEL_OBJECT_ASSIGN_H
#define ORELITH_RENDER_MODEL_OBJECT_ASSIGN_H

#include "render/model/object.h"

namespace TN {
namespace Render {

// Makes field hold value: a reference is added to value and field's old one dropped, nothing when
// they are the same object; either may be null. The caller serialises access to field.
template <class T>
void object_assign(T *&field, T *value)
{
    if (value == field)
        return;
    if (value)
        Object::ref(value);
    if (field)
        Object::unref(field);
    field = value;
}

} // namespace Render
} // namespace TN

#endif
