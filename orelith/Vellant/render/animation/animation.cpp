/*
 * Holds the state that animations share and the default behaviour their subclasses override. The
 * evaluation passes use is_animation to pick objects out of a layer's array before casting them,
 * then reach the subclass through apply. What apply writes goes to the layer from
 * AnimationApplyState::presentation, which copies the model layer on first request so that the
 * committed values stay unchanged.
 */
#include "render/animation/animation.h"

#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-log.h"

#include <cmath>

namespace TN {
namespace Render {

Animation::~Animation()
{
    if (_timing)
        Object::unref(_timing);
    if (_timing_function)
        Object::unref(_timing_function);
    KeyPath::free(_key);
}

double Animation::begin_time() const
{
    return _timing ? _timing->begin_time() : 0;
}

void Animation::set_timing(Timing *timing)
{
    object_assign(_timing, timing);
}

void Animation::set_timing_function(Vector *function)
{
    object_assign(_timing_function, function);
}

void Animation::set_key(KeyPath key)
{
    // Equal words mean both keys share any block they have, so freeing the old key here would
    // leave the field holding freed memory.
    if (key.word() == _key.word())
        return;
    KeyPath::free(_key);
    _key = key;
}

bool Animation::is_animation(const Object *object)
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

double Animation::timing_epsilon() const
{
    const double duration = _timing ? _timing->duration() : 0;
    // Shorter durations get a coarser epsilon: 0.25 gives 1 / 50 = 0.02, while 1 gives 0.005.
    return duration > 0 && std::isfinite(duration) ? 1 / (200 * duration) : 0;
}

void Animation::next_time(double parent_time, double &next)
{
    const double interval = _frame_interval > 0 ? double(_frame_interval) : 0;
    const double speed = _timing ? _timing->speed() : 1;
    // Without an interval the candidate is parent_time itself, a frame at once. As next is only
    // lowered, one variable passed through several animations ends with the earliest time.
    const double candidate = interval == 0 ? parent_time : parent_time + interval * speed;
    if (candidate < next)
        next = candidate;
}

void Animation::show_head(int level, uint32_t flags)
{
    x_log("(%s", type_name(type()));
    show_indent(level + 1);
    show_object(_timing, level + 1, flags);
    show_indent(level + 1);
    x_log("(timingFunction ");
    show_object(_timing_function, level + 2, flags);
    x_log(")");
}

Layer *AnimationApplyState::presentation()
{
    // A failed copy leaves the field null, so a later call tries again.
    if (!presentation_layer && model_layer)
        presentation_layer = Layer::copy(model_layer);
    return presentation_layer;
}

void Animation::apply(AnimationApplyState &, double, int32_t)
{
}

bool Animation::prepare(Layer *)
{
    return _timing != nullptr;
}

void Animation::did_add(Handle *)
{
}

void Animation::will_remove(Handle *)
{
}

void Animation::release_snapshot()
{
}

} // namespace Render
} // namespace TN
