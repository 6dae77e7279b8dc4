#ifndef ORELITH_OBJECTS_ANIMATION_OBJECT_H
#define ORELITH_OBJECTS_ANIMATION_OBJECT_H

#include "objects/attribute-list.h"

#include <Orelith/TNXObject.h>

#include <cstdint>

// The host's description of one animation: a passive record that takes effect only when it is
// added to a layer. Every property but the class, the user data and the flags lives in the
// attribute list, which the animation owns.
struct TNXAnimation {
    OBRuntimeBase base;
    uint32_t animation_class;   // the render animation type number: basic, keyframe, transition, group
    TNAttributeList *attributes;
    void *user_data;
    uint32_t flags;
    // The thread converting this group into a render animation, while one does (its mark, a
    // thread-local's address): a group met again inside its own conversion is a cycle.
    mutable const void *converting_thread;
};

namespace TN {
namespace Render {
class Object;
}

// The render animation of an animation (one reference), or null when memory is short: flags,
// timing and the properties its class reads, as the animation is now.
Render::Object *animation_copy_render_animation(const TNXAnimation *animation);

// The steps the conversions on this thread have taken to tell whether a group is already being
// converted: one per check, whatever the depth of the groups, while the host uses each group from
// one thread at a time. For tests.
uint64_t animation_conversion_check_steps();

enum : uint32_t {
    kAnimationEnabled = 0x1,
    kAnimationAdditive = 0x2,
    kAnimationCumulative = 0x4,
    kAnimationRemovedOnCompletion = 0x8,
    kAnimationRoundsToInteger = 0x80,
    kAnimationInitialFlags = kAnimationEnabled | kAnimationRemovedOnCompletion,
};

} // namespace TN

#endif
