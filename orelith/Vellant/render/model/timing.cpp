/*
 * Converts between a parent's time and the local time of a timed object, given its begin time,
 * speed, offset, duration and repeats. local_time first runs map_time, which rejects or clamps
 * times outside the active interval and scales the rest, then fold_time, which brings the result
 * into one iteration. parent_time goes the other way and needs a nearby parent time to know which
 * iteration is meant. The end time is computed on first use and cached behind a flag.
 */
#include "render/model/timing.h"

#include "render/model/show.h"
#include "x-log.h"

#include <cmath>
#include <cstdint>

namespace TN {
namespace Render {

namespace {

// The end is never reached exactly: the last instant shown is this much before it.
constexpr double kEndMargin = 1e-6;

bool is_odd(double n)
{
    // Works for negative counts too: fmod(-3, 2) is -1, which is not 0.
    return std::fmod(n, 2.0) != 0.0;
}

// Truncation towards 0 that stays defined for times far beyond 32 bits of iterations.
int32_t truncate_iteration(double n)
{
    if (!(n == n))
        return 0;
    if (n >= double(INT32_MAX))
        return INT32_MAX;
    if (n <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(n);
}

} // namespace

// With an infinite duration folds() is false and, unless a repeat duration is set, the end is
// never reached.
Timing::Timing()
    : _speed(1), _duration(float(HUGE_VAL)), _repeat(0), _begin_time(0), _time_offset(0), _end_time(0)
{
    live_count_add(type_number, 1);
}

Timing::~Timing()
{
    live_count_add(type_number, -1);
}

bool Timing::folds() const
{
    return std::isfinite(_duration) && _duration > 0;
}

double Timing::active_duration() const
{
    if (_speed == 0)
        return HUGE_VAL;
    // Speed stretches the length in parent time, and its sign does not matter. Speed 2 and
    // duration 4 give 2; autoreversing makes it 4, and a repeat count of 3 makes it 12. A count of
    // 0 plays once.
    const float k = _speed == 1 ? 1.0f : std::fabs(1.0f / _speed);
    // With this flag _repeat is a total length, not a count, so duration and autoreversing play no
    // part.
    if (has_flags(kTimingRepeatDuration))
        return double(k) * _repeat;
    double duration = double(k) * _duration;
    if (autoreverses())
        duration *= 2;
    if (_repeat > 0)
        duration *= _repeat;
    return duration;
}

double Timing::end_time()
{
    if (has_flags(kTimingEndTimeCached)) {
        // Pairs with the release fence below: a thread that sees the flag also sees the stored
        // end.
        std::atomic_thread_fence(std::memory_order_acquire);
        return _end_time.load(std::memory_order_relaxed);
    }
    const double end = _begin_time + active_duration();
    _end_time.store(end, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    Object::set_flags(this, kTimingEndTimeCached);
    return end;
}

bool Timing::map_time(double &time)
{
    const double end = end_time();
    const double begin = _begin_time;
    if (time < begin && !has_flags(kTimingFillBackwards))
        return false;
    if (time > end && !has_flags(kTimingFillForwards))
        return false;
    double t = time < begin ? begin : time;
    // Begin 10, duration 2, filling forwards: parent time 15 becomes 11.999999 and maps to
    // 1.999999. Exactly 2 would fold to the start of the next iteration.
    if (t > end - kEndMargin)
        t = end - kEndMargin;
    time = _time_offset + _speed * (t - begin);
    return true;
}

void Timing::fold_time(double &time, int32_t *iteration) const
{
    double n = 0;
    const double d = _duration;
    if (folds() && (time < 0 || time >= d)) {
        // With d = 2, time 3.5 gives n = 1 and 1.5, or 0.5 when autoreversing. floor keeps
        // negative times in range: -0.5 gives n = -1 and 1.5.
        n = std::floor(time / d);
        time -= n * d;
        if (autoreverses() && is_odd(n))
            time = d - time;
    }
    if (iteration)
        *iteration = truncate_iteration(n);
}

bool Timing::local_time(double &time, int32_t *iteration)
{
    if (!map_time(time))
        return false;
    fold_time(time, iteration);
    return true;
}

void Timing::unfold_time(double &time, double parent) const
{
    if (!folds())
        return;
    const double d = _duration;
    // The iteration is lost in folding, so it is recovered from parent, using the same mapping as
    // map_time but without its clamping.
    const double n = std::floor(((parent - _begin_time) * _speed + _time_offset) / d);
    if (autoreverses() && is_odd(n))
        time = d - time;
    time = n * d + time;
}

void Timing::parent_time(double &time, double parent) const
{
    unfold_time(time, parent);
    // At speed 0 every parent time maps to one local time, so there is no inverse and the given
    // parent is returned.
    if (_speed == 0) {
        time = parent;
        return;
    }
    const double factor = _speed == 1 ? 1.0 : 1.0 / _speed;
    time = _begin_time + (time - _time_offset) * factor;
}

double Timing::next_time(double parent)
{
    if (_speed == 0)
        return parent;
    if (parent < _begin_time)
        return _begin_time;
    const double local = (parent - _begin_time) * _speed + _time_offset;
    double x = local;
    if (folds()) {
        const double d = _duration;
        // Just before the current iteration ends: with d = 2, local time 3 gives 3.999999. Without
        // folding x stays local, and q comes back as parent.
        x = std::floor(local / d) * d + d - kEndMargin;
    }
    const double q = (x - _time_offset) / _speed + _begin_time;
    const double last = end_time() - kEndMargin;
    return q < last ? q : last;
}

void Timing::show(int level, uint32_t)
{
    static const char *const fill_modes[4] = {nullptr, "forwards", "backwards", "both"};
    x_log("(timing");
    if (_begin_time != 0) {
        show_indent(level + 1);
        x_log("(beginTime %f)", _begin_time);
    }
    if (std::isfinite(_duration)) {
        show_indent(level + 1);
        x_log("(duration %g)", double(_duration));
    }
    if (autoreverses()) {
        show_indent(level + 1);
        x_log("(autoreverses true)");
    }
    // The shifted flags index fill_modes, which relies on forwards and backwards being bits 1 and
    // 2 of the flags.
    const unsigned fill = (flags() & (kTimingFillForwards | kTimingFillBackwards)) >> 1;
    if (fill) {
        show_indent(level + 1);
        x_log("(fillMode %s)", fill_modes[fill]);
    }
    if (_speed != 1) {
        show_indent(level + 1);
        x_log("(speed %g)", double(_speed));
    }
    if (_time_offset != 0) {
        show_indent(level + 1);
        x_log("(timeOffset %f)", _time_offset);
    }
    if (_repeat != 0) {
        show_indent(level + 1);
        x_log("(%s %g)", has_flags(kTimingRepeatDuration) ? "repeatDuration" : "repeatCount", double(_repeat));
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
