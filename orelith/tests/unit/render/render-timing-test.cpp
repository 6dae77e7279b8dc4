/*
 * Checks the mapping between parent time and local time in Timing, its printed form, and the
 * solver for Bezier timing curves. Most timing tests describe a case as Fields, turn it into a
 * Timing through Made, and compare one query with a worked value. Local time is the parent time
 * shifted by the begin, scaled by the speed, moved by the offset and then folded into one
 * iteration; parent_time reverses those steps. The curve tests compare the library's solver with
 * an independent bisection.
 */
#include "render-test-support.h"

#include "render/model/timing.h"
#include "render/model/timing-function.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using RenderTest::StderrCapture;
using TN::Render::Object;
using TN::Render::Timing;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The media-timing properties of one case; the defaults are those of a new timing.
struct Fields {
    float speed = 1;
    float duration = float(HUGE_VAL);
    float repeat = 0;
    double begin = 0;
    double offset = 0;
    uint16_t flags = 0;
};

// A new timing with the fields, released at the end of the scope.
class Made {
public:
    // Everything is set before the first query, because the end time is cached at first use and
    // later changes would not reach it.
    explicit Made(const Fields &f) : _timing(new Timing)
    {
        _timing->set_speed(f.speed);
        _timing->set_duration(f.duration);
        _timing->set_repeat(f.repeat);
        _timing->set_begin_time(f.begin);
        _timing->set_time_offset(f.offset);
        Object::set_flags(_timing, f.flags);
    }
    ~Made() { Object::unref(_timing); }
    Timing *operator->() const { return _timing; }
    Timing *get() const { return _timing; }

private:
    Timing *_timing;
};

std::string shown_timing(Object *object)
{
    // The capture covers just this call, and text() restores standard error before the string is
    // returned.
    StderrCapture capture;
    TNRenderShow(object);
    return capture.text();
}

// Three repeats of 2 seconds, each played forwards and back, give six iterations and an active
// duration of 12. Even iterations run forwards and odd ones backwards.
Fields repeating_autoreverse()
{
    Fields f;
    f.duration = 2;
    f.repeat = 3;
    f.flags = Timing::kTimingAutoreverses;
    return f;
}

} // namespace

TEST(RenderTiming, Defaults)
{
    const int32_t before = TN::Render::live_object_counts[TN::Render::kTypeTiming].load();
    Timing *timing = new Timing;
    EXPECT_EQ(TN::Render::live_object_counts[TN::Render::kTypeTiming].load(), before + 1);
    EXPECT_EQ(timing->type(), 35u);
    EXPECT_EQ(timing->speed(), 1.0f);
    EXPECT_EQ(timing->duration(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(timing->repeat(), 0.0f);
    EXPECT_EQ(timing->begin_time(), 0.0);
    EXPECT_EQ(timing->time_offset(), 0.0);
    EXPECT_EQ(timing->flags(), 0);
    // Properties at their default are left out, so a new timing prints as its bare name.
    EXPECT_EQ(shown_timing(timing), "(timing)\n");
    Object::unref(timing);
    EXPECT_EQ(TN::Render::live_object_counts[TN::Render::kTypeTiming].load(), before);
}

// Active duration is duration times count, doubled when autoreversing and divided by the absolute
// speed: 2 * 3 * 2 = 12, and 4 / 2 = 2 at speed -2. Speed 0 never ends.
TEST(RenderTiming, ActiveDuration)
{
    Fields speed_zero;
    speed_zero.speed = 0;
    speed_zero.duration = 2;
    Fields negative_speed;
    negative_speed.speed = -2;
    negative_speed.duration = 4;
    Fields repeat_duration = repeating_autoreverse();
    repeat_duration.repeat = 5;
    // With this flag the repeat value is itself the active length, so autoreversing does not
    // double it and the result stays 5.
    repeat_duration.flags |= Timing::kTimingRepeatDuration;
    Fields fractional;
    fractional.duration = 2;
    fractional.repeat = 2.5f;
    Fields no_count;
    no_count.duration = 2;
    no_count.repeat = -1;
    Fields nan_count = no_count;
    // Every ordered comparison with NaN is false, so a plain range check could let it through and
    // spoil the end time.
    nan_count.repeat = std::nanf("");

    const struct {
        const char *name;
        Fields fields;
        double active;
    } cases[] = {
        {"default", Fields{}, kInfinity},
        {"duration 2, 3 repeats, autoreversing", repeating_autoreverse(), 12},
        {"speed 0", speed_zero, kInfinity},
        {"speed -2 halves", negative_speed, 2},
        {"repeat duration, not doubled", repeat_duration, 5},
        {"fractional count", fractional, 5},
        {"negative count counts once", no_count, 2},
        {"count not a number counts once", nan_count, 2},
    };
    for (const auto &c : cases) {
        Made timing(c.fields);
        EXPECT_EQ(timing->active_duration(), c.active) << c.name;
        EXPECT_EQ(timing->end_time(), c.fields.begin + c.active) << c.name;
        // Asking for the end time marks it as cached, which is what makes later setters
        // ineffective.
        EXPECT_TRUE(timing->has_flags(Timing::kTimingEndTimeCached)) << c.name;
    }
}

TEST(RenderTiming, EndTimeIsComputedOnce)
{
    Fields f;
    f.begin = 1;
    f.duration = 4;
    Made timing(f);
    EXPECT_EQ(timing->end_time(), 5.0);
    // The timing is immutable once used: a later change does not reach the cached end.
    timing->set_duration(10);
    // A fresh computation would give 1 + 10 = 11.
    EXPECT_EQ(timing->end_time(), 5.0);
}

// The shifted case at parent 3 gives (3 - 1) * 2 + 3 = 7, which folds by duration 4 to local time
// 3 in iteration 1. At speed 0 only the offset remains: 7 folds by 2 to 1 in iteration 3.
// Autoreversing at parent 3 lands 1 second into iteration 1, which runs backwards, so the local
// time is 2 - 1 = 1.
TEST(RenderTiming, LocalTime)
{
    Fields fill_forwards;
    fill_forwards.duration = 10;
    fill_forwards.flags = Timing::kTimingFillForwards;
    Fields no_fill = fill_forwards;
    no_fill.flags = 0;
    Fields fill_backwards;
    fill_backwards.begin = 2;
    fill_backwards.offset = 0.5;
    // At parent 1, before the begin, the time is held at the begin, so the local time is just the
    // offset, 0.5.
    fill_backwards.flags = Timing::kTimingFillBackwards;
    Fields shifted;
    shifted.begin = 1;
    shifted.speed = 2;
    shifted.offset = 3;
    shifted.duration = 4;
    shifted.repeat = 2;
    Fields speed_zero;
    speed_zero.speed = 0;
    speed_zero.offset = 7;
    speed_zero.duration = 2;
    Fields zero_duration;
    zero_duration.duration = 0;
    zero_duration.repeat = 5;
    zero_duration.flags = Timing::kTimingRepeatDuration;

    // The end itself still counts as active and is pulled back by 1e-6. Without that, 10 / 10
    // would fold to time 0 of iteration 1 instead of staying at the end of iteration 0.
    const struct {
        const char *name;
        Fields fields;
        double parent;
        bool active;
        double local;
        int32_t iteration;
    } cases[] = {
        {"default", Fields{}, 5, true, 5, 0},
        {"default at its begin", Fields{}, 0, true, 0, 0},
        {"default before its begin", Fields{}, -1, false, -1, 0},
        {"iteration 2 runs forwards", repeating_autoreverse(), 5, true, 1, 2},
        {"iteration 1 runs backwards", repeating_autoreverse(), 3, true, 1, 1},
        {"after the end: inactive", repeating_autoreverse(), 12.5, false, 12.5, 0},
        {"fill forwards holds just before the end", fill_forwards, 12, true, 10 - 1e-6, 0},
        {"at the end itself", no_fill, 10, true, 10 - 1e-6, 0},
        {"after the end without fill", no_fill, 12, false, 12, 0},
        {"fill backwards holds the start", fill_backwards, 1, true, 0.5, 0},
        {"speed, offset and folding", shifted, 3, true, 3, 1},
        {"speed 0 stays at the offset", speed_zero, 100, true, 1, 3},
        {"duration 0 does not fold", zero_duration, 3, true, 3, 0},
    };
    for (const auto &c : cases) {
        Made timing(c.fields);
        double time = c.parent;
        // This value matches no expected iteration, so a call that leaves it unwritten fails. It
        // is compared for active cases only.
        int32_t iteration = -99;
        EXPECT_EQ(timing->local_time(time, &iteration), c.active) << c.name;
        EXPECT_NEAR(time, c.local, 1e-12) << c.name;
        if (c.active)
            EXPECT_EQ(iteration, c.iteration) << c.name;
    }
}

// Division by a zero duration gives NaN at time 0 and infinity elsewhere, and infinity times zero
// is NaN again. These durations check that none of it reaches the results of folding, unfolding or
// next_time.
TEST(RenderTiming, FoldingLeavesNoNaNAndKeepsIterationsDefined)
{
    Fields zero;
    zero.duration = 0;
    zero.flags = Timing::kTimingAutoreverses;
    Fields negative = zero;
    negative.duration = -2;
    Fields tiny;
    tiny.duration = 1e-30f;
    for (const Fields &f : {zero, negative, tiny}) {
        Made timing(f);
        for (double t : {-3.0, 0.0, 1e30, 5.0}) {
            double folded = t;
            int32_t iteration = 0;
            timing->fold_time(folded, &iteration);
            EXPECT_FALSE(std::isnan(folded)) << f.duration << " at " << t;
            double unfolded = folded;
            // The second argument is the original parent-side time, which tells unfolding which
            // iteration to return to.
            timing->unfold_time(unfolded, t);
            EXPECT_FALSE(std::isnan(unfolded)) << f.duration << " at " << t;
            EXPECT_FALSE(std::isnan(timing->next_time(t))) << f.duration << " at " << t;
        }
    }
    // A time far beyond 2^31 iterations saturates the iteration number.
    Made tiny_timing(tiny);
    double far = 1e30;
    int32_t iteration = 0;
    tiny_timing->fold_time(far, &iteration);
    // The quotient is about 1e60, and converting a double that large to int32_t is undefined in
    // C++, so it has to be limited first.
    EXPECT_EQ(iteration, INT32_MAX);
}

TEST(RenderTiming, ParentTimeUndoesLocalTimeInsideTheActiveRange)
{
    Fields plain;
    plain.begin = 1.5;
    plain.duration = 3;
    plain.repeat = 4;
    Fields reversing = repeating_autoreverse();
    reversing.begin = -1;
    reversing.offset = 0.75;
    Fields fast;
    fast.speed = 2.5f;
    fast.duration = 1.25f;
    fast.repeat = 6;
    fast.flags = Timing::kTimingAutoreverses;
    Fields backwards;
    backwards.speed = -1;
    // The offset keeps local time positive while it runs backwards: over the 15 active seconds it
    // falls from 20 to 5 before folding.
    backwards.offset = 20;
    backwards.duration = 3;
    backwards.repeat = 5;
    Fields endless;
    endless.begin = 4;
    endless.speed = 0.5f;

    for (const Fields &f : {plain, reversing, fast, backwards, endless}) {
        Made timing(f);
        // The endless case has an infinite end, so sampling stops 20 seconds after the begin to
        // keep the loop finite.
        const double end = std::fmin(timing->end_time(), f.begin + 20);
        // The margins of 0.01 stay clear of the end, where local_time pulls the time back by 1e-6
        // and the round trip would miss the 1e-9 tolerance.
        for (double parent = f.begin + 0.01; parent < end - 0.01; parent += 0.37) {
            double time = parent;
            ASSERT_TRUE(timing->local_time(time, nullptr)) << parent;
            // Folding maps many parent times to one local time: with the plain fields, 2 and 5
            // both give 0.5. The known parent time is passed along to select the right iteration.
            timing->parent_time(time, parent);
            EXPECT_NEAR(time, parent, 1e-9) << "speed " << f.speed << " at " << parent;
        }
    }

    // With speed 0 every local time belongs to the parent time given.
    Fields frozen;
    frozen.speed = 0;
    Made timing(frozen);
    double time = 42;
    timing->parent_time(time, 3.25);
    EXPECT_EQ(time, 3.25);
}

// The result is the end of the current iteration, less 1e-6 of local time so that it still belongs
// to that iteration. At speed 2 a 3-second iteration lasts 1.5 parent seconds and the margin
// halves to 0.5e-6.
TEST(RenderTiming, NextTime)
{
    Fields speed_zero;
    speed_zero.speed = 0;
    speed_zero.duration = 2;
    Fields begins_later = repeating_autoreverse();
    begins_later.begin = 10;
    Fields double_speed;
    double_speed.speed = 2;
    double_speed.duration = 3;
    double_speed.repeat = 3;

    const struct {
        const char *name;
        Fields fields;
        double parent;
        double next;
    } cases[] = {
        {"default: the time itself", Fields{}, 3.5, 3.5},
        {"speed 0: the time itself", speed_zero, 7.25, 7.25},
        {"end of the first iteration", repeating_autoreverse(), 1, 2 - 1e-6},
        {"end of the third iteration", repeating_autoreverse(), 5.5, 6 - 1e-6},
        {"never past the end", repeating_autoreverse(), 11.5, 12 - 1e-6},
        {"before the begin: the begin", begins_later, 4, 10},
        {"double speed halves iterations", double_speed, 1, 1.5 - 0.5e-6},
    };
    for (const auto &c : cases) {
        Made timing(c.fields);
        // The tolerance is far smaller than the 1e-6 margin, so a result exactly on the
        // iteration's end would fail.
        EXPECT_NEAR(timing->next_time(c.parent), c.next, 1e-12) << c.name;
    }
}

TEST(RenderTiming, Show)
{
    Fields all = repeating_autoreverse();
    all.begin = 1.5;
    all.speed = 2;
    all.offset = 0.25;
    all.flags |= Timing::kTimingFillForwards | Timing::kTimingFillBackwards;
    Made everything(all);
    // Begin time and time offset print with six decimals, while duration, speed and repeat print
    // in short form.
    EXPECT_EQ(shown_timing(everything.get()), "(timing\n"
                                       "  (beginTime 1.500000)\n"
                                       "  (duration 2)\n"
                                       "  (autoreverses true)\n"
                                       "  (fillMode both)\n"
                                       "  (speed 2)\n"
                                       "  (timeOffset 0.250000)\n"
                                       "  (repeatCount 3))\n");

    Fields some;
    some.repeat = 5;
    some.flags = Timing::kTimingRepeatDuration | Timing::kTimingFillBackwards;
    Made repeat_duration(some);
    // The repeat-duration flag changes the label of the repeat value from repeatCount to
    // repeatDuration.
    EXPECT_EQ(shown_timing(repeat_duration.get()), "(timing\n  (fillMode backwards)\n  (repeatDuration 5))\n");

    Fields forwards;
    forwards.flags = Timing::kTimingFillForwards;
    Made fill(forwards);
    EXPECT_EQ(shown_timing(fill.get()), "(timing\n  (fillMode forwards))\n");
}

namespace {

// The curve's coordinate at parameter t, straight from the Bezier form.
double bezier(double p1, double p2, double t)
{
    const double s = 1 - t;
    // The curve runs from 0 to 1, so the first end point contributes nothing and the last one
    // contributes t cubed.
    return 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t;
}

// y at x by a bisection far finer than any epsilon the library is given.
double reference_value(const float p[4], double x)
{
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(p[0], p[2], mid) < x ? lo : hi) = mid;
    }
    return bezier(p[1], p[3], lo);
}

} // namespace

TEST(RenderTimingFunction, ValuesWithinTheAnimationsTolerance)
{
    const float linear[4] = {0, 0, 1, 1};
    const float ease_in[4] = {0.42f, 0, 1, 1};
    const float ease_in_out[4] = {0.42f, 0, 0.58f, 1};
    // The second control point lies above 1, so the curve passes 1 shortly before its end, and the
    // solver must return that value unclamped.
    const float overshoot[4] = {0.3f, 0.6f, 0.7f, 1.4f};

    // The worked value: a 1-second animation at half time.
    const double second = 1.0 / 200;
    EXPECT_NEAR(TN::Render::timing_function_value(ease_in, 0.5, second), 0.3153, 2 * second);

    for (const float *points : {linear, ease_in, ease_in_out, overshoot}) {
        for (double duration : {0.25, 1.0, 10.0}) {
            // Epsilon shrinks as the animation gets longer: 0.02 for a quarter second, 0.005 for
            // one second and 0.0005 for ten.
            const double epsilon = 1 / (200 * duration);
            // The step is 1/16, exact in binary, so the loop really reaches x = 1.
            for (double x = 0; x <= 1; x += 0.0625) {
                const double expected = reference_value(points, x);
                // An error of epsilon in x moves y by at most the curve's steepest slope (3).
                EXPECT_NEAR(TN::Render::timing_function_value(points, x, epsilon), expected, 3 * epsilon + 1e-6)
                    << points[0] << " " << points[1] << " at " << x;
            }
        }
    }
    EXPECT_NEAR(TN::Render::timing_function_value(linear, 0.3, second), 0.3, second);
}

TEST(RenderTimingFunction, InverseFindsTheTimeOfAProgress)
{
    const float ease_in_out[4] = {0.42f, 0, 0.58f, 1};
    const float linear[4] = {0, 0, 1, 1};
    const double epsilon = 1e-4;
    // The samples avoid 0 and 1, where this curve is flat and a tiny error in y becomes a large
    // one in x.
    for (double x = 0.05; x < 1; x += 0.1) {
        const double y = TN::Render::timing_function_value(ease_in_out, x, epsilon);
        // The tolerance is ten times epsilon because the errors of both solves add up and the
        // slope can magnify them.
        EXPECT_NEAR(TN::Render::timing_function_inverse(ease_in_out, y, epsilon), x, 1e-3) << x;
        EXPECT_NEAR(TN::Render::timing_function_inverse(linear, x, epsilon), x, epsilon) << x;
    }
}

TEST(RenderTimingFunction, SolvingEndsWithoutAUsableEpsilon)
{
    const float ease_in[4] = {0.42f, 0, 1, 1};
    // With these points x has zero slope at both ends of the curve, which is hard on a solver that
    // divides by the slope. x and y share the same coordinates, so the exact answer is x itself.
    const float flat_start[4] = {0, 0, 1, 1};
    // An epsilon below what doubles resolve (a duration near the float limit, or none) still ends.
    for (double epsilon : {0.0, 1e-300, 1.0 / (200 * 3e38)}) {
        for (double x : {0.1, 0.5, 0.9}) {
            EXPECT_NEAR(TN::Render::timing_function_value(ease_in, x, epsilon), reference_value(ease_in, x), 1e-6)
                << epsilon << " at " << x;
            EXPECT_NEAR(TN::Render::timing_function_value(flat_start, x, epsilon), x, 1e-6);
        }
    }
    // NaN input must come back as NaN, and the search must still end although comparisons with it
    // are false.
    EXPECT_TRUE(std::isnan(TN::Render::timing_function_value(ease_in, kNaN, 1e-3)));
}
