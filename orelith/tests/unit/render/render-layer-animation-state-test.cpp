/*
 * Checks what Layer::animation_state reports: flags that sum up the layer's animations, and the
 * next time at which something changes. The table puts one animation at a time through its phases,
 * and the second test adds timing on the layer itself to check that times come back in the
 * parent's scale. StepAnimation asks for frames at a fixed step, so the expected times can be
 * worked out by hand.
 */
#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TN::Render;

namespace {

constexpr uint16_t kEnabled = 0x1, kCommitted = 0x10, kCommittedFlag20 = 0x20;

// An animation of the given timing that asks for a frame every tenth of a second.
class StepAnimation : public Animation, public X::Allocator {
public:
    StepAnimation(double begin, float duration, uint16_t timing_flags, uint16_t flags)
    {
        auto *timing = new Timing;
        timing->set_begin_time(begin);
        timing->set_duration(duration);
        Object::set_flags(timing, timing_flags);
        set_timing(timing);
        // The animation keeps the timing alive from here on, so the local reference is dropped.
        Object::unref(timing);
        Object::set_flags(this, flags);
    }
    uint32_t type() const override { return kTypeBasicAnimation; }
    // Taking the minimum keeps an earlier time that is already in next. At time 1 the step gives
    // 1.1, as the running cases expect.
    void next_time(double time, double &next) override { next = std::min(next, time + 0.1); }
};

struct StateCase {
    const char *name;
    double begin;
    float duration;
    uint16_t timing_flags;
    uint16_t flags;
    double local_time;
    double local_rate;
    uint32_t expected_flags;
    double expected_next;
};

TEST(RenderLayerAnimationState, SumsUpTheAnimations)
{
    // With all three bits a running animation reports the committed and flag 20 states in place of
    // kStateRunning; with kEnabled alone it reports kStateRunning.
    const uint16_t all = kEnabled | kCommitted | kCommittedFlag20;
    const StateCase cases[] = {
        {"begins in 2 s", 2, 1, 0, all, 0, 1, Layer::kStateNextTime, 2},
        {"begins in 2 s, filling backwards", 2, 1, Timing::kTimingFillBackwards, all, 0, 1,
         Layer::kStateNextTime | Layer::kStateFilling, 2},
        {"finished, filling forwards", 0, 1, Timing::kTimingFillForwards, all, 5, 1, Layer::kStateFilling, HUGE_VAL},
        {"finished", 0, 1, 0, all, 5, 1, 0, HUGE_VAL},
        {"running", 0, 10, 0, all, 1, 1,
         Layer::kStateRunningCommitted | Layer::kStateRunningFlag20, 1.1},
        {"running, not committed", 0, 10, 0, kEnabled, 1, 1, Layer::kStateRunning, 1.1},
        {"running, rate 0", 0, 10, 0, all, 1, 0, Layer::kStateRunningCommitted | Layer::kStateRunningFlag20,
         HUGE_VAL},
        {"disabled", 2, 1, 0, kCommitted, 0, 1, 0, HUGE_VAL},
    };
    for (const StateCase &c : cases) {
        Layer *layer = new Layer;
        Object *animation = new StepAnimation(c.begin, c.duration, c.timing_flags, c.flags);
        Object *slots[2] = {nullptr, animation};   // an empty slot is skipped
        Array *list = Array::new_array(2, slots, false);
        layer->set_animations(list);
        Object::unref(list);
        // Starting from 0 shows that the call sets the result itself: a minimum taken with this
        // value could never give the expected 2 or infinity.
        double next = 0;
        uint32_t flags = layer->animation_state(c.local_time, 1, c.local_time, c.local_rate, &next);
        EXPECT_EQ(flags, c.expected_flags) << c.name;
        // The difference of two infinities is NaN, so an infinite result cannot go through the
        // comparison with a tolerance.
        if (std::isinf(c.expected_next))
            EXPECT_TRUE(std::isinf(next)) << c.name;
        else
            EXPECT_NEAR(next, c.expected_next, 1e-9) << c.name;
        Object::unref(layer);
    }
}

TEST(RenderLayerAnimationState, OwnTimingAndMappingToParentTime)
{
    Layer *layer = new Layer;
    auto *timing = new Timing;
    // The layer begins at parent time 1, so local time is parent time less 1, and the animation's
    // local begin of 2 falls at parent 3.
    timing->set_begin_time(1);
    layer->set_timing(timing);
    Object *animation = new StepAnimation(2, 1, 0, kEnabled);
    Array *list = Array::new_array(1, &animation, false);
    layer->set_animations(list);
    Object::unref(list);

    double next = 0;
    EXPECT_EQ(layer->animation_state(0.5, 1, 0, 1, &next), Layer::kStateNextTime);
    EXPECT_DOUBLE_EQ(next, 1) << "the layer's own begin time comes first";
    EXPECT_EQ(layer->animation_state(1.5, 1, 0.5, 1, &next), Layer::kStateNextTime);
    EXPECT_DOUBLE_EQ(next, 3) << "local 2 is parent 3";

    // The layer shares this timing object, so the changes reach it directly. Iterations of 1 s
    // from time 1 have their first boundary at 2, the next one after 1.5.
    timing->set_duration(1);
    timing->set_repeat(3);
    layer->set_animations(nullptr);
    EXPECT_EQ(layer->animation_state(1.5, 1, 0.5, 1, &next), Layer::kStateNextTime);
    EXPECT_NEAR(next, 2 - 2e-6, 1e-9) << "the iteration boundary, less the state's own 1e-6";
    // At a parent rate of 0 the boundary is never reached, so no flag is set and the next time is
    // infinite.
    EXPECT_EQ(layer->animation_state(1.5, 0, 0.5, 1, &next), 0u);
    EXPECT_TRUE(std::isinf(next));
    Object::unref(timing);
    Object::unref(layer);
}

} // namespace
