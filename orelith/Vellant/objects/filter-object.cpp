#include "objects/filter-object.h"

#include "objects/interface-class.h"
#include "render/render-object.h"

namespace {

void finalize_filter(OBTypeRef object)
{
    const auto *filter = static_cast<const TNXFilter *>(object);
    OBRelease(filter->name);
    TNAttributeListFree(filter->attributes);
    if (filter->render_filter)
        TN::Render::Object::unref(filter->render_filter);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kFilterClassRecord = {
    0, "TNXFilter", nullptr, nullptr, finalize_filter, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

Render::Object *filter_copy_render_filter(const TNXFilter *)
{
    return nullptr;
}

} // namespace TN

void *TNXFilterGetUserData(TNXFilterRef filter)
{
    return filter ? filter->user_data : nullptr;
}

void TNXFilterSetUserData(TNXFilterRef filter, void *userData)
{
    if (filter)
        filter->user_data = userData;
}
