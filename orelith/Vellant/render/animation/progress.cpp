/*
 * Turns a time into the animation's fraction of its current iteration. The timing maps the time
 * first, then the iteration number is taken, the time is folded and divided by the duration, and a
 * four-value timing function may bend it. On false neither output has been written.
 */
#include "render/animation/animation.h"

#include "render/model/timing-function.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

#include <cmath>
#include <cstdint>

namespace TN {
namespace Render {

namespace {

constexpr uint32_t kCubicPointCount = 4;
// The timing function is solved to a fraction of a frame: 1 / (kEpsilonSteps x duration).
constexpr double kEpsilonSteps = 200;

int32_t iteration_number(double count)
{
    // The negated test also catches NaN, whose cast to int32_t would be undefined.
    if (!(count > double(INT32_MIN)))
        return INT32_MIN;
    if (!(count < double(INT32_MAX)))
        return INT32_MAX;
    return int32_t(count);
}

} // namespace

bool Animation::progress(double &time, int32_t *iteration) const
{
    Timing *timing = _timing;
    if (!timing || !(timing->duration() > 0))
        return false;
    double t = time;
    if (!timing->map_time(t))
        return false;
    const double duration = timing->duration();
    if (iteration) {
        // An autoreversing iteration is a there-and-back pair: duration 2 and t = 5 give floor(5 /
        // 4) = 1.
        const double period = timing->autoreverses() ? duration * 2 : duration;
        *iteration = std::isfinite(period) ? iteration_number(std::floor(t / period)) : 0;
    }
    timing->fold_time(t, nullptr);
    t /= duration;
    if (_timing_function && _timing_function->count() == kCubicPointCount && std::isfinite(duration))
        t = timing_function_value(_timing_function->values(), t, 1 / (kEpsilonSteps * duration));
    time = t;
    return true;
}

} // namespace Render
} // namespace TN
