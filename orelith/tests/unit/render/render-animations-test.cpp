/*
 * Evaluates the animation classes on layers built by hand. Small builders make key paths, vectors,
 * timings and animations; layer_with puts animations on a layer, and evaluate runs the apply
 * passes at one time and reads a value back from the presentation layer they create. Other tests
 * call prepare, next_time, apply or the geometry helpers directly. Objects are reference counted:
 * what goes into a setter is released by the test afterwards, while an array made with false takes
 * over the references it is given, so an object still needed later gets an extra ref first.
 */
#include "render/model/layer-atoms.h"
#include "render/animation/basic.h"
#include "render/animation/group.h"
#include "render/animation/keyframe.h"
#include "render/animation/match-move.h"
#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/model/function.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/path.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "render-test-support.h"

#include <Dravia/DRPath.h>
#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace TN;
using namespace TN::Render;

namespace {

// The builders put these flags on an animation by default. The disabled cases pass 0 instead and
// expect the animation to be skipped.
constexpr uint16_t kOn = Animation::kAnimationEnabled | Animation::kAnimationCommitted |
                         Animation::kAnimationCommittedFlag20;
constexpr float kPi = 3.14159265f;

// Builders hand the path to set_key_path and do not free it afterwards, whereas evaluate frees the
// one it makes for reading.
KeyPath key(std::initializer_list<uint32_t> components)
{
    return KeyPath::make(components.begin(), uint32_t(components.size()));
}

// The caller owns the returned vector and must unref it once a setter has taken its own reference.
Vector *floats(std::initializer_list<float> values)
{
    return Vector::new_vector(uint32_t(values.size()), values.begin());
}

Timing *make_timing(double begin, float duration, float repeat = 0, uint16_t flags = 0)
{
    auto *timing = new Timing;
    timing->set_begin_time(begin);
    timing->set_duration(duration);
    timing->set_repeat(repeat);
    Object::set_flags(timing, flags);
    return timing;
}

// Returns the pointer it was given, typed as it came, so that a builder call can be wrapped in
// place and passed straight on to layer_with.
template <class A>
A *timed(A *animation, double begin, float duration, float repeat = 0, uint16_t timing_flags = 0,
         uint16_t flags = kOn)
{
    Timing *timing = make_timing(begin, duration, repeat, timing_flags);
    animation->set_timing(timing);
    Object::unref(timing);
    Object::set_flags(animation, flags);
    return animation;
}

// An empty list means the value is not set at all, which differs from setting 0: the setter is not
// called and the animation sees no from, to or by.
void set_vector(std::function<void(Object *)> setter, std::initializer_list<float> values)
{
    if (values.size() == 0)
        return;
    Vector *vector = floats(values);
    setter(vector);
    Object::unref(vector);
}

BasicAnimation *basic(std::initializer_list<uint32_t> path, std::initializer_list<float> from,
                      std::initializer_list<float> to, std::initializer_list<float> by = {})
{
    auto *animation = new BasicAnimation;
    animation->set_key_path(key(path));
    set_vector([&](Object *v) { animation->set_from_value(v); }, from);
    set_vector([&](Object *v) { animation->set_to_value(v); }, to);
    set_vector([&](Object *v) { animation->set_by_value(v); }, by);
    return animation;
}

KeyframeAnimation *keyframes(std::initializer_list<uint32_t> path, std::vector<std::vector<float>> values,
                             uint8_t mode = KeyframeAnimation::kCalculationLinear)
{
    auto *animation = new KeyframeAnimation;
    animation->set_key_path(key(path));
    // The vectors are not released here, because the array takes their references over. An empty
    // list of values gives an array of count 0, which one of the cases relies on.
    std::vector<Object *> objects;
    for (const std::vector<float> &v : values)
        objects.push_back(Vector::new_vector(uint32_t(v.size()), v.data()));
    Array *array = Array::new_array(uint32_t(objects.size()), objects.data(), false);
    animation->set_values(array);
    Object::unref(array);
    animation->set_calculation_mode(mode);
    return animation;
}

// A committed layer with the animations (their references taken over) in array order.
Layer *layer_with(std::vector<Object *> animations)
{
    auto *layer = new Layer;
    Array *array = Array::new_array(uint32_t(animations.size()), animations.data(), false);
    layer->set_animations(array);
    Object::unref(array);
    return layer;
}

// Runs the first two passes at time; the floats read from the presentation layer (empty without one).
std::vector<float> evaluate(Layer *layer, double time, std::initializer_list<uint32_t> path,
                            uint8_t *flags = nullptr)
{
    AnimationApplyState state;
    state.time = time;
    state.model_layer = layer;
    apply_animations(state);
    // The second pass is run just when the first one has reported deferred animations; it goes on
    // with the same state, so it sees what the first pass wrote.
    if (state.flags & AnimationApplyState::kDeferredPresent)
        apply_deferred_animations(state);
    if (flags)
        *flags = state.flags;
    std::vector<float> out;
    // A presentation layer exists just when some animation got as far as applying. The empty
    // result otherwise is what lets a case tell "nothing ran" from "ran and left the value alone".
    if (state.presentation_layer) {
        // Sixteen floats have room for a whole 4x4 transform. The resize further down trims the
        // result to the count that get_values returns, such as 1 for zPosition and 3 for position.
        out.resize(16);
        float *buffer = out.data();
        KeyPath k = key(path);
        out.resize(state.presentation_layer->get_values(k, 16, out.data(), &buffer));
        KeyPath::free(k);
        Object::unref(state.presentation_layer);
    }
    return out;
}

// The layer comes from a function, so it is built when its case runs and released right after it.
struct EvaluationCase {
    const char *name;
    std::function<Layer *()> build;
    double time;
    std::initializer_list<uint32_t> path;
    std::vector<float> expected;   // empty: no presentation layer was made
};

// An expected {0} and an expected {} mean different things. Keyframes without values still make
// the presentation layer and leave zPosition at 0; a disabled, unstarted or zero-length animation
// makes no presentation layer.
TEST(RenderAnimations, EvaluatesOnHandBuiltLayers)
{
    const EvaluationCase cases[] = {
        {"from and to, half way", [] { return layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 2)}); }, 1,
         {kAtomZPosition}, {5}},
        {"to only starts from an earlier write",
         [] {
             // Animations apply in array order. The first holds zPosition at 4, the second finds
             // that 4 as its start and is half way to 8, which gives 6.
             return layer_with({timed(basic({kAtomZPosition}, {4}, {4}), 0, 1),
                                timed(basic({kAtomZPosition}, {}, {8}), 0, 1)});
         },
         0.5, {kAtomZPosition}, {6}},
        {"to only without earlier writes starts from the model",
         [] {
             // With nothing written before it, the start is the model's own 2, and half way to 8
             // is 5.
             Layer *layer = layer_with({timed(basic({kAtomZPosition}, {}, {8}), 0, 1)});
             layer->set_z_position(2);
             return layer;
         },
         0.5, {kAtomZPosition}, {5}},
        {"from and by", [] { return layer_with({timed(basic({kAtomZPosition}, {1}, {}, {4}), 0, 1)}); }, 0.5,
         {kAtomZPosition}, {3}},
        {"to and by", [] { return layer_with({timed(basic({kAtomZPosition}, {}, {10}, {4}), 0, 1)}); }, 0.5,
         {kAtomZPosition}, {8}},
        {"by only adds to the current value",
         [] {
             // By alone runs from the current value to that value plus by: 1 to 5, so 3 half way.
             // Together with from it ends at from plus by, and together with to it starts at to
             // minus by: 10 - 4 = 6, so 8 half way.
             Layer *layer = layer_with({timed(basic({kAtomZPosition}, {}, {}, {4}), 0, 1)});
             layer->set_z_position(1);
             return layer;
         },
         0.5, {kAtomZPosition}, {3}},
        {"cumulative, third iteration adds twice to",
         [] {
             // Time 2.5 is half way through iteration 2, so the value is 0.5 plus two finished
             // iterations of 1 each.
             return layer_with({timed(basic({kAtomZPosition}, {0}, {1}), 0, 1, 3, 0,
                                      kOn | Animation::kAnimationCumulative)});
         },
         2.5, {kAtomZPosition}, {2.5f}},
        {"cumulative autoreversing adds twice from",
         [] {
             // A cycle there and back lasts 2, so time 4.5 is iteration 2 at progress 0.5, worth
             // 15. Each finished cycle came to rest at from, so 2 x 10 is added and the result is
             // 35.
             return layer_with({timed(basic({kAtomZPosition}, {10}, {20}), 0, 1, 3, Timing::kTimingAutoreverses,
                                      kOn | Animation::kAnimationCumulative)});
         },
         4.5, {kAtomZPosition}, {35}},
        {"rounding 0 to 10 at 0.26",
         [] {
             // The plain result would be 2.6; the flag rounds it to the nearest whole number.
             return layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 1, 0, 0,
                                      kOn | Animation::kAnimationClassFlag80)});
         },
         0.26, {kAtomZPosition}, {3}},
        {"additive adds to the model",
         [] {
             // The animated 5 is added to the model's 100 instead of replacing it.
             Layer *layer = layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 1, 0, 0,
                                              kOn | Animation::kAnimationAdditive)});
             layer->set_z_position(100);
             return layer;
         },
         0.5, {kAtomZPosition}, {105}},
        {"three keyframe values at 0.75",
         [] { return layer_with({timed(keyframes({kAtomZPosition}, {{0}, {10}, {30}}), 0, 1)}); }, 0.75,
         {kAtomZPosition}, {20}},
        {"discrete holds the value of its segment",
         [] {
             // Discrete mode gives each of the three values a segment of its own, one second here,
             // so 1.9 still shows the second value. Linear mode has one segment fewer than values:
             // for 0, 10, 30 the progress 0.75 is half way along the second segment, which gives
             // 20.
             return layer_with({timed(
                 keyframes({kAtomZPosition}, {{1}, {2}, {3}}, KeyframeAnimation::kCalculationDiscrete), 0, 3)});
         },
         1.9, {kAtomZPosition}, {2}},
        {"at or after the last key time the last value",
         [] {
             // There are fewer key times than values. Progress 0.75 is past the last key time, and
             // the result is the last value, 3, rather than the 2 that stands at the same index as
             // that key time.
             KeyframeAnimation *animation = keyframes({kAtomZPosition}, {{1}, {2}, {3}});
             Vector *times = floats({0, 0.5f});
             animation->set_key_times(times);
             Object::unref(times);
             return layer_with({timed(animation, 0, 1)});
         },
         0.75, {kAtomZPosition}, {3}},
        {"one key time holds the last value",
         [] {
             // A single key time forms no segment to interpolate in, so the last value holds from
             // the beginning.
             KeyframeAnimation *animation = keyframes({kAtomZPosition}, {{1}, {2}});
             Vector *times = floats({0});
             animation->set_key_times(times);
             Object::unref(times);
             return layer_with({timed(animation, 0, 1)});
         },
         0.25, {kAtomZPosition}, {2}},
        {"keyframes without values write nothing",
         [] { return layer_with({timed(keyframes({kAtomZPosition}, {}), 0, 1)}); }, 0.5, {kAtomZPosition}, {0}},
        {"disabled is skipped",
         [] { return layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 1, 0, 0, 0)}); }, 0.5,
         {kAtomZPosition}, {}},
        {"disabled inside a group is skipped, empty slots too",
         [] {
             // Just the first child may count: the null slot has to be stepped over, and the
             // disabled child would write 50 over the 5 if it ran.
             auto *group = timed(new GroupAnimation, 0, 2);
             Object *children[3] = {timed(basic({kAtomZPosition}, {0}, {10}), 0, 1),
                                    nullptr,
                                    timed(basic({kAtomZPosition}, {0}, {100}), 0, 1, 0, 0, 0)};
             Array *array = Array::new_array(3, children, false);
             group->set_animations(array);
             Object::unref(array);
             return layer_with({group});
         },
         0.5, {kAtomZPosition}, {5}},
        {"group children run on the group's time",
         [] {
             // The child's begin time is measured on the group's clock: at group time 2 it has run
             // for 1 of its 2 seconds, half way to 10.
             auto *group = timed(new GroupAnimation, 0, 4);
             Object *children[1] = {timed(basic({kAtomZPosition}, {0}, {10}), 1, 2)};
             Array *array = Array::new_array(1, children, false);
             group->set_animations(array);
             Object::unref(array);
             return layer_with({group});
         },
         2, {kAtomZPosition}, {5}},
        {"not yet begun: no presentation copy",
         [] { return layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 5, 1)}); }, 1, {kAtomZPosition}, {}},
        {"duration 0 is never active",
         [] { return layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 0, 0, Timing::kTimingFillForwards)}); },
         0, {kAtomZPosition}, {}},
        {"a two-float value keeps zPosition",
         [] {
             // The vector has just x and y, so those two are replaced and the third float read
             // back is the model's zPosition.
             Layer *layer = layer_with({timed(basic({kAtomPosition}, {0, 0}, {10, 20}), 0, 1)});
             layer->set_z_position(7);
             return layer;
         },
         0.5, {kAtomPosition}, {5, 10, 7}},
        {"transform interpolated by decomposition",
         [] {
             // The two ends are an identity and a translation by 10, and the path reads the x
             // translation out of the mixed matrix, so half way is 5.
             TNTransform3D a = TNTransform3DIdentity, b;
             TNTransform3DMakeTranslation_(&b, 10, 0, 0);
             auto *animation = new BasicAnimation;
             animation->set_key_path(key({kAtomTransform}));
             Vector *from = Vector::new_vector(16, &a.m11), *to = Vector::new_vector(16, &b.m11);
             animation->set_from_value(from);
             animation->set_to_value(to);
             Object::unref(from);
             Object::unref(to);
             return layer_with({timed(animation, 0, 1)});
         },
         0.5, {kAtomTransform, kAtomTranslation, kAtomX}, {5}},
        {"value function rotateZ",
         [] {
             // The animation interpolates a single float, and the value function turns it into a
             // rotation matrix for the transform. Half of the angle is read back through the
             // rotation path.
             BasicAnimation *animation = basic({kAtomTransform}, {0}, {kPi});
             NamedFunction *function = NamedFunction::shared(kFunctionRotateZ);
             animation->set_value_function(function);
             Object::unref(function);
             return layer_with({timed(animation, 0, 1)});
         },
         0.5, {kAtomTransform, kAtomRotation, kAtomZ}, {kPi / 2}},
    };
    for (const EvaluationCase &c : cases) {
        Layer *layer = c.build();
        std::vector<float> actual = evaluate(layer, c.time, c.path);
        // The sizes are compared first and with ASSERT, since the loop below indexes expected by
        // the length of actual.
        ASSERT_EQ(actual.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], c.expected[i], 1e-4) << c.name << " value " << i;
        Object::unref(layer);
    }
}

TEST(RenderAnimations, CommittedLayerIsNeverWritten)
{
    Layer *layer = layer_with({timed(basic({kAtomOpacity}, {0}, {1}), 0, 1)});
    // The passes write into a presentation copy: 0.5 is read there, while the model layer keeps
    // its opacity of 1.
    EXPECT_EQ(evaluate(layer, 0.5, {kAtomOpacity}), std::vector<float>{0.5f});
    EXPECT_EQ(layer->opacity(), 1);
    Object::unref(layer);
}

TEST(RenderAnimations, DiscreteAsksForFramesAtSegmentEnds)
{
    KeyframeAnimation *animation =
        timed(keyframes({kAtomZPosition}, {{1}, {2}, {3}}, KeyframeAnimation::kCalculationDiscrete), 0, 3);
    // Each segment lasts one second and the value stands still within it, so the next frame is
    // needed at the end of the running segment: from 1.2 that is 2.
    const struct {
        double time, next;
    } cases[] = {{0.5, 1}, {1.2, 2}, {2.5, 3}};
    for (const auto &c : cases) {
        // HUGE_VAL stands for no frame wanted, and next_time changes it just when the animation
        // has something to ask for.
        double next = HUGE_VAL;
        animation->next_time(c.time, next);
        EXPECT_NEAR(next, c.next, 1e-5) << c.time;
    }
    double next = HUGE_VAL;
    animation->next_time(5, next);   // finished: nothing asked
    EXPECT_TRUE(std::isinf(next));
    // A linear animation changes all the time, so it asks for the present moment again. With a
    // frame interval the request moves on by that much: 0.5 + 0.25 = 0.75.
    KeyframeAnimation *linear = timed(keyframes({kAtomZPosition}, {{1}, {2}}), 0, 3);
    next = HUGE_VAL;
    linear->next_time(0.5, next);   // every frame
    EXPECT_EQ(next, 0.5);
    linear->set_frame_interval(0.25f);
    next = HUGE_VAL;
    linear->next_time(0.5, next);
    EXPECT_EQ(next, 0.75);
    Object::unref(animation);
    Object::unref(linear);
}

// An animation without key times has a null vector, which comes back as an empty list.
std::vector<float> key_times_of(const KeyframeAnimation *animation)
{
    const Vector *times = animation->key_times();
    return times ? std::vector<float>(times->values(), times->values() + times->count()) : std::vector<float>{};
}

TEST(RenderAnimations, PacedKeyTimes)
{
    // The lengths of the values are 1, 1 and 2, together 4. A leading 0 followed by the running
    // sums 1, 2 and 4 over 4 gives the expected times.
    KeyframeAnimation *animation = keyframes({kAtomZPosition}, {{1}, {0, 1}, {0, 0, 2}});
    animation->compute_paced_key_times();
    EXPECT_EQ(key_times_of(animation), (std::vector<float>{0, 0.25f, 0.5f, 1}));
    Object::unref(animation);

    KeyframeAnimation *zero = keyframes({kAtomZPosition}, {{0}, {0, 0}});
    Vector *times = floats({0, 1});
    zero->set_key_times(times);
    Object::unref(times);
    zero->compute_paced_key_times();   // lengths all 0: the key times stay
    EXPECT_EQ(key_times_of(zero), (std::vector<float>{0, 1}));
    Object::unref(zero);

    // For a path the lengths of its lines count: 10 and 30 make 40 in all, so the corner falls at
    // 10 / 40 = 0.25.
    DRMutablePathRef p = DRPathCreateMutable();
    DRPathMoveToPoint(p, nullptr, 0, 0);
    DRPathAddLineToPoint(p, nullptr, 10, 0);
    DRPathAddLineToPoint(p, nullptr, 10, 30);
    Path *path = Path::new_with_dr_path(p);
    DRPathRelease(p);
    auto *along = new KeyframeAnimation;
    along->set_path(path);
    Object::unref(path);
    along->compute_paced_key_times();
    EXPECT_EQ(key_times_of(along), (std::vector<float>{0, 0.25f, 1}));
    Object::unref(along);
}

TEST(RenderAnimations, PathMotionTurnsAlongThePath)
{
    DRMutablePathRef p = DRPathCreateMutable();
    DRPathMoveToPoint(p, nullptr, 0, 0);
    DRPathAddLineToPoint(p, nullptr, 10, 0);
    DRPathAddLineToPoint(p, nullptr, 10, 10);
    Path *path = Path::new_with_dr_path(p);
    DRPathRelease(p);
    // At 0.75 the motion is half way up the second line, at (10, 5), heading along +y, which is a
    // quarter turn. The first flag turns the layer to that heading. The second adds half a turn,
    // and the sum is brought back into the range around 0 by taking off a full turn, leaving minus
    // a quarter.
    const struct {
        uint16_t flags;
        float angle;
    } cases[] = {{0, 0}, {Animation::kAnimationClassFlag80, kPi / 2},
                 {Animation::kAnimationClassFlag100, kPi / 2 + kPi - 2 * kPi}};
    // The path is shared by all three animations, each holding a reference of its own, so the
    // test's reference is released after the loop.
    for (const auto &c : cases) {
        auto *animation = new KeyframeAnimation;
        animation->set_key_path(key({kAtomPosition}));
        animation->set_path(path);
        Layer *layer = layer_with({timed(animation, 0, 1, 0, 0, kOn | c.flags)});
        EXPECT_EQ(evaluate(layer, 0.75, {kAtomPosition}), (std::vector<float>{10, 5, 0})) << c.flags;
        std::vector<float> angle = evaluate(layer, 0.75, {kAtomTransform, kAtomRotation, kAtomZ});
        ASSERT_EQ(angle.size(), 1u);
        EXPECT_NEAR(angle[0], c.angle, 1e-4) << c.flags;
        Object::unref(layer);
    }
    Object::unref(path);
}

TEST(RenderAnimations, BasicPrepareReadsTheFromValueAtItsBeginTime)
{
    // An earlier animation moves zPosition from 0 to 10 over 0..1; the new one begins at 0.5.
    Layer *layer = layer_with({timed(basic({kAtomZPosition}, {0}, {10}), 0, 1)});
    // From, to and by are all unset, so prepare has to read the start from the layer at the new
    // animation's begin time. The earlier animation is at 5 by then, and that becomes the from
    // value, not the model's 0.
    BasicAnimation *animation = timed(basic({kAtomZPosition}, {}, {}), 0.5, 1);
    EXPECT_TRUE(animation->prepare(layer));
    ASSERT_NE(animation->from_value(), nullptr);
    const Vector *from = static_cast<const Vector *>(animation->from_value());
    ASSERT_EQ(from->count(), 1u);
    EXPECT_NEAR((*from)[0], 5, 1e-5);
    // Without a layer there is nothing to read a start value from, so prepare fails.
    BasicAnimation *empty = timed(basic({kAtomZPosition}, {}, {}), 0, 1);
    EXPECT_FALSE(empty->prepare(nullptr));
    Object::unref(empty);
    // A layer alone is not enough either: with no key path, prepare cannot know which value to
    // read.
    auto *no_path = timed(new BasicAnimation, 0, 1);
    EXPECT_FALSE(no_path->prepare(layer));
    Object::unref(no_path);
    Object::unref(animation);
    Object::unref(layer);
}

TEST(RenderAnimations, TransitionsPrepareAndPass)
{
    // Transform layers cannot take a transition: prepare refuses and must not keep a snapshot.
    Layer *transform_layer = new Layer;
    Object::set_flags(transform_layer, Layer::kLayerTransformLayer);
    TransitionAnimation *refused = timed(new TransitionAnimation, 0, 1);
    EXPECT_FALSE(refused->prepare(transform_layer));
    EXPECT_EQ(refused->snapshot(), nullptr);

    Layer *layer = new Layer;
    TransitionAnimation *transition = timed(new TransitionAnimation, 0, 1, 0, 0,
                                            kOn | Animation::kAnimationClassFlag80 | Animation::kAnimationClassFlag100);
    transition->set_transition_type(TNInternAtomWithCString("fade"));
    // A successful prepare holds the layer itself as snapshot and draws two sequence numbers. The
    // first is not 0, and the second is higher, so the two states stay in order.
    EXPECT_TRUE(transition->prepare(layer));
    EXPECT_EQ(transition->snapshot(), layer);
    EXPECT_NE(transition->first_sequence_number(), 0u);
    EXPECT_GT(transition->second_sequence_number(), transition->first_sequence_number());
    EXPECT_EQ(transition->effective_type(), TNInternAtomWithCString("fade"));

    // The type names a filter but none has been set, so there is no effective type and the result
    // is 0.
    TransitionAnimation *filtered = new TransitionAnimation;
    filtered->set_transition_type(TNInternAtomWithCString("filter"));
    EXPECT_EQ(filtered->effective_type(), 0u);
    Object::unref(filtered);

    // The first pass only notes the transition; the transition pass skips transform layers.
    Object::ref(transition);
    // The array takes over the reference added just above, which leaves the test's own reference
    // for the checks that follow.
    Layer *model = layer_with({transition});
    uint8_t flags = 0;
    EXPECT_TRUE(evaluate(model, 0.5, {kAtomOpacity}, &flags).empty());
    // The comparison is exact: the transition must be reported and no other flag may be set, such
    // as the one for deferred animations.
    EXPECT_EQ(flags, AnimationApplyState::kTransitionsPresent);
    Object::ref(transition);
    Layer *model_transform = layer_with({transition});
    Object::set_flags(model_transform, Layer::kLayerTransformLayer);
    // The state is filled in by hand to call the transition pass directly, because evaluate does
    // not run that pass.
    AnimationApplyState state;
    state.time = 0.5;
    state.model_layer = model_transform;
    EXPECT_EQ(apply_transitions(state), nullptr);
    EXPECT_EQ(state.presentation_layer, nullptr);

    transition->release_snapshot();
    EXPECT_EQ(transition->snapshot(), nullptr);
    for (Object *o : {static_cast<Object *>(refused), static_cast<Object *>(transition),
                      static_cast<Object *>(transform_layer), static_cast<Object *>(layer),
                      static_cast<Object *>(model), static_cast<Object *>(model_transform)})
        Object::unref(o);
}

TEST(RenderAnimations, SquareToQuadMapsTheCorners)
{
    const DRPoint quads[][4] = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{5, 5}, {25, 10}, {20, 30}, {0, 25}},       // a parallelogram: affine
        {{0, 0}, {40, 5}, {30, 20}, {-5, 35}},       // a general quadrilateral: projective
    };
    // The corners of the unit square are listed in the same order as the quad's points, since
    // square_to_quad maps them index by index.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &quad : quads) {
        TNTransform3D m;
        ASSERT_TRUE(MatchMoveAnimation::square_to_quad(quad, &m));
        for (int i = 0; i < 4; ++i) {
            const float u = corners[i][0], v = corners[i][1];
            // Points are row vectors, so the translation sits in m41 and m42 and the perspective
            // terms in m14 and m24. The results below must be divided by w, which differs from
            // corner to corner in the projective case.
            const float w = u * m.m14 + v * m.m24 + m.m44;
            EXPECT_NEAR((u * m.m11 + v * m.m21 + m.m41) / w, quad[i].x, 1e-3);
            EXPECT_NEAR((u * m.m12 + v * m.m22 + m.m42) / w, quad[i].y, 1e-3);
        }
    }
    // Four points on one line or in one place enclose no area, so no mapping exists and the
    // function has to report failure.
    TNTransform3D m;
    const DRPoint on_a_line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_FALSE(MatchMoveAnimation::square_to_quad(on_a_line, &m));
    const DRPoint one_point[4] = {{4, 4}, {4, 4}, {4, 4}, {4, 4}};
    EXPECT_FALSE(MatchMoveAnimation::square_to_quad(one_point, &m));
}

// Two nodes under one root, the source moved by (100, 50).
struct MatchMoveScene {
    Context *context = Context::new_context(nullptr);
    LayerNode *root = LayerNode::new_node();
    LayerNode *source = LayerNode::new_node();
    LayerNode *target = LayerNode::new_node();
    MatchMoveScene()
    {
        // The offset makes the source's space differ from the root's, so a match that forgot to
        // convert the points would be off by (100, 50).
        source->translation[0] = 100;
        source->translation[1] = 50;
        // Each child is handed over with an added reference, which leaves the scene its own to
        // release in the destructor.
        root->append_child(LayerNode::ref(source));
        root->append_child(LayerNode::ref(target));
    }
    ~MatchMoveScene()
    {
        LayerNode::unref(source);
        LayerNode::unref(target);
        LayerNode::unref(root);
        Context::destroy(context);
    }
};

TEST(RenderAnimations, MatchMoveFollowsTheSource)
{
    // One point (1, 2) lands at (101, 52). For two points the position is their midpoint, (0, 10)
    // moved to (100, 60); the line between them points along +y, a quarter turn, and its length of
    // 20 over the layer's width of 10 gives scale 2. For four points the middle of the quad is
    // (105, 55). In the x-only case y stays at the layer's 7.
    const struct {
        const char *name;
        std::vector<float> points;
        uint16_t flags;
        float width;
        std::vector<float> position;
        float rotation, scale;
    } cases[] = {
        {"one point", {1, 2}, 0x80 | 0x100, 10, {101, 52, 0}, 0, 1},
        {"x only", {1, 2}, 0x80, 10, {101, 7, 0}, 0, 1},
        {"two points, turned and scaled", {0, 0, 0, 20}, 0x80 | 0x100 | 0x200 | 0x400, 10, {100, 60, 0}, kPi / 2, 2},
        {"four points: the anchor's place, bounds onto the quad", {0, 0, 10, 0, 10, 10, 0, 10}, 0x80 | 0x100, 10,
         {105, 55, 0}, 0, 1},
        {"width 0 gets no scale", {0, 0, 0, 20}, 0x80 | 0x100 | 0x200, 0, {100, 60, 0}, 0, 1},
    };
    for (const auto &c : cases) {
        MatchMoveScene scene;
        // The source's handle has to be registered under id 2 with its node before the animation
        // is added, because add_animation looks the source up by that id.
        Handle *source_handle = scene.context->handle_for_id(2, true);
        source_handle->set_layer_node(LayerNode::ref(scene.source));
        Handle *handle = scene.context->handle_for_id(1, true);
        Layer *layer = new Layer;
        layer->set_position(DRPoint{5, 7});
        layer->set_bounds(DRRect{{0, 0}, {c.width, 10}});
        auto *animation = new MatchMoveAnimation;
        animation->set_source_layer_id(2);
        animation->set_key_path(key({kAtomPosition}));
        Vector *points = Vector::new_vector(uint32_t(c.points.size()), c.points.data());
        animation->set_source_points(points);
        Object::unref(points);
        Object::set_flags(animation, kOn | c.flags);
        EXPECT_FALSE(animation->is_timed());
        handle->add_animation(animation);
        EXPECT_EQ(animation->source_handle(), source_handle) << c.name;
        // A match on the position is applied in the first pass; other key paths are marked
        // deferred, as the prepare test below shows.
        EXPECT_FALSE(animation->has_flags(Animation::kAnimationDeferred)) << c.name;

        // The match is not timed, so the state gets no time and apply is called directly. The
        // target node gives it the space into which the source's points are converted.
        AnimationApplyState state;
        state.model_layer = layer;
        state.layer_node = scene.target;
        animation->apply(state, 0, 0);
        ASSERT_NE(state.presentation_layer, nullptr) << c.name;
        float out[16];
        float *buffer = out;
        // Position, rotation and scale are read through separate paths even where a flag is
        // missing, so each case also proves that the parts it did not ask for kept their defaults.
        KeyPath position = key({kAtomPosition});
        ASSERT_EQ(state.presentation_layer->get_values(position, 16, out, &buffer), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.position[i], 1e-4) << c.name;
        KeyPath rotation = key({kAtomTransform, kAtomRotation, kAtomZ});
        state.presentation_layer->get_values(rotation, 16, out, &buffer);
        EXPECT_NEAR(out[0], c.rotation, 1e-4) << c.name;
        KeyPath scale = key({kAtomTransform, kAtomScale, kAtomX});
        state.presentation_layer->get_values(scale, 16, out, &buffer);
        EXPECT_NEAR(out[0], c.scale, 1e-4) << c.name;
        KeyPath::free(rotation);
        KeyPath::free(scale);
        Object::unref(state.presentation_layer);

        // Removal from the handle must also drop the link to the source. The test still holds a
        // reference, so the animation can be asked afterwards.
        handle->remove_all_animations();
        EXPECT_EQ(animation->source_handle(), nullptr) << c.name;
        Object::unref(animation);
        Object::unref(layer);
    }
}

TEST(RenderAnimations, MatchMovePrepareNeedsSourceAndMarksOtherPathsDeferred)
{
    // Prepare needs all of its inputs: a source id, source points and a key path. The first call
    // has none of them, the second lacks just the key path, and the third succeeds even with no
    // layer given.
    auto *animation = new MatchMoveAnimation;
    EXPECT_FALSE(animation->prepare(nullptr));
    animation->set_source_layer_id(3);
    Vector *points = floats({1, 2});
    animation->set_source_points(points);
    Object::unref(points);
    EXPECT_FALSE(animation->prepare(nullptr));
    animation->set_key_path(key({kAtomAnchorPoint}));
    EXPECT_TRUE(animation->prepare(nullptr));
    EXPECT_TRUE(animation->has_flags(Animation::kAnimationDeferred));
    Object::unref(animation);
}

TEST(RenderAnimations, ShowsItsFields)
{
    BasicAnimation *animation = timed(basic({kAtomOpacity}, {0}, {1}), 0, 2);
    // The capture has to be in place before show is called, because show prints to the standard
    // error stream. Unset fields are expected as an empty pair of brackets, as for the function
    // and the by value.
    RenderTest::StderrCapture capture;
    animation->show(0, 0);
    const std::string text = capture.text();
    for (const char *part : {"(basic-animation", "(timing", "(timingFunction ()", "(keyPath opacity)",
                             "(function ()", "(from ", "(to ", "(by ()"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    Object::unref(animation);
}

} // namespace
