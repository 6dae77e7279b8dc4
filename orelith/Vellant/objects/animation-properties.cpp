// The attribute-list properties of an animation, generated from one table: name, atom, how the
// value is stored, its C type and its default.

#include "objects/animation-object.h"
#include "render/model/atom-names.h"
#include "objects/property-rules.h"

#include <Orelith/TNXAnimation.h>

#include <cmath>

// Each row yields one getter and one setter. The third column is pasted into helper names, so it
// must be Double, Float, Bool, Copied or Retained; the fourth is the getter's result and the
// setter's parameter. The last is what a number or flag getter passes as fallback: the Speed row
// becomes TNXAnimationGetSpeed, which calls animation_get_Float with 1.0f. Object rows ignore it,
// so a default other than nullptr there would have no effect. No accessor checks the animation's
// class, so startAngle can be stored on a keyframe animation too.
#define TNX_ANIMATION_PROPERTIES(X)                                                  \
    X(BeginTime, "beginTime", Double, double, 0.0)                                   \
    X(Duration, "duration", Double, double, HUGE_VAL)                                \
    X(Speed, "speed", Float, float, 1.0f)                                            \
    X(TimeOffset, "timeOffset", Double, double, 0.0)                                 \
    X(RepeatCount, "repeatCount", Float, float, 0.0f)                                \
    X(RepeatDuration, "repeatDuration", Double, double, 0.0)                         \
    X(Autoreverses, "autoreverses", Bool, bool, false)                               \
    X(FillMode, "fillMode", Copied, OBStringRef, nullptr)                            \
    X(TimingFunction, "timingFunction", Retained, TNXTimingFunctionRef, nullptr)     \
    X(FrameInterval, "frameInterval", Double, double, 0.0)                           \
    X(KeyPath, "keyPath", Copied, OBStringRef, nullptr)                              \
    X(ValueFunction, "valueFunction", Retained, TNXValueFunctionRef, nullptr)        \
    X(FromValue, "fromValue", Retained, OBTypeRef, nullptr)                          \
    X(ToValue, "toValue", Retained, OBTypeRef, nullptr)                              \
    X(ByValue, "byValue", Retained, OBTypeRef, nullptr)                              \
    X(StartAngle, "startAngle", Float, float, 0.0f)                                  \
    X(EndAngle, "endAngle", Float, float, 0.0f)                                      \
    X(Values, "values", Copied, OBArrayRef, nullptr)                                 \
    X(Path, "path", Retained, DRPathRef, nullptr)                                    \
    X(KeyTimes, "keyTimes", Copied, OBArrayRef, nullptr)                             \
    X(TimingFunctions, "timingFunctions", Copied, OBArrayRef, nullptr)               \
    X(CalculationMode, "calculationMode", Copied, OBStringRef, nullptr)              \
    X(RotationMode, "rotationMode", Copied, OBStringRef, nullptr)                    \
    X(Type, "type", Copied, OBStringRef, nullptr)                                    \
    X(Subtype, "subtype", Copied, OBStringRef, nullptr)                              \
    X(StartProgress, "startProgress", Float, float, 0.0f)                            \
    X(EndProgress, "endProgress", Float, float, 1.0f)                                \
    X(Filter, "filter", Retained, OBTypeRef, nullptr)                                \
    X(Animations, "animations", Copied, OBArrayRef, nullptr)

namespace {

// Getters share this null check: a null animation becomes a null list, handled like one with no
// attributes. The result is borrowed and must not be kept across a store.
const TNAttributeList *animation_property_list(TNXAnimationRef animation)
{
    return animation ? animation->attributes : nullptr;
}

// TNAttributeListSet returns the list to use from now on, which may not be the one passed in, so
// its result must be written back.
void animation_property_store(TNXAnimationRef animation, TNAtom atom, TNAttributeType type, const void *value)
{
    if (animation)
        animation->attributes = TNAttributeListSet(animation->attributes, atom, type, value);
}

// Reading and storing by storage kind.
double animation_get_Double(TNXAnimationRef a, TNAtom atom, double fallback)
{
    return TN::attribute_double(animation_property_list(a), atom, fallback);
}
float animation_get_Float(TNXAnimationRef a, TNAtom atom, float fallback)
{
    return TN::attribute_float(animation_property_list(a), atom, fallback);
}
bool animation_get_Bool(TNXAnimationRef a, TNAtom atom, bool fallback)
{
    return TN::attribute_bool(animation_property_list(a), atom, fallback);
}
// Takes no fallback, unlike the scalar readers, and adds no reference of its own: a caller that
// wants the object to outlast a later set should retain it.
OBTypeRef animation_get_object(TNXAnimationRef a, TNAtom atom)
{
    return TN::attribute_object(animation_property_list(a), atom);
}

// The value travels by address, and the type tag says how to read it, so tag and C type must
// agree: a double tag on a float's address would read eight bytes where four exist. The address is
// that of a parameter and dies with the call.
void animation_set_Double(TNXAnimationRef a, TNAtom atom, double value)
{
    animation_property_store(a, atom, kTNAttributeDouble, &value);
}
void animation_set_Float(TNXAnimationRef a, TNAtom atom, float value)
{
    animation_property_store(a, atom, kTNAttributeFloat, &value);
}
void animation_set_Bool(TNXAnimationRef a, TNAtom atom, bool value)
{
    animation_property_store(a, atom, kTNAttributeBool, &value);
}
// Passes the address of the reference, not the reference itself, in the same way as the numbers.
// Only the tag separates this from animation_set_Retained.
void animation_set_Copied(TNXAnimationRef a, TNAtom atom, OBTypeRef value)
{
    animation_property_store(a, atom, kTNAttributeCopiedObject, &value);
}
void animation_set_Retained(TNXAnimationRef a, TNAtom atom, OBTypeRef value)
{
    animation_property_store(a, atom, kTNAttributeObject, &value);
}

// OBTypeRef is a const pointer while some reference types are not, so const is dropped before the
// cast. Nothing checks the object's real type; T has to match what the row's setter accepted.
template <class T>
T animation_object_as(OBTypeRef value)
{
    return static_cast<T>(const_cast<void *>(value));
}

} // namespace

// One macro per storage kind, all with the same three parameters so that TNX_ANIMATION_DEFINE can
// call whichever the row names. Scalars ignore Type, objects ignore fallback. Each relies on the
// enclosing getter naming its parameter animation.
#define TNX_ANIMATION_GET_Double(Type, atom, fallback) animation_get_Double(animation, atom, fallback)
#define TNX_ANIMATION_GET_Float(Type, atom, fallback) animation_get_Float(animation, atom, fallback)
#define TNX_ANIMATION_GET_Bool(Type, atom, fallback) animation_get_Bool(animation, atom, fallback)
#define TNX_ANIMATION_GET_Copied(Type, atom, fallback) animation_object_as<Type>(animation_get_object(animation, atom))
#define TNX_ANIMATION_GET_Retained(Type, atom, fallback) animation_object_as<Type>(animation_get_object(animation, atom))

// The static atom is looked up on the first call and reused afterwards; C++ makes that
// initialization safe between threads. Getter and setter each keep their own copy from the same
// text, so they reach the same attribute. The text must be a built-in atom name, since this lookup
// does not go on to intern new ones as TNInternAtom does.
#define TNX_ANIMATION_DEFINE(Name, text, Kind, Type, fallback)                   \
    Type TNXAnimationGet##Name(TNXAnimationRef animation)                          \
    {                                                                              \
        static const TNAtom atom = TN::static_atom_lookup(text);                   \
        return TNX_ANIMATION_GET_##Kind(Type, atom, fallback);                     \
    }                                                                              \
    void TNXAnimationSet##Name(TNXAnimationRef animation, Type value)              \
    {                                                                              \
        static const TNAtom atom = TN::static_atom_lookup(text);                   \
        animation_set_##Kind(animation, atom, value);                              \
    }

// Expands outside the unnamed namespace so that the accessors have external linkage; the 29 rows
// give 58 functions.
TNX_ANIMATION_PROPERTIES(TNX_ANIMATION_DEFINE)
