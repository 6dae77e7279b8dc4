#include "render/layers/layer.h"

#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/model/timing.h"

#include <algorithm>
#include <cmath>

// The summary of a layer's timing that the render update uses to decide whether, and when, the
// layer needs another frame.

namespace TN {
namespace Render {

namespace {

// Object flags of an animation: enabled, and the two flags the commit sets on every animation.
constexpr uint16_t kEnabled = 0x1;
constexpr uint16_t kCommitted = 0x10;
constexpr uint16_t kCommittedFlag20 = 0x20;
// Timing::next_time already ends 1e-6 before the boundary; the state keeps its own 1e-6 on top.
constexpr double kBeforeBoundary = 1e-6;

bool is_animation(const Object *object)
{
    if (!object)
        return false;
    switch (object->type()) {
    case kTypeBasicAnimation:
    case kTypeKeyframeAnimation:
    case kTypeGroupAnimation:
    case kTypeTransitionAnimation:
    case kTypeMatchMoveAnimation: return true;
    default: return false;
    }
}

// Step one: the next time the layer's own timing changes state, in parent time.
uint32_t own_timing_state(Timing *timing, double parent_time, double parent_rate, double *next)
{
    if (!timing || parent_rate == 0)
        return 0;
    if (parent_time < timing->begin_time()) {
        *next = timing->begin_time();
        return Layer::kStateNextTime;
    }
    const double end = timing->end_time();
    if (!(end > parent_time))
        return 0;
    if (std::isfinite(timing->duration()) && timing->repeat() != 0) {
        *next = timing->next_time(parent_time) - kBeforeBoundary;
        return Layer::kStateNextTime;
    }
    if (std::isfinite(end) && !timing->has_flags(Timing::kTimingFillForwards)) {
        *next = end;
        return Layer::kStateNextTime;
    }
    return 0;
}

} // namespace

uint32_t Layer::animation_state(double parent_time, double parent_rate, double local_time, double local_rate,
                                double *next_time) const
{
    double next = HUGE_VAL;
    uint32_t flags = own_timing_state(timing(), parent_time, parent_rate, &next);

    double local_next = HUGE_VAL;
    if (const Array *list = animations()) {
        for (Object *object : *list) {
            if (!is_animation(object) || !object->has_flags(kEnabled))
                continue;
            auto *animation = static_cast<Animation *>(object);
            Timing *t = animation->timing();
            if (!t)
                continue;
            if (t->begin_time() > local_time && local_rate != 0) {
                local_next = std::min(local_next, t->begin_time());
                flags |= t->has_flags(Timing::kTimingFillBackwards) ? kStateNextTime | kStateFilling : kStateNextTime;
            } else if (t->end_time() > local_time) {
                flags |= animation->has_flags(kCommitted) ? kStateRunningCommitted : kStateRunning;
                if (animation->has_flags(kCommittedFlag20))
                    flags |= kStateRunningFlag20;
                if (local_rate != 0 && animation->is_timed())
                    animation->next_time(local_time, local_next);
            } else if (t->has_flags(Timing::kTimingFillForwards)) {
                flags |= kStateFilling;
            }
        }
    }
    if (local_next < HUGE_VAL) {
        if (const Timing *own = timing())
            own->parent_time(local_next, parent_time);
        next = std::min(next, local_next);
    }
    *next_time = next;
    return flags;
}

} // namespace Render
} // namespace TN
