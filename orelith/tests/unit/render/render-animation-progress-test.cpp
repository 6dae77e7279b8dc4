/*
 * Checks how Animation::progress turns a time into a fraction of one iteration. Each table case
 * hangs a Timing on a minimal animation, adds an ease curve where asked, and calls progress, which
 * takes the time by reference and replaces it with the result. An animation without a timing must
 * be inactive.
 */
#include "render/animation/animation.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TN::Render;

namespace {

class TimedAnimation : public Animation, public X::Allocator {
public:
    uint32_t type() const override { return kTypeBasicAnimation; }
};

// An inactive case leaves both outputs alone, so its progress repeats its time and its iteration
// stays at the preset -7.
struct ProgressCase {
    const char *name;
    double begin;
    float duration;
    float repeat;
    uint16_t timing_flags;
    bool eased;
    double time;
    bool active;
    double progress;
    int32_t iteration;
};

TEST(RenderAnimationProgress, MapsTimeToProgress)
{
    // Autoreversing doubles the cycle: with duration 1, time 1.25 is on the way back at 2 - 1.25 =
    // 0.75 and still in iteration 0, while 2.25 is 0.25 into iteration 1.
    const ProgressCase cases[] = {
        {"first iteration", 0, 2, 0, 0, false, 0.5, true, 0.25, 0},
        {"second iteration", 0, 1, 3, 0, false, 1.5, true, 0.5, 1},
        {"autoreversing, on the way back", 0, 1, 2, Timing::kTimingAutoreverses, false, 1.25, true, 0.75, 0},
        {"autoreversing, second pass", 0, 1, 2, Timing::kTimingAutoreverses, false, 2.25, true, 0.25, 1},
        {"eased half way", 0, 1, 0, 0, true, 0.5, true, 0.5, 0},
        {"eased early", 0, 1, 0, 0, true, 0.1, true, 0.0198, 0},
        {"before the begin time", 1, 1, 0, 0, false, 0.5, false, 0.5, -7},
        {"infinite duration", 0, INFINITY, 0, 0, true, 5, true, 0, 0},
        {"duration 0 is never active", 0, 0, 0, Timing::kTimingFillForwards, false, 0.5, false, 0.5, -7},
        {"negative duration", 0, -1, 0, 0, false, 0.5, false, 0.5, -7},
        {"duration not a number", 0, NAN, 0, 0, false, 0.5, false, 0.5, -7},
    };
    const float ease[4] = {0.42f, 0, 0.58f, 1};
    for (const ProgressCase &c : cases) {
        auto *animation = new TimedAnimation;
        auto *timing = new Timing;
        timing->set_begin_time(c.begin);
        timing->set_duration(c.duration);
        timing->set_repeat(c.repeat);
        Object::set_flags(timing, c.timing_flags);
        animation->set_timing(timing);
        // The animation holds its own reference, so the timing lives on until the animation is
        // released.
        Object::unref(timing);
        if (c.eased) {
            Vector *points = Vector::new_vector(4, ease);
            animation->set_timing_function(points);
            Object::unref(points);
        }
        double time = c.time;
        int32_t iteration = -7;
        EXPECT_EQ(animation->progress(time, &iteration), c.active) << c.name;
        EXPECT_NEAR(time, c.progress, 1e-3) << c.name;
        EXPECT_FALSE(std::isnan(time)) << c.name;
        EXPECT_EQ(iteration, c.iteration) << c.name;
        Object::unref(animation);
    }
}

TEST(RenderAnimationProgress, WithoutTimingInactive)
{
    auto *animation = new TimedAnimation;
    double time = 1;
    EXPECT_FALSE(animation->progress(time, nullptr));
    Object::unref(animation);
}

} // namespace
