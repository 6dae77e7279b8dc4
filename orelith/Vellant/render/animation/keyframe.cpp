/*
 * Finds the pair of key values, or the stretch of path, around a progress and writes the blend of
 * them to the presentation layer. apply goes through segment_fraction, which asks segment for the
 * bounds and turns them into a local fraction, then branches to the path or the value list; a path
 * wins when both are set. In discrete mode next_time uses the same segment search, so the
 * requested frames agree with what apply shows. Paced key times have to be computed beforehand,
 * since segment only reads the stored vector.
 */
#include "render/animation/keyframe.h"

#include "render/model/layer-atoms.h"
#include "render/model/array.h"
#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/path.h"
#include "render/model/show.h"
#include "render/model/timing-function.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-log.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <initializer_list>
#include <cstring>

namespace TN {
namespace Render {

namespace {

// Both the stride between segments' curves in _timing_functions and the count a whole-animation
// curve must have before next_time inverts it.
constexpr uint32_t kKeyframeCubicFloats = 4;
constexpr double kKeyframeHalfTurn = 3.14159265358979323846;

// The length of a value for paced key times.
float keyframe_animation_value_length(const Object *value)
{
    if (!value || value->type() != kTypeVector)
        return 0;
    const Vector *vector = static_cast<const Vector *>(value);
    if (vector->count() == 0)
        return 0;
    if (vector->count() == 1)
        return (*vector)[0];
    // The components are treated as one vector, so (3, 4) has length 5.
    float sum = 0;
    for (uint32_t i = 0; i < vector->count(); ++i)
        sum += (*vector)[i] * (*vector)[i];
    return std::sqrt(sum);
}

} // namespace

KeyframeAnimation::KeyframeAnimation()
{
    live_count_add(type_number, 1);
}

KeyframeAnimation::~KeyframeAnimation()
{
    for (Object *value : {static_cast<Object *>(_values), static_cast<Object *>(_key_times),
                          static_cast<Object *>(_timing_functions), static_cast<Object *>(_path)})
        if (value)
            Object::unref(value);
    live_count_add(type_number, -1);
}

void KeyframeAnimation::set_values(Array *values)
{
    object_assign(_values, values);
}

void KeyframeAnimation::set_key_times(Vector *key_times)
{
    object_assign(_key_times, key_times);
}

void KeyframeAnimation::set_timing_functions(Vector *functions)
{
    object_assign(_timing_functions, functions);
}

void KeyframeAnimation::set_path(Path *path)
{
    object_assign(_path, path);
}

void KeyframeAnimation::compute_paced_key_times()
{
    uint32_t n = 0;
    const float *path_lengths = nullptr;
    // Values come first here and the path serves only when there are none.
    if (_values && _values->count() > 0) {
        n = _values->count();
    } else if (_path) {
        n = _path->segment_count();
        path_lengths = _path->segment_lengths();
        if (!path_lengths)
            return;
    }
    if (n == 0)
        return;
    // One slot more than there are lengths, because slot 0 holds the starting time 0.
    FloatScratch times(size_t(n) + 1);
    if (!times.ok())
        return;
    // The lengths go into times[1..n] first, then become the running sums.
    float total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float length = path_lengths ? path_lengths[i] : keyframe_animation_value_length(_values->get(i));
        times.data()[i + 1] = length;
        total += length;
    }
    // Written as a negated comparison so that a NaN total is refused as well; dividing by such a
    // total would give unusable key times.
    if (!(total > 0) || !std::isfinite(total))
        return;
    float sum = 0;
    times.data()[0] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += times.data()[i + 1];
        // Lengths 1 and 3 give the times 0, 0.25 and 1.
        times.data()[i + 1] = sum / total;
    }
    Vector *key_times = Vector::new_vector(n + 1, times.data());
    if (!key_times)
        return;
    set_key_times(key_times);
    // The setter has retained the vector, so the reference from its creation is given up here.
    Object::unref(key_times);
}

uint32_t KeyframeAnimation::segment(double t, double *start, double *end) const
{
    const uint32_t c = _key_times ? _key_times->count() : 0;
    if (c > 0) {
        const float *times = _key_times->values();
        // Starts at the last key time, which stays the answer when no later time exceeds t. With
        // times 0, 0.25 and 1, t = 0.5 gives segment 1 from 0.25 to 1, while t = 1 gives segment 2
        // with both ends 1.
        uint32_t i = c - 1;
        for (uint32_t j = 0; j + 1 < c; ++j) {
            // The strict comparison puts a t that equals a key time in the segment starting there,
            // and passes over empty segments between equal times.
            if (times[j + 1] > t) {
                i = j;
                break;
            }
        }
        *start = times[i];
        *end = i + 1 < c ? times[i + 1] : times[i];
        return i;
    }
    // Without key times, interpolation needs a pair of values per segment, so 5 values make 4
    // segments; discrete mode gives each value a segment of its own and makes 5.
    int64_t s = 0;
    if (_path)
        s = _path->segment_count();
    else if (_values)
        s = _calculation_mode == kCalculationDiscrete ? int64_t(_values->count()) : int64_t(_values->count()) - 1;
    if (s <= 0) {
        *start = 0;
        *end = 1;
        return 0;
    }
    // The last test sends NaN to 0, because converting NaN to an integer below would be undefined.
    const double clamped = t < 0 ? 0 : t > 1 ? 1 : t == t ? t : 0;
    // With 4 segments, 0.6 falls in segment 2, from 0.5 to 0.75. Progress 1 would give index 4 and
    // is pulled back to 3.
    int64_t i = int64_t(std::floor(double(s) * clamped));
    if (i >= s)
        i = s - 1;
    *start = double(i) / double(s);
    *end = *start + 1 / double(s);
    return uint32_t(i);
}

double KeyframeAnimation::segment_fraction(double t, uint32_t *index, bool *past_end) const
{
    double start, end;
    const uint32_t i = segment(t, &start, &end);
    *index = i;
    *past_end = _key_times && _key_times->count() > 0 && i == _key_times->count() - 1;
    // The second test covers the last key time, where start equals end and the division below
    // would be by zero.
    if (_calculation_mode == kCalculationDiscrete || !(end > start))
        return 0;
    double f = (t - start) / (end - start);
    // Paced mode skips the curves, which would disturb its even speed. A segment without a full
    // set of four floats stays linear: 8 floats serve segments 0 and 1 only.
    if (_calculation_mode != kCalculationPaced && _timing_functions &&
        i < _timing_functions->count() / kKeyframeCubicFloats)
        f = timing_function_value(_timing_functions->values() + size_t(i) * kKeyframeCubicFloats, f, timing_epsilon());
    return f;
}

void KeyframeAnimation::apply(AnimationApplyState &state, double progress, int32_t iteration)
{
    Layer *presentation = state.presentation();
    if (!presentation)
        return;
    uint32_t index;
    bool past_end;
    const float f = float(segment_fraction(progress, &index, &past_end));
    if (_path)
        apply_path(state, presentation, index, f, iteration);
    else
        apply_values_list(state, presentation, index, past_end, f, iteration);
}

void KeyframeAnimation::apply_path(AnimationApplyState &, Layer *presentation, uint32_t index, float f, int32_t k)
{
    // Either flag asks for the angle; without them point_at gets a null pointer and the transform
    // is left alone.
    const bool rotate = has_flags(kAnimationClassFlag80 | kAnimationClassFlag100);
    DRPoint first = {0, 0}, point, last = {0, 0};
    double angle = 0;
    if (!_path->point_at(&first, int32_t(index), f, &point, &last, rotate ? &angle : nullptr))
        return;
    ValueFloats first_value, last_value;
    if (has_flags(kAnimationCumulative) && first_value.resize(2) && last_value.resize(2)) {
        first_value.data()[0] = first.x;
        first_value.data()[1] = first.y;
        last_value.data()[0] = last.x;
        last_value.data()[1] = last.y;
    }
    const float values[2] = {point.x, point.y};
    // The point already lies at fraction f, so no second value is passed to blend with.
    apply_values(values, presentation, 2, nullptr, first_value, last_value, k, f);
    if (!rotate)
        return;
    if (has_flags(kAnimationClassFlag100))
        angle += kKeyframeHalfTurn;
    TNTransform3D rotation;
    TNTransform3DMakeRotation_(&rotation, angle, 0, 0, 1);
    const uint32_t transform_key = kAtomTransform;
    // All 16 floats are written starting at m11, so the rotation replaces the whole transform
    // rather than adding to it.
    presentation->set_values(KeyPath::make(&transform_key, 1), 0, 16, &rotation.m11);
}

void KeyframeAnimation::apply_values_list(AnimationApplyState &, Layer *presentation, uint32_t index, bool past_end,
                                          float f, int32_t k)
{
    const uint32_t count = _values ? _values->count() : 0;
    if (count == 0)
        return;
    // Both indices are held to the last value. With 3 values, index 1 blends values 1 and 2, while
    // index 2 or above uses value 2 for both ends.
    const uint32_t a_index = past_end || index >= count - 1 ? count - 1 : index;
    const uint32_t b_index = past_end || index + 1 >= count - 1 ? count - 1 : index + 1;
    Object *a = _values->get(a_index);
    Object *b = _values->get(b_index);
    if (!a || !b)
        return;
    if (a->type() == kTypeVector && b->type() == kTypeVector) {
        const Vector *from = static_cast<const Vector *>(a);
        const Vector *to = static_cast<const Vector *>(b);
        // Vectors of different sizes are blended over their common components only, which keeps
        // the reads inside both.
        const uint32_t n = from->count() < to->count() ? from->count() : to->count();
        if (n == 0)
            return;
        ValueFloats first_value, last_value;
        // A cumulative animation needs the first and last values as floats; if either cannot be
        // copied, nothing is written.
        if (has_flags(kAnimationCumulative) &&
            !(copy_values(_values->get(0), first_value, true) && copy_values(_values->get(count - 1), last_value, true)))
            return;
        apply_values(from->values(), presentation, n, to->values(), first_value, last_value, k, f);
        return;
    }
    Object *value = interpolate_objects(a, b, f);
    if (!value)
        return;
    presentation->set_object_for_key_path(value, key_path());
    // The interpolated object is owned here, so it is released once the layer has been given it.
    Object::unref(value);
}

void KeyframeAnimation::next_time(double parent_time, double &next)
{
    if (_calculation_mode != kCalculationDiscrete) {
        Animation::next_time(parent_time, next);
        return;
    }
    double progress = parent_time;
    // The variable enters as parent time and returns as progress. It hides the method of the same
    // name, hence the explicit this.
    if (!this->progress(progress, nullptr))
        return;
    double start, end;
    segment(progress, &start, &end);
    // From the last key time on, the value no longer changes within this pass, so no frame is
    // requested.
    if (!(end > progress))
        return;
    const double duration = timing()->duration();
    if (!std::isfinite(duration))
        return;
    // Segment ends are measured after the animation's timing curve, so the curve is inverted to
    // find when that progress is reached. Without a curve, an end of 0.25 in a duration of 4 falls
    // at time 1.
    double end_progress = end;
    if (timing_function() && timing_function()->count() == kKeyframeCubicFloats)
        end_progress = timing_function_inverse(timing_function()->values(), end, timing_epsilon());
    double time = end_progress * duration;
    timing()->parent_time(time, parent_time);
    // next may already hold an earlier request, so it is only ever lowered.
    if (time < next)
        next = time;
}

void KeyframeAnimation::show(int level, uint32_t flags)
{
    show_property_head(level, flags);
    static const char *const names[] = {"values", "keyTimes", "timingFunctions", "path"};
    // The order must match names, as the loop pairs the two arrays by index.
    Object *const objects[] = {_values, _key_times, _timing_functions, _path};
    for (int i = 0; i < 4; ++i) {
        show_indent(level + 1);
        x_log("(%s ", names[i]);
        show_object(objects[i], level + 2, flags);
        x_log(")");
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
