#ifndef ORELITH_RENDER_ANIMATION_PROPERTY_H
#define ORELITH_RENDER_ANIMATION_PROPERTY_H

#include "render/animation/animation.h"
#include "render/animation/scratch.h"

namespace TN {
namespace Render {

class Function;

// An animation of one layer property named by a key path, with an optional value function that
// turns the interpolated numbers into the value written (an angle into a rotation, say).
//
// Values travel as short runs of floats: a Vector gives its floats, a Layer the floats of the key
// path read from it, anything else none. Evaluation writes only the state's presentation layer.
class PropertyAnimation : public Animation {
public:
    KeyPath key_path() const { return _key_path; }
    Function *value_function() const { return _value_function; }
    // Takes over the key path's block; the old one is freed. The same word changes nothing.
    void set_key_path(KeyPath path);
    void set_value_function(Function *function);

    // out[i] = from[i] + (to[i] - from[i]) x t.
    virtual void interpolate_values(uint32_t count, float *out, const float *from, const float *to, float t) const;

    // The floats of value into out: a Vector's floats (beyond 16 in a block of their own when
    // allow_block, else only the first 16), the key path's floats read from a Layer, else none.
    // False only when memory for a block is short.
    bool copy_values(Object *value, ValueFloats &out, bool allow_block) const;

    // Interpolates from towards to (null: from as it is) at t, adds the accumulation of iteration
    // k when cumulative (first when autoreversing, else last), and writes the n floats into layer
    // through the value function when there is one.
    void apply_values(const float *from, Layer *layer, uint32_t n, const float *to, const ValueFloats &first,
                      const ValueFloats &last, int32_t k, float t) const;

    // The write flags: bit 0 additive, bits 8 to 14 the object flags 0x200 to 0x8000.
    uint32_t write_flags() const { return (header() >> 17) & ~uint32_t(0xfe); }

protected:
    PropertyAnimation() = default;
    ~PropertyAnimation() override;

    // show_head, then the key path and value function lines.
    void show_property_head(int level, uint32_t flags);

private:
    void write_values(Layer *layer, uint32_t n, const float *values) const;

    KeyPath _key_path;
    Function *_value_function = nullptr;
};

} // namespace Render
} // namespace TN

#endif
