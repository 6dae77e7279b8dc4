/*
 * Maps a group's progress to a time within its duration and hands that time to the children in
 * array order. Each child turns it into its own progress and writes through the same apply state.
 */
#include "render/animation/group.h"

#include "render/model/array.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/model/timing.h"
#include "x-log.h"

#include <cmath>

namespace TN {
namespace Render {

GroupAnimation::GroupAnimation()
{
    live_count_add(type_number, 1);
}

GroupAnimation::~GroupAnimation()
{
    if (_animations)
        Object::unref(_animations);
    live_count_add(type_number, -1);
}

void GroupAnimation::set_animations(Array *animations)
{
    object_assign(_animations, animations);
}

void GroupAnimation::apply(AnimationApplyState &state, double progress, int32_t)
{
    if (!_animations)
        return;
    // An infinite duration keeps the progress at 0: the children then run at time 0.
    const double duration = timing() ? timing()->duration() : 0;
    // Zero is split off because 0 times an infinite duration is NaN. Otherwise progress 0.25 of a
    // duration of 8 gives time 2.
    double time = progress == 0 ? 0 : progress * duration;
    if (time != time)
        time = 0;
    for (Object *child : *_animations) {
        if (!Animation::is_animation(child) || !child->has_flags(kAnimationEnabled))
            continue;
        Animation *animation = static_cast<Animation *>(child);
        double child_progress = time;
        int32_t child_iteration = 0;
        // child_progress goes in as the group's time and is then used as the child's own progress;
        // a false return skips the child.
        if (animation->progress(child_progress, &child_iteration))
            animation->apply(state, child_progress, child_iteration);
    }
}

void GroupAnimation::show(int level, uint32_t flags)
{
    show_head(level, flags);
    show_indent(level + 1);
    show_object(_animations, level + 1, flags);
    x_log(")");
}

} // namespace Render
} // namespace TN
