/*
 * Creates animation records and handles the state kept directly in them: the class number, the
 * user data pointer and the flag word. Creation turns a class constant into a render type number
 * through one table, and the class getter walks the same table back. The flag accessors go through
 * two small helpers that hold the bit arithmetic and the null check. Throughout, a null animation
 * reads as null or false and ignores writes. No lock is taken here, so callers must keep two
 * threads from changing one animation at once.
 */
#include "objects/animation-object.h"

#include "objects/interface-class.h"
#include "render/model/object.h"
#include "x-stack.h"

#include <Orelith/TNXAnimation.h>
#include <Obrion/OBString.h>

namespace {

// A group's animations are released with its attributes, and theirs in turn: one nesting level per
// call, on a stack with room left.
void finalize_animation(OBTypeRef object)
{
    // The list pointer is read out first, so the lambda carries only that pointer. Freeing a
    // group's list can drop the last reference to its children, which brings their finalizers back
    // through here.
    TNAttributeList *attributes = static_cast<const TNXAnimation *>(object)->attributes;
    if (!x_stack_call([attributes] { TNAttributeListFree(attributes); }))
        x_stack_report_refused("release of animation groups");
}

} // namespace

namespace TN {

// The finalizer in this record releases the attribute list and nothing else; user_data stays the
// host's to clean up.
const OBRuntimeClassRecord kAnimationClassRecord = {
    0, "TNXAnimation", nullptr, nullptr, finalize_animation, nullptr, nullptr,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

void *TNXAnimationGetUserData(TNXAnimationRef animation)
{
    return animation ? animation->user_data : nullptr;
}

// Stores the bare pointer: nothing is retained, and the previous pointer is overwritten without
// being released.
void TNXAnimationSetUserData(TNXAnimationRef animation, void *userData)
{
    if (animation)
        animation->user_data = userData;
}

// The four class names are matched by content in TNXAnimationCreate, so changing their text
// changes which strings it accepts.
const OBStringRef kTNXBasicAnimation = __OBStringMakeConstantString("kTNXBasicAnimation");
const OBStringRef kTNXKeyframeAnimation = __OBStringMakeConstantString("kTNXKeyframeAnimation");
const OBStringRef kTNXTransition = __OBStringMakeConstantString("kTNXTransition");
const OBStringRef kTNXAnimationGroup = __OBStringMakeConstantString("kTNXAnimationGroup");
const OBStringRef kTNXAnimationLinear = __OBStringMakeConstantString("linear");
const OBStringRef kTNXAnimationDiscrete = __OBStringMakeConstantString("discrete");
const OBStringRef kTNXAnimationPaced = __OBStringMakeConstantString("paced");
const OBStringRef kTNXAnimationRotateAuto = __OBStringMakeConstantString("rotateAuto");
const OBStringRef kTNXAnimationRotateAutoReverse = __OBStringMakeConstantString("rotateAutoReverse");
const OBStringRef kTNXTransitionFade = __OBStringMakeConstantString("fade");
const OBStringRef kTNXTransitionMoveIn = __OBStringMakeConstantString("moveIn");
const OBStringRef kTNXTransitionPush = __OBStringMakeConstantString("push");
const OBStringRef kTNXTransitionReveal = __OBStringMakeConstantString("reveal");
const OBStringRef kTNXTransitionFromRight = __OBStringMakeConstantString("fromRight");
const OBStringRef kTNXTransitionFromLeft = __OBStringMakeConstantString("fromLeft");
const OBStringRef kTNXTransitionFromTop = __OBStringMakeConstantString("fromTop");
const OBStringRef kTNXTransitionFromBottom = __OBStringMakeConstantString("fromBottom");

namespace {

// The class constants and the render animation type numbers they stand for.
struct AnimationClassName {
    // Holds the constant's address, not its value, so the table needs no string to exist when it
    // is initialized.
    const OBStringRef *name;
    uint32_t type;
};

// Searched by name on creation and by number in TNXAnimationGetClass, so both columns must stay
// free of duplicates. A class without a row cannot be created.
const AnimationClassName kAnimationClassNames[] = {
    {&kTNXBasicAnimation, TN::Render::kTypeBasicAnimation},
    {&kTNXKeyframeAnimation, TN::Render::kTypeKeyframeAnimation},
    {&kTNXTransition, TN::Render::kTypeTransitionAnimation},
    {&kTNXAnimationGroup, TN::Render::kTypeGroupAnimation},
};

bool animation_flag(TNXAnimationRef animation, uint32_t flag)
{
    return animation && (animation->flags & flag);
}

// Changes one bit and keeps the rest: clearing kAnimationEnabled in 0x9 gives 0x9 & ~0x1 = 0x8.
void animation_set_flag(TNXAnimationRef animation, uint32_t flag, bool on)
{
    if (animation)
        animation->flags = on ? animation->flags | flag : animation->flags & ~flag;
}

} // namespace

// Returns null for a null name, a name outside the table, or a failed allocation; the caller
// cannot tell these apart.
TNXAnimationRef TNXAnimationCreate(OBStringRef animationClass)
{
    if (!animationClass)
        return nullptr;
    for (const AnimationClassName &c : kAnimationClassNames) {
        if (!OBEqual(animationClass, *c.name))
            continue;
        auto *animation = TN::interface_create<TNXAnimation>(TN::InterfaceClass::Animation);
        if (!animation)
            return nullptr;
        animation->animation_class = c.type;
        // 0x1 | 0x8 = 0x9: a new animation is enabled and removed on completion, with the other
        // flags off.
        animation->flags = TN::kAnimationInitialFlags;
        return animation;
    }
    return nullptr;
}

// Returns the shared constant, not the string given at creation, and adds no reference.
OBStringRef TNXAnimationGetClass(TNXAnimationRef animation)
{
    if (animation)
        for (const AnimationClassName &c : kAnimationClassNames)
            if (c.type == animation->animation_class)
                return *c.name;
    return nullptr;
}

bool TNXAnimationIsEnabled(TNXAnimationRef animation)
{
    return animation_flag(animation, TN::kAnimationEnabled);
}

void TNXAnimationSetEnabled(TNXAnimationRef animation, bool enabled)
{
    animation_set_flag(animation, TN::kAnimationEnabled, enabled);
}

bool TNXAnimationIsAdditive(TNXAnimationRef animation)
{
    return animation_flag(animation, TN::kAnimationAdditive);
}

void TNXAnimationSetAdditive(TNXAnimationRef animation, bool additive)
{
    animation_set_flag(animation, TN::kAnimationAdditive, additive);
}

bool TNXAnimationIsCumulative(TNXAnimationRef animation)
{
    return animation_flag(animation, TN::kAnimationCumulative);
}

void TNXAnimationSetCumulative(TNXAnimationRef animation, bool cumulative)
{
    animation_set_flag(animation, TN::kAnimationCumulative, cumulative);
}

bool TNXAnimationIsRemovedOnCompletion(TNXAnimationRef animation)
{
    return animation_flag(animation, TN::kAnimationRemovedOnCompletion);
}

void TNXAnimationSetRemovedOnCompletion(TNXAnimationRef animation, bool removed)
{
    animation_set_flag(animation, TN::kAnimationRemovedOnCompletion, removed);
}

// Rounding belongs to basic animations alone; other classes answer false whatever the bit holds.
bool TNXAnimationGetRoundsToInteger(TNXAnimationRef animation)
{
    return animation && animation->animation_class == TN::Render::kTypeBasicAnimation &&
           animation_flag(animation, TN::kAnimationRoundsToInteger);
}

// The null test must come first, because the class is read through the pointer. For another class
// the call does nothing and bit 0x80 keeps its value.
void TNXAnimationSetRoundsToInteger(TNXAnimationRef animation, bool rounds)
{
    if (animation && animation->animation_class == TN::Render::kTypeBasicAnimation)
        animation_set_flag(animation, TN::kAnimationRoundsToInteger, rounds);
}
