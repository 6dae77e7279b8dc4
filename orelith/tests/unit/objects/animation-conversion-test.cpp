/*
 * Builds animations and filters through their public setters, converts them to render objects and
 * checks what arrives there: flags, timing, values, curves and child slots. The small helpers
 * create the strings, numbers and arrays that the cases feed in, and each case then reads the
 * result through its accessors. Ownership is manual throughout: created objects are released with
 * OBRelease and converted ones with Render::Object::unref. The later cases turn to structure and
 * concurrency: groups that contain themselves, very deep nesting, and several threads that convert
 * one group or look up one named function.
 */
#include "objects/animation-object.h"
#include "render/model/atom-names.h"
#include "objects/filter-object.h"
#include "render/animation/basic.h"
#include "render/animation/group.h"
#include "render/animation/keyframe.h"
#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

#include <Orelith/TNAtom.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXFilter.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace TN;

namespace {

// The caller owns the string and must OBRelease it.
OBStringRef text(const char *s)
{
    return OBStringCreateWithCString(nullptr, s, kOBStringEncodingDefault8Bit);
}

// The value is read through its address, so the kind constant has to match the C++ type of the
// parameter, here double. The caller releases the result.
OBNumberRef number(double value)
{
    return OBNumberCreate(nullptr, kOBNumberDoubleType, &value);
}

// The array keeps its own references to the elements through the callbacks, so a caller may
// release an element as soon as the array exists. The elements may be of mixed kinds, which the
// cases use to slip in a wrong one.
OBArrayRef array_of(std::vector<OBTypeRef> values)
{
    return OBArrayCreate(nullptr, values.data(), OBIndex(values.size()), &kOBTypeArrayCallBacks);
}

// The downcast is unchecked: T must be the render class that belongs to the animation's kind. The
// result carries a reference that the caller gives back with unref.
template <class T>
T *convert(TNXAnimationRef animation)
{
    return static_cast<T *>(animation_copy_render_animation(animation));
}

// Covers which parameters survive conversion and when a converted filter is reused. Two parameters
// are set but one arrives, because only the number has a render form here.
TEST(AnimationConversion, FilterParametersAndSharing)
{
    OBStringRef type = text("gaussianBlur"), radius = text("inputRadius"), label = text("inputLabel");
    TNXFilterRef filter = TNXFilterCreate(type);
    OBNumberRef four = number(4);
    TNXFilterSetValue(filter, radius, four);
    TNXFilterSetValue(filter, label, type);   // a string: dropped
    auto *render = static_cast<Render::Filter *>(filter_copy_render_filter(filter));
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(render->count(), 1u);
    EXPECT_EQ(render->key(0), TNInternAtom(radius, false));
    // A plain number arrives as a vector of one element, so 4 becomes {4.0f}.
    ASSERT_EQ(render->value(0)->type(), Render::kTypeVector);
    const auto *vector = static_cast<const Render::Vector *>(render->value(0));
    ASSERT_EQ(vector->count(), 1u);
    EXPECT_EQ((*vector)[0], 4.0f);
    EXPECT_TRUE(render->has_flags(Render::Filter::kFilterEnabled));

    // Unchanged: the same render filter; changed: a new one.
    auto *again = static_cast<Render::Filter *>(filter_copy_render_filter(filter));
    EXPECT_EQ(again, render);
    TNXFilterSetEnabled(filter, false);
    auto *changed = static_cast<Render::Filter *>(filter_copy_render_filter(filter));
    // The first result is still referenced here, so its address cannot have been reused: different
    // pointers do mean different objects.
    EXPECT_NE(changed, render);
    EXPECT_FALSE(changed->has_flags(Render::Filter::kFilterEnabled));
    // Each copy call handed out a reference of its own. The first two pointers are equal, yet that
    // one object has to be released twice.
    for (Render::Object *o : {static_cast<Render::Object *>(render), static_cast<Render::Object *>(again),
                              static_cast<Render::Object *>(changed)})
        Render::Object::unref(o);
    OBRelease(four);
    OBRelease(filter);
    OBRelease(label);
    OBRelease(radius);
    OBRelease(type);
}

TEST(AnimationConversion, BasicFlagsTimingAndValues)
{
    TNXAnimationRef a = TNXAnimationCreate(kTNXBasicAnimation);
    OBStringRef path = text("position.x");
    TNXAnimationSetKeyPath(a, path);
    OBNumberRef one = number(1);
    TNXAnimationSetToValue(a, one);
    TNXAnimationSetDuration(a, 2);
    TNXAnimationSetBeginTime(a, 3);
    TNXAnimationSetAdditive(a, true);
    TNXAnimationSetRoundsToInteger(a, true);
    TNXAnimationSetTimingFunction(a, TNXTimingFunctionGetFunctionWithName(kTNXTimingFunctionEaseIn));
    // The cast only gets the number past the compiler; the kind has to be found out at run time,
    // and the null value function expected below shows that it was.
    TNXAnimationSetValueFunction(a, reinterpret_cast<TNXValueFunctionRef>(one));   // the wrong kind: ignored
    auto *render = convert<Render::BasicAnimation>(a);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->type(), Render::kTypeBasicAnimation);
    // Compared as a whole, not bit by bit, so a flag set needlessly fails as surely as a missing
    // one.
    EXPECT_EQ(render->flags(), 0x1 | 0x2 | 0x8 | 0x10 | 0x20 | 0x80);
    ASSERT_NE(render->timing(), nullptr);
    EXPECT_EQ(render->timing()->duration(), 2.0f);
    EXPECT_EQ(render->timing()->begin_time(), 3.0);
    // The path is split at the dot: "position.x" gives the two parts "position" and "x".
    EXPECT_EQ(render->key_path().count(), 2u);
    ASSERT_NE(render->timing_function(), nullptr);
    // Ease-in has the control points (0.42, 0) and (1, 1), stored as four floats in that order, so
    // index 0 is the first x.
    EXPECT_EQ(render->timing_function()->values()[0], 0.42f);
    EXPECT_EQ(render->value_function(), nullptr);
    ASSERT_NE(render->to_value(), nullptr);
    // An end value that was never set stays null and is not filled in from the other.
    EXPECT_EQ(render->from_value(), nullptr);
    Render::Object::unref(render);
    OBRelease(one);
    OBRelease(path);
    OBRelease(a);
}

TEST(AnimationConversion, KeyframeModesAndPacedKeyTimes)
{
    TNXAnimationRef a = TNXAnimationCreate(kTNXKeyframeAnimation);
    OBNumberRef one = number(1), two = number(2);
    OBArrayRef values = array_of({one, one, two});
    TNXAnimationSetValues(a, values);
    OBNumberRef t0 = number(0), t1 = number(0.9);
    OBArrayRef times = array_of({t0, t1, one});
    // The array still holds both numbers, so they remain valid for the conversion below.
    OBRelease(t0);
    OBRelease(t1);
    TNXAnimationSetKeyTimes(a, times);
    TNXAnimationSetCalculationMode(a, kTNXAnimationPaced);
    TNXAnimationSetRotationMode(a, kTNXAnimationRotateAutoReverse);
    // The second element is a number, not a curve. It must keep its place as a linear curve, since
    // dropping it would shift later curves onto the wrong segments.
    OBArrayRef curves = array_of({TNXTimingFunctionGetFunctionWithName(kTNXTimingFunctionEaseOut), one});
    TNXAnimationSetTimingFunctions(a, curves);
    auto *render = convert<Render::KeyframeAnimation>(a);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->calculation_mode(), Render::KeyframeAnimation::kCalculationPaced);
    EXPECT_TRUE(render->has_flags(0x100));
    ASSERT_NE(render->key_times(), nullptr);
    const std::vector<float> expected = {0, 0.25f, 0.5f, 1};
    ASSERT_EQ(render->key_times()->count(), 4u);   // computed although "keyTimes" was set
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(render->key_times()->values()[i], expected[i]);
    ASSERT_NE(render->timing_functions(), nullptr);
    ASSERT_EQ(render->timing_functions()->count(), 8u);
    EXPECT_EQ(render->timing_functions()->values()[2], 0.58f);
    const float linear[4] = {0, 0, 1, 1};   // the element that is not a timing function
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(render->timing_functions()->values()[4 + i], linear[i]);
    Render::Object::unref(render);

    const struct {
        OBStringRef mode;
        uint8_t expected;
    } modes[] = {{kTNXAnimationDiscrete, 1}, {kTNXAnimationLinear, 0}, {nullptr, 0}};
    // The same animation is converted again after each change, so a result remembered from an
    // earlier mode would show up here. A null mode counts as linear.
    for (const auto &m : modes) {
        TNXAnimationSetCalculationMode(a, m.mode);
        auto *k = convert<Render::KeyframeAnimation>(a);
        EXPECT_EQ(k->calculation_mode(), m.expected);
        Render::Object::unref(k);
    }
    OBRelease(curves);
    OBRelease(times);
    OBRelease(values);
    OBRelease(one);
    OBRelease(two);
    OBRelease(a);
}

TEST(AnimationConversion, TransitionTypeSubtypeAndFilter)
{
    TNXAnimationRef a = TNXAnimationCreate(kTNXTransition);
    TNXAnimationSetType(a, kTNXTransitionPush);
    TNXAnimationSetSubtype(a, kTNXTransitionFromTop);
    TNXAnimationSetEndProgress(a, 0.5f);
    OBStringRef type = text("gaussianBlur");
    TNXFilterRef filter = TNXFilterCreate(type);
    TNXAnimationSetFilter(a, filter);
    auto *render = convert<Render::TransitionAnimation>(a);
    ASSERT_NE(render, nullptr);
    // Names arrive as interned atoms, so the expected side interns the same string and compares
    // the atoms.
    EXPECT_EQ(render->transition_type(), TNInternAtom(kTNXTransitionPush, false));
    EXPECT_EQ(render->subtype(), TNInternAtom(kTNXTransitionFromTop, false));
    EXPECT_EQ(render->end_progress(), 0.5f);
    ASSERT_NE(render->filter(), nullptr);
    EXPECT_EQ(render->filter()->filter_type(), TNInternAtom(type, false));
    Render::Object::unref(render);
    OBRelease(filter);
    OBRelease(type);
    OBRelease(a);
}

TEST(AnimationConversion, GroupsKeepEmptySlotsAndNeverRecurse)
{
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    TNXAnimationRef child = TNXAnimationCreate(kTNXBasicAnimation);
    TNXAnimationRef inner = TNXAnimationCreate(kTNXAnimationGroup);
    OBStringRef stranger = text("not an animation");
    OBArrayRef inner_children = array_of({group});   // the outer group again, deeper down
    TNXAnimationSetAnimations(inner, inner_children);
    // One slot for each case: a usable child, an object of the wrong kind, the group itself, and a
    // group that leads back to it.
    OBArrayRef children = array_of({child, stranger, group, inner});
    TNXAnimationSetAnimations(group, children);
    auto *render = convert<Render::GroupAnimation>(group);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(render->animations(), nullptr);
    // Unusable children leave a null slot instead of closing the gap, so an index means the same
    // child before and after conversion.
    ASSERT_EQ(render->animations()->count(), 4u);
    EXPECT_NE(render->animations()->get(0), nullptr);
    EXPECT_EQ(render->animations()->get(1), nullptr);
    EXPECT_EQ(render->animations()->get(2), nullptr);
    // Only the link that closes the cycle is cut: the inner group is converted, and its single
    // slot, which named the outer group, is null.
    Render::Object *nested = render->animations()->get(3);
    ASSERT_NE(nested, nullptr);
    const Render::Array *deeper = static_cast<Render::GroupAnimation *>(nested)->animations();
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->get(0), nullptr);
    Render::Object::unref(render);
    OBRelease(children);
    OBRelease(inner_children);
    // The arrays held one another: break the cycle before releasing.
    TNXAnimationSetAnimations(group, nullptr);
    OBRelease(stranger);
    OBRelease(inner);
    OBRelease(child);
    OBRelease(group);
}

// Whether a group is already being converted is told in one step, whatever the depth: walking the
// groups under conversion made nested groups cost the square of their depth (100,000 levels, five
// billion steps).
TEST(AnimationConversion, NestedGroupsTakeOneCheckStepPerLevel)
{
    constexpr int kDepth = 100000;
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    for (int i = 0; i < kDepth; ++i) {
        TNXAnimationRef outer = TNXAnimationCreate(kTNXAnimationGroup);
        OBArrayRef animations = array_of({group});
        // Ownership moves outwards: the new group holds the array and the array holds the old
        // group, so both local references can go and only the outermost group is kept.
        TNXAnimationSetAnimations(outer, animations);
        OBRelease(animations);
        OBRelease(group);
        group = outer;
    }
    // The counter runs on across conversions, so only the difference belongs to this one.
    const uint64_t before = animation_conversion_check_steps();
    auto *render = convert<Render::GroupAnimation>(group);
    const uint64_t steps = animation_conversion_check_steps() - before;
    ASSERT_NE(render, nullptr);
    // There are 100,001 groups, the empty innermost one included, and so 100,000 links from parent
    // to child: one step for each link.
    EXPECT_EQ(steps, uint64_t(kDepth));
    // Counts the outermost group first, then one more for each single child followed. The walk
    // ends at the innermost group, which has no child.
    int levels = 1;
    for (const Render::GroupAnimation *g = render; g->animations() && g->animations()->count() == 1; ++levels)
        g = static_cast<const Render::GroupAnimation *>(g->animations()->get(0));
    EXPECT_EQ(levels, kDepth + 1) << "every level is converted";
    Render::Object::unref(render);
    OBRelease(group);
}

// A group used by several threads at once (outside the objects' contract, but only read) is still
// told apart from a cycle on each thread exactly.
TEST(AnimationConversion, GroupsConvertedOnSeveralThreadsAtOnceStillFindTheirCycles)
{
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    TNXAnimationRef inner = TNXAnimationCreate(kTNXAnimationGroup);
    OBArrayRef inner_children = array_of({group});
    TNXAnimationSetAnimations(inner, inner_children);
    OBArrayRef children = array_of({inner, group});
    TNXAnimationSetAnimations(group, children);
    constexpr int kThreads = 4, kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The threads share the group without a lock, so nothing may change it until they are joined.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto *render = convert<Render::GroupAnimation>(group);
                const Render::Array *slots = render ? render->animations() : nullptr;
                const auto *nested = slots ? static_cast<const Render::GroupAnimation *>(slots->get(0)) : nullptr;
                // If one thread's conversion under way were taken for a cycle by another, slot 0
                // would be null. Only the two links back to the outer group may be null: slot 1
                // and the inner group's single slot.
                const bool right = nested && !slots->get(1) && nested->animations() &&
                                   nested->animations()->count() == 1 && !nested->animations()->get(0);
                wrong += right ? 0 : 1;
                if (render)
                    Render::Object::unref(render);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    OBRelease(children);
    OBRelease(inner_children);
    // The group holds itself and the inner group through its array; without this the releases
    // below would free neither.
    TNXAnimationSetAnimations(group, nullptr);
    OBRelease(inner);
    OBRelease(group);
}

TEST(AnimationConversion, RacingThreadsGetOneSharedFunction)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    TNXValueFunctionRef values[kThreads] = {};
    TNXTimingFunctionRef curves[kThreads] = {};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes only its own slots, which are read after the join.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            values[i] = TNXValueFunctionGetFunctionWithName(kTNXValueFunctionTranslateZ);
            curves[i] = TNXTimingFunctionGetFunctionWithName(kTNXTimingFunctionEaseInEaseOut);
        });
    // Lets no thread look anything up until all eight are running, so that the first lookups are
    // likely to collide.
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_NE(values[i], nullptr);
        // Equal pointers are required, not just equal contents: a racing thread must not end up
        // with a second instance.
        EXPECT_EQ(values[i], values[0]);
        EXPECT_EQ(curves[i], curves[0]);
    }
}

} // namespace
