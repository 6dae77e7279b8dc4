#ifndef ORELITH_RENDER_ANIMATION_KEYFRAME_H
#define ORELITH_RENDER_ANIMATION_KEYFRAME_H

#include "render/animation/property.h"

namespace TN {
namespace Render {

class Array;
class Path;

// An animation through a list of values (or along a path), one segment between each pair. Key
// times (non-decreasing, 0 to 1) place the values in the progress; without them the segments are
// equal. Each segment may have its own cubic timing function (4 floats per segment).
//
// Calculation modes: linear interpolates inside a segment; discrete holds each value for its whole
// segment and asks for frames only at segment ends; paced takes key times from the lengths of the
// values (compute_paced_key_times, run by the commit). With a path, flag kAnimationClassFlag80
// turns the layer along the path and kAnimationClassFlag100 does so turned by half a turn.
class KeyframeAnimation : public PropertyAnimation, public ObjectType<kTypeKeyframeAnimation>, public X::Allocator {
public:
    enum : uint8_t { kCalculationLinear = 0, kCalculationDiscrete = 1, kCalculationPaced = 2 };

    KeyframeAnimation();
    ~KeyframeAnimation() override;

    Array *values() const { return _values; }
    Vector *key_times() const { return _key_times; }
    Vector *timing_functions() const { return _timing_functions; }
    Path *path() const { return _path; }
    uint8_t calculation_mode() const { return _calculation_mode; }
    // Each retains the new value and releases the old one; the same value changes nothing.
    void set_values(Array *values);
    void set_key_times(Vector *key_times);
    void set_timing_functions(Vector *functions);
    void set_path(Path *path);
    void set_calculation_mode(uint8_t mode) { _calculation_mode = mode; }

    // The key times from the lengths of the values (a value of one float its own size, of more the
    // square root of the sum of squares), or of the path's segments without values: n + 1 times
    // from 0, each the sum of the lengths before it over the total. Lengths all 0 keep the key
    // times already set.
    void compute_paced_key_times();

    // The segment of progress t, with its start and end progress. At or after the last key time it
    // is the last key time's segment, ending there too (start equals end).
    uint32_t segment(double t, double *start, double *end) const;

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    void apply(AnimationApplyState &state, double progress, int32_t iteration) override;
    // Discrete mode lowers the next time to the end of the current segment.
    void next_time(double parent_time, double &next) override;

private:
    // The segment and its local fraction (timing function applied); false when nothing is written.
    double segment_fraction(double t, uint32_t *index, bool *past_end) const;
    void apply_path(AnimationApplyState &state, Layer *presentation, uint32_t index, float f, int32_t k);
    void apply_values_list(AnimationApplyState &state, Layer *presentation, uint32_t index, bool past_end, float f,
                           int32_t k);

    Array *_values = nullptr;
    Vector *_key_times = nullptr;
    Vector *_timing_functions = nullptr;
    Path *_path = nullptr;
    uint8_t _calculation_mode = kCalculationLinear;
};

} // namespace Render
} // namespace TN

#endif
