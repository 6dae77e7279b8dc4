#include "objects/animation-object.h"

#include "objects/interface-class.h"

namespace {

void finalize_animation(OBTypeRef object)
{
    TNAttributeListFree(static_cast<const TNXAnimation *>(object)->attributes);
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kAnimationClassRecord = {
    0, "TNXAnimation", nullptr, nullptr, finalize_animation, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

Render::Object *animation_copy_render_animation(const TNXAnimation *)
{
    return nullptr;
}

} // namespace TN

void *TNXAnimationGetUserData(TNXAnimationRef animation)
{
    return animation ? animation->user_data : nullptr;
}

void TNXAnimationSetUserData(TNXAnimationRef animation, void *userData)
{
    if (animation)
        animation->user_data = userData;
}
