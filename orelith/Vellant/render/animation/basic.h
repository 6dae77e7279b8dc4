#ifndef ORELITH_RENDER_ANIMATION_BASIC_H
#define ORELITH_RENDER_ANIMATION_BASIC_H

#include "render/animation/property.h"

namespace TN {
namespace Render {

// An animation from one value to another. Of the from, to and by values any may be missing: a
// missing end is taken from the layer (the presentation layer's current value for the start, the
// model layer's for the end), a by value offsets the other end. Values are Vectors for numeric
// properties and any render object for object-valued ones (interpolated by the objects themselves).
//
// Flag kAnimationClassFlag80 rounds the change (not the result) to whole numbers; a start or end
// angle moves a two-component value along an arc.
class BasicAnimation : public PropertyAnimation, public ObjectType<kTypeBasicAnimation>, public X::Allocator {
public:
    BasicAnimation();
    ~BasicAnimation() override;

    Object *from_value() const { return _from; }
    Object *to_value() const { return _to; }
    Object *by_value() const { return _by; }
    float start_angle() const { return _start_angle; }
    float end_angle() const { return _end_angle; }
    // Each retains the new value and releases the old one; the same value changes nothing.
    void set_from_value(Object *value);
    void set_to_value(Object *value);
    void set_by_value(Object *value);
    void set_start_angle(float angle) { _start_angle = angle; }
    void set_end_angle(float angle) { _end_angle = angle; }

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    void interpolate_values(uint32_t count, float *out, const float *from, const float *to, float t) const override;
    void apply(AnimationApplyState &state, double progress, int32_t iteration) override;
    // False without a timing or key path. Without from, to and by values, the from value is read
    // from layer as it looks at the animation's begin time (its earlier animations applied).
    bool prepare(Layer *layer) override;

private:
    void apply_objects(AnimationApplyState &state, Layer *presentation, float t);
    // The start and end floats by the from/to/by cases; false when nothing is to be written.
    bool end_values(AnimationApplyState &state, Layer *presentation, ValueFloats &start, ValueFloats &end) const;

    Object *_from = nullptr;
    Object *_to = nullptr;
    Object *_by = nullptr;
    float _start_angle = 0;
    float _end_angle = 0;
};

} // namespace Render
} // namespace TN

#endif
