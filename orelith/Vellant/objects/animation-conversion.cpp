// An animation of the object interface turned into the render animation of its class: its flags,
// a timing built as a layer's, and the properties its class reads, converted into render values.

#include "objects/animation-object.h"
#include "render/model/atom-names.h"
#include "objects/filter-object.h"
#include "objects/layer-conversion.h"
#include "objects/timing-function-object.h"
#include "objects/value-function-object.h"
#include "render/animation/basic.h"
#include "render/animation/group.h"
#include "render/animation/keyframe.h"
#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/model/function.h"
#include "render/model/path.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-stack.h"

#include <Dravia/DRPath.h>
#include <Orelith/TNAtom.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXFilter.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBString.h>

#include <cstring>

namespace TN {

namespace {

// Object flags every committed animation carries.
constexpr uint16_t kConvertedAnimationFlags = 0x10 | 0x20;
// Bits for keyframe animations, set by conversion_keyframe from the rotationMode attribute. A mode
// equal to neither constant sets neither bit.
constexpr uint16_t kRotateAuto = 0x80, kRotateAutoReverse = 0x100;
// Control points (0, 0) and (1, 1) make the cubic curve a straight line, so progress equals time.
// Its size is also the number of bytes copied per segment in conversion_timing_functions.
constexpr float kLinearCurve[4] = {0, 0, 1, 1};

// This thread's mark on the groups it converts: the address of a thread-local is unique among the
// threads that live, and a thread never ends inside a conversion.
thread_local char conversion_thread = 0;
// Counts the work of conversion_is_converting on this thread: one step per call and one per list
// entry looked at. It is never reset here.
thread_local uint64_t conversion_check_steps = 0;

// The groups being converted on this thread that another thread had marked first (a host using a
// group from two threads at once), innermost first. Empty as long as each group is used from one
// thread at a time.
struct GroupInConversion {
    const TNXAnimation *group;
    // The entry that was innermost before this one. Entries live inside ConversionMark objects, so
    // the list needs no allocation and must be unwound in reverse order.
    const GroupInConversion *outer;
};
thread_local const GroupInConversion *groups_marked_elsewhere = nullptr;

// True when the group is being converted on this thread: a group met again inside itself is an
// empty slot, not an endless recursion.
bool conversion_is_converting(const TNXAnimation *group)
{
    ++conversion_check_steps;
    // Relaxed order is enough: only this thread ever writes this address, so reading it back means
    // this thread set the mark, and no other data is published through it.
    if (__atomic_load_n(&group->converting_thread, __ATOMIC_RELAXED) == &conversion_thread)
        return true;
    // The mark can name one thread only. A group that another thread marked first is found through
    // this thread's own list instead.
    for (const GroupInConversion *g = groups_marked_elsewhere; g; g = g->outer) {
        ++conversion_check_steps;
        if (g->group == group)
            return true;
    }
    return false;
}

// Marks a group as being converted on this thread for the lifetime of the conversion.
class ConversionMark {
public:
    // The frame records the current head of the list even when it ends up unused; it is linked in
    // only in the listed case.
    explicit ConversionMark(const TNXAnimation *group) : _group(group), _frame{group, groups_marked_elsewhere}
    {
        const void *holder = nullptr;
        // Claims the group if nobody holds it. On failure the exchange writes the present mark
        // into `holder`, which then tells an enclosing conversion of this thread from another
        // thread's. The strong form is used, so a failure always means that a mark was there.
        if (__atomic_compare_exchange_n(&group->converting_thread, &holder, &conversion_thread, false,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            _kind = kMarked;
        else if (holder == &conversion_thread)
            _kind = kMarkedOuter;   // an enclosing conversion of this thread holds the mark
        else {
            // The other thread's mark is left alone, since overwriting it would blind that thread
            // to its own recursion.
            _kind = kListed;
            groups_marked_elsewhere = &_frame;
        }
    }

    // Undoes exactly what the constructor did. With kMarkedOuter nothing is cleared, because the
    // enclosing conversion still relies on the mark.
    ~ConversionMark()
    {
        if (_kind == kMarked)
            __atomic_store_n(&_group->converting_thread, nullptr, __ATOMIC_RELAXED);
        else if (_kind == kListed)
            groups_marked_elsewhere = _frame.outer;
    }

    // A copy would clear the mark a second time, or leave the list pointing into the frame of
    // another object.
    ConversionMark(const ConversionMark &) = delete;
    ConversionMark &operator=(const ConversionMark &) = delete;

private:
    enum Kind { kMarked, kMarkedOuter, kListed };
    const TNXAnimation *_group;
    GroupInConversion _frame;
    Kind _kind = kMarkedOuter;
};

// The null test comes first, so callers can pass an absent object and get false.
bool conversion_is(OBTypeRef value, OBTypeID type)
{
    return value && OBGetTypeID(value) == type;
}

// Reads the attribute as an object pointer only when its type lies between the two bounds, which
// makes the order of the TNAttributeType enumerators matter. Other types, such as a double, give
// null, so the handlers for objects see them as absent.
OBTypeRef conversion_object(const void *value, TNAttributeType type)
{
    return type >= kTNAttributePlainPointer && type <= kTNAttributeCopiedObject ? *static_cast<const OBTypeRef *>(value)
                                                                                : nullptr;
}

// Only a double is read as a number, narrowed to float; an attribute stored as any other type
// counts as 0.
float conversion_float(const void *value, TNAttributeType type)
{
    return type == kTNAttributeDouble ? float(*static_cast<const double *>(value)) : 0.0f;
}

// Takes over the creation reference of a converted object once the setter retained it.
template <class Target, class Value>
void conversion_store(Target *target, void (Target::*setter)(Value *), void *object)
{
    (target->*setter)(static_cast<Value *>(object));
    // A null object still went to the setter above, so a value that cannot be converted is stored
    // as null; there is just no reference to drop.
    if (object)
        Render::Object::unref(static_cast<Render::Object *>(object));
}

// Copies the four control-point floats of one curve. Anything but a timing function gives null,
// which conversion_entry then stores.
Render::Vector *conversion_timing_function(OBTypeRef value)
{
    if (!conversion_is(value, TNXTimingFunctionGetTypeID()))
        return nullptr;
    return Render::Vector::new_vector(4, static_cast<const TNXTimingFunction *>(value)->points);
}

// Four floats per element; an element that is not a timing function is the linear curve, so that
// the later segments keep their curves.
Render::Vector *conversion_timing_functions(OBTypeRef value)
{
    if (!conversion_is(value, OBArrayGetTypeID()))
        return nullptr;
    const auto array = static_cast<OBArrayRef>(value);
    const OBIndex count = OBArrayGetCount(array);
    // Made without source values and filled in below, before anyone else holds the vector; that is
    // why the const of values() can be cast away. Three functions need 12 floats, and the curve of
    // element 2 starts at float 8.
    Render::Vector *curves = Render::Vector::new_vector(uint32_t(count) * 4, nullptr);
    if (!curves)
        return nullptr;
    auto *points = const_cast<float *>(curves->values());
    for (OBIndex i = 0; i < count; ++i) {
        OBTypeRef element = OBArrayGetValueAtIndex(array, i);
        const float *curve = conversion_is(element, TNXTimingFunctionGetTypeID())
                                 ? static_cast<const TNXTimingFunction *>(element)->points
                                 : kLinearCurve;
        std::memcpy(&points[size_t(i) * 4], curve, sizeof kLinearCurve);
    }
    return curves;
}

// Converts a group's children into an array of the same length. An element that is not an
// animation, is already being converted on this thread, or fails to convert leaves a null slot, so
// the other children keep their positions. A group G inside itself gives one null slot, while the
// same child listed twice is converted twice, because its mark is gone after the first time.
Render::Array *conversion_group_animations(OBTypeRef value)
{
    if (!conversion_is(value, OBArrayGetTypeID()))
        return nullptr;
    const auto array = static_cast<OBArrayRef>(value);
    const OBIndex count = OBArrayGetCount(array);
    // Null for want of memory, which the conversion learns from the refusal.
    const size_t slot_bytes = size_t(count) * sizeof(Render::Object *);
    // The memory must be zeroed: skipped elements never write their slot, and the clean-up below
    // tests each one for null.
    auto **slots = static_cast<Render::Object **>(x_calloc(slot_bytes));
    if (!slots)
        return nullptr;
    for (OBIndex i = 0; i < count; ++i) {
        OBTypeRef element = OBArrayGetValueAtIndex(array, i);
        if (!conversion_is(element, TNXAnimationGetTypeID()))
            continue;
        const auto *child = static_cast<const TNXAnimation *>(element);
        // Groups nest as deep as a host makes them: one level per call, on a stack with room left.
        if (!conversion_is_converting(child) &&
            !x_stack_call([&] { slots[size_t(i)] = animation_copy_render_animation(child); }))
            x_stack_report_refused("conversion of animation groups");
    }
    // The array takes over the children's references.
    Render::Array *animations = Render::Array::new_array(uint32_t(count), slots, false);
    // Without an array nobody took over the children's references, so they are dropped one by one
    // here.
    if (!animations)
        for (OBIndex i = 0; i < count; ++i)
            if (slots[i])
                Render::Object::unref(slots[i]);
    // Only the temporary buffer goes, on both paths; x_free is told the same size that was
    // allocated.
    x_free(slots, slot_bytes);
    return animations;
}

// What conversion_entry gets through the untyped context pointer of TNAttributeListApply. The
// class number tells which cast of `animation` is valid, so the two must belong together.
struct ConversionTarget {
    Render::Animation *animation;
    uint32_t animation_class;
};

// The part shared by basic and keyframe animations, run before the handler of the class itself. An
// atom it does not know is passed over in silence.
void conversion_property(Render::PropertyAnimation *p, TNAtom atom, OBTypeRef object)
{
    // Function-local statics: the names are looked up on the first call and compared as plain
    // atoms from then on. The other handlers do the same.
    static const TNAtom key_path = static_atom_lookup("keyPath");
    static const TNAtom value_function = static_atom_lookup("valueFunction");
    if (atom == key_path) {
        // A key path that is not a string becomes an empty KeyPath rather than being skipped.
        p->set_key_path(conversion_is(object, OBStringGetTypeID())
                            ? Render::KeyPath::from_string(static_cast<OBStringRef>(object))
                            : Render::KeyPath());
    } else if (atom == value_function && conversion_is(object, TNXValueFunctionGetTypeID())) {
        // The render function belongs to the value-function object and no reference was created
        // here, so it goes to the setter directly; conversion_store would drop a reference this
        // code does not own.
        p->set_value_function(
            static_cast<Render::Function *>(static_cast<const TNXValueFunction *>(object)->render_function));
    }
}

void conversion_basic(Render::BasicAnimation *b, TNAtom atom, OBTypeRef object, const void *value, TNAttributeType type)
{
    static const TNAtom from = static_atom_lookup("fromValue"), to = static_atom_lookup("toValue");
    static const TNAtom by = static_atom_lookup("byValue");
    static const TNAtom start = static_atom_lookup("startAngle"), end = static_atom_lookup("endAngle");
    // An absent object is stored as null instead of being handed to TNXCopyRenderValue. The two
    // angles below are plain doubles, for which `object` is null, so they are read from `value`.
    if (atom == from)
        conversion_store(b, &Render::BasicAnimation::set_from_value, object ? TNXCopyRenderValue(object) : nullptr);
    else if (atom == to)
        conversion_store(b, &Render::BasicAnimation::set_to_value, object ? TNXCopyRenderValue(object) : nullptr);
    else if (atom == by)
        conversion_store(b, &Render::BasicAnimation::set_by_value, object ? TNXCopyRenderValue(object) : nullptr);
    else if (atom == start)
        b->set_start_angle(conversion_float(value, type));
    else if (atom == end)
        b->set_end_angle(conversion_float(value, type));
}

void conversion_keyframe(Render::KeyframeAnimation *k, TNAtom atom, OBTypeRef object)
{
    static const TNAtom values = static_atom_lookup("values"), key_times = static_atom_lookup("keyTimes");
    static const TNAtom path = static_atom_lookup("path"), timing_functions = static_atom_lookup("timingFunctions");
    static const TNAtom calculation = static_atom_lookup("calculationMode");
    static const TNAtom rotation = static_atom_lookup("rotationMode");
    // Computed once for values and keyTimes, which are left unset when the attribute is not an
    // array. timingFunctions does its own check and stores null in that case.
    const bool is_array = conversion_is(object, OBArrayGetTypeID());
    if (atom == values && is_array) {
        conversion_store(k, &Render::KeyframeAnimation::set_values,
                         TNXCopyRenderArray(static_cast<OBArrayRef>(object), 0, TNXCopyRenderValue));
    } else if (atom == key_times && is_array) {
        conversion_store(k, &Render::KeyframeAnimation::set_key_times,
                         TNXCopyRenderNumberVector(static_cast<OBArrayRef>(object)));
    } else if (atom == path && conversion_is(object, DRPathGetTypeID())) {
        conversion_store(k, &Render::KeyframeAnimation::set_path,
                         Render::Path::new_with_dr_path(static_cast<DRPathRef>(const_cast<void *>(object))));
    } else if (atom == timing_functions) {
        conversion_store(k, &Render::KeyframeAnimation::set_timing_functions, conversion_timing_functions(object));
    } else if (atom == calculation) {
        const bool discrete = object && OBEqual(object, kTNXAnimationDiscrete);
        const bool paced = object && OBEqual(object, kTNXAnimationPaced);
        // Linear is the fallback for a null object and for every mode other than discrete and
        // paced.
        k->set_calculation_mode(discrete ? Render::KeyframeAnimation::kCalculationDiscrete
                                : paced  ? Render::KeyframeAnimation::kCalculationPaced
                                         : Render::KeyframeAnimation::kCalculationLinear);
    } else if (atom == rotation && object) {
        if (OBEqual(object, kTNXAnimationRotateAuto))
            Render::Object::set_flags(k, kRotateAuto);
        else if (OBEqual(object, kTNXAnimationRotateAutoReverse))
            Render::Object::set_flags(k, kRotateAutoReverse);
    }
}

void conversion_transition(Render::TransitionAnimation *t, TNAtom atom, OBTypeRef object, const void *value,
                           TNAttributeType type)
{
    static const TNAtom kind = static_atom_lookup("type"), subtype = static_atom_lookup("subtype");
    static const TNAtom start = static_atom_lookup("startProgress"), end = static_atom_lookup("endProgress");
    static const TNAtom filter = static_atom_lookup("filter");
    const bool is_string = conversion_is(object, OBStringGetTypeID());
    // Both names become interned atoms; a value that is not a string sets atom 0.
    if (atom == kind)
        t->set_transition_type(is_string ? TNInternAtom(static_cast<OBStringRef>(object), true) : 0);
    else if (atom == subtype)
        t->set_subtype(is_string ? TNInternAtom(static_cast<OBStringRef>(object), true) : 0);
    else if (atom == start)
        t->set_start_progress(conversion_float(value, type));
    else if (atom == end)
        t->set_end_progress(conversion_float(value, type));
    else if (atom == filter && conversion_is(object, TNXFilterGetTypeID()))
        conversion_store(t, &Render::TransitionAnimation::set_filter,
                         filter_copy_render_filter(static_cast<const TNXFilter *>(object)));
}

// Called by TNAttributeListApply for the attributes of the source, one at a time. The frame
// interval and timing function are handled for all classes and return early; the rest goes to the
// handlers of the animation's class, which ignore atoms they do not know.
void conversion_entry(TNAtom atom, const void *value, TNAttributeType type, void *context)
{
    static const TNAtom frame_interval = static_atom_lookup("frameInterval");
    static const TNAtom timing_function = static_atom_lookup("timingFunction");
    static const TNAtom animations = static_atom_lookup("animations");
    auto *target = static_cast<ConversionTarget *>(context);
    Render::Animation *animation = target->animation;
    // Null for attributes that are not objects, so the raw value and its type travel along to the
    // handlers that read numbers.
    const OBTypeRef object = conversion_object(value, type);
    if (atom == frame_interval) {
        animation->set_frame_interval(conversion_float(value, type));
        return;
    }
    if (atom == timing_function) {
        conversion_store(animation, &Render::Animation::set_timing_function, conversion_timing_function(object));
        return;
    }
    // The casts below hold because conversion_new_animation chose the object's class from this
    // same number.
    switch (target->animation_class) {
    case Render::kTypeBasicAnimation:
        conversion_property(static_cast<Render::PropertyAnimation *>(animation), atom, object);
        conversion_basic(static_cast<Render::BasicAnimation *>(animation), atom, object, value, type);
        break;
    case Render::kTypeKeyframeAnimation:
        conversion_property(static_cast<Render::PropertyAnimation *>(animation), atom, object);
        conversion_keyframe(static_cast<Render::KeyframeAnimation *>(animation), atom, object);
        break;
    case Render::kTypeTransitionAnimation:
        conversion_transition(static_cast<Render::TransitionAnimation *>(animation), atom, object, value, type);
        break;
    case Render::kTypeGroupAnimation:
        // This is where the recursion starts: conversion_group_animations calls
        // animation_copy_render_animation for the children, which leads back to this callback.
        if (atom == animations)
            conversion_store(static_cast<Render::GroupAnimation *>(animation), &Render::GroupAnimation::set_animations,
                             conversion_group_animations(object));
        break;
    default: break;
    }
}

// Its cases must match the switch in conversion_entry: a class added here but not there would be
// created with none of its own attributes set.
Render::Animation *conversion_new_animation(uint32_t animation_class)
{
    switch (animation_class) {
    case Render::kTypeBasicAnimation: return new Render::BasicAnimation;
    case Render::kTypeKeyframeAnimation: return new Render::KeyframeAnimation;
    case Render::kTypeGroupAnimation: return new Render::GroupAnimation;
    case Render::kTypeTransitionAnimation: return new Render::TransitionAnimation;
    default: return nullptr;
    }
}

} // namespace

// Returns one reference for the caller, or null for a null source, an unknown class or a
// conversion that ran out of memory. It creates the render object, sets flags and timing, walks
// the attributes, and last derives what depends on several of them.
Render::Object *animation_copy_render_animation(const TNXAnimation *source)
{
    if (!source)
        return nullptr;
    // Stands before the first allocation so that a refusal anywhere in the conversion, nested
    // groups included, is known when whole_or_null decides at the end.
    const X::Refusals refusals;
    Render::Animation *animation = conversion_new_animation(source->animation_class);
    if (!animation)
        return nullptr;
    // Only the low 16 bits of the source's flags reach the render object.
    if (source->flags)
        Render::Object::set_flags(animation, uint16_t(source->flags));
    Render::Object::set_flags(animation, kConvertedAnimationFlags);
    Render::Timing *timing = new_timing_from_attributes(source->attributes);
    animation->set_timing(timing);
    // The animation has been given the timing, so the creation reference is dropped here.
    Render::Object::unref(timing);

    {
        // The mark covers just the attribute walk, the one step that can meet this animation
        // again. The block ends its life before the steps below, and every class takes it, not
        // groups alone.
        const ConversionMark mark(source);
        ConversionTarget target = {animation, source->animation_class};
        TNAttributeListApply(source->attributes, conversion_entry, &target);
    }

    if (source->animation_class == Render::kTypeKeyframeAnimation) {
        auto *keyframes = static_cast<Render::KeyframeAnimation *>(animation);
        // This has to wait for the end of the walk: attributes arrive in the list's order, so the
        // calculation mode may come before or after the others.
        if (keyframes->calculation_mode() == Render::KeyframeAnimation::kCalculationPaced)
            keyframes->compute_paced_key_times();
    }
    // The refusals seen since the start are passed along, so that a render animation lacking some
    // part for want of memory is not returned as if it were complete.
    return Render::whole_or_null(animation, refusals);
}

// Answers for the calling thread only, since the counter is thread-local. The difference between
// two readings gives the cost of the conversions in between.
uint64_t animation_conversion_check_steps()
{
    return conversion_check_steps;
}

} // namespace TN

void *TNXAnimationCopyRenderAnimation(TNXAnimationRef animation)
{
    // The outermost call enters with room on the stack here; nested groups make their own check
    // per level through x_stack_call. A null animation gives null.
    return x_stack_enter_with_room([&] { return TN::animation_copy_render_animation(animation); });
}
