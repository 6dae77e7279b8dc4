/*
 * Animates one key path between two ends worked out from whichever of the from, to and by values
 * are set, with the layer filling in a missing end. On each evaluation apply chooses between whole
 * objects, handled by apply_objects, and float components, which go through end_values and then
 * the interpolation. With no value set, prepare must run first: it captures a from value from the
 * layer, without which end_values has nothing to work with.
 */
#include "render/animation/basic.h"

#include "render/model/arc.h"
#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/model/vector.h"
#include "x-log.h"

#include <cmath>
#include <initializer_list>

namespace TN {
namespace Render {

namespace {

constexpr uint32_t kBasicArcComponents = 2;

// out = a + sign x b over the shorter of the two; false when memory is short.
bool basic_animation_combine(ValueFloats &out, const ValueFloats &a, const ValueFloats &b, float sign)
{
    // Surplus components are dropped: three combined with two give two.
    const uint32_t n = a.count() < b.count() ? a.count() : b.count();
    if (!out.resize(n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        out.data()[i] = a.data()[i] + sign * b.data()[i];
    return true;
}

} // namespace

BasicAnimation::BasicAnimation()
{
    live_count_add(type_number, 1);
}

BasicAnimation::~BasicAnimation()
{
    for (Object *value : {_from, _to, _by})
        if (value)
            Object::unref(value);
    live_count_add(type_number, -1);
}

void BasicAnimation::set_from_value(Object *value)
{
    object_assign(_from, value);
}

void BasicAnimation::set_to_value(Object *value)
{
    object_assign(_to, value);
}

void BasicAnimation::set_by_value(Object *value)
{
    object_assign(_by, value);
}

void BasicAnimation::interpolate_values(uint32_t count, float *out, const float *from, const float *to,
                                        float t) const
{
    // A single nonzero angle is enough to turn a two-component value onto an arc; with both at 0,
    // or any other component count, the straight paths below apply.
    if (count == kBasicArcComponents && (_start_angle != 0 || _end_angle != 0)) {
        DRPoint point;
        interpolate_arc(_start_angle, _end_angle, t, DRPoint{from[0], from[1]}, DRPoint{to[0], to[1]}, &point);
        out[0] = point.x;
        out[1] = point.y;
        return;
    }
    if (has_flags(kAnimationClassFlag80)) {
        // Rounds the distance travelled, not the result, so the value moves in whole steps from
        // its start: from 0.5 to 10.5 at t 0.26 the distance 2.6 becomes 3 and the value 3.5.
        for (uint32_t i = 0; i < count; ++i)
            out[i] = from[i] + std::floor((to[i] - from[i]) * t + 0.5f);
        return;
    }
    PropertyAnimation::interpolate_values(count, out, from, to, t);
}

bool BasicAnimation::end_values(AnimationApplyState &state, Layer *presentation, ValueFloats &start,
                                ValueFloats &end) const
{
    ValueFloats by;
    // With both ends given, by is ignored.
    if (_from && _to)
        return copy_values(_from, start, true) && copy_values(_to, end, true);
    if (_from) {
        if (!copy_values(_from, start, true))
            return false;
        // A lone from value runs towards the committed value, read from the model layer and not
        // from the copy being animated.
        if (!_by)
            return copy_values(state.model_layer, end, true);
        return copy_values(_by, by, true) && basic_animation_combine(end, start, by, 1);
    }
    if (_to) {
        if (!copy_values(_to, end, true))
            return false;
        // A lone to value starts from the presentation layer, so it picks up whatever earlier
        // animations in this evaluation have written.
        if (!_by)
            return copy_values(presentation, start, true);
        // The start is found backwards from the end: to 10 with by 4 starts at 6.
        return copy_values(_by, by, true) && basic_animation_combine(start, end, by, -1);
    }
    if (_by)
        return copy_values(presentation, start, true) && copy_values(_by, by, true) &&
               basic_animation_combine(end, start, by, 1);
    return false;
}

void BasicAnimation::apply(AnimationApplyState &state, double progress, int32_t iteration)
{
    Layer *presentation = state.presentation();
    if (!presentation)
        return;
    const float t = float(progress);
    if (presentation->has_object_key_path(key_path())) {
        apply_objects(state, presentation, t);
        return;
    }
    ValueFloats start, end;
    if (!end_values(state, presentation, start, end))
        return;
    // Ends of different lengths animate only the components they share.
    const uint32_t n = start.count() < end.count() ? start.count() : end.count();
    if (n == 0)
        return;
    apply_values(start.data(), presentation, n, end.data(), start, end, iteration, t);
}

void BasicAnimation::apply_objects(AnimationApplyState &state, Layer *presentation, float t)
{
    // Missing ends are filled as for floats, from the presentation layer and the model layer, but
    // by plays no part for objects.
    Object *from = _from ? _from : presentation->object_for_key_path(key_path());
    Object *to = _to ? _to : state.model_layer ? state.model_layer->object_for_key_path(key_path()) : nullptr;
    Object *value = interpolate_objects(from, to, t);
    if (!value)
        return;
    presentation->set_object_for_key_path(value, key_path());
    Object::unref(value);
}

bool BasicAnimation::prepare(Layer *layer)
{
    if (!timing() || key_path().is_null())
        return false;
    // Evaluates the layer as it stands at this animation's begin time and keeps the value found as
    // from. Later evaluations then take the from-only route, running from that value, possibly
    // caught in mid-animation, to the committed one.
    if (!_from && !_to && !_by && layer) {
        AnimationApplyState state;
        state.time = begin_time();
        state.model_layer = layer;
        apply_animations(state);
        if (state.flags & AnimationApplyState::kDeferredPresent)
            apply_deferred_animations(state);
        // Without a presentation copy, as when no animation was active, the committed layer
        // supplies the value.
        const Layer *source = state.presentation_layer ? state.presentation_layer : layer;
        if (source->has_object_key_path(key_path())) {
            set_from_value(source->object_for_key_path(key_path()));
        } else {
            ValueFloats values;
            if (copy_values(const_cast<Layer *>(source), values, true) && values.count() > 0) {
                Vector *from = Vector::new_vector(values.count(), values.data());
                set_from_value(from);
                // The field keeps its own reference, so the one from new_vector is dropped here.
                if (from)
                    Object::unref(from);
            }
        }
        // This function created the state, so releasing the copy falls to it.
        if (state.presentation_layer)
            Object::unref(state.presentation_layer);
    }
    // False, which keeps the animation out, when no value was given and none could be captured,
    // for instance with a null layer.
    return _from || _to || _by;
}

void BasicAnimation::show(int level, uint32_t flags)
{
    show_property_head(level, flags);
    static const char *const names[] = {"from", "to", "by"};
    Object *const values[] = {_from, _to, _by};
    for (int i = 0; i < 3; ++i) {
        show_indent(level + 1);
        x_log("(%s ", names[i]);
        show_object(values[i], level + 2, flags);
        x_log(")");
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
