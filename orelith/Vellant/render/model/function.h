#ifndef ORELITH_RENDER_MODEL_FUNCTION_H
#define ORELITH_RENDER_MODEL_FUNCTION_H

#include "render/model/object.h"

#include <cstddef>
#include <cstdint>

namespace TN {
namespace Render {

// A value function: turns the few numbers an animation interpolates (an angle, a scale, a
// translation) into the value written to the property, so that a rotation from 0 to 2 pi animates
// a transform without interpolating matrices. Immutable; any thread may apply it.
class Function : public Object, public ObjectType<kTypeFunction> {
public:
    // Input floats per value, and output floats per value.
    virtual uint32_t input_count() const = 0;
    virtual uint32_t output_count() const = 0;
    // The named-function number, or -1 for any other function.
    virtual int32_t named_type() const { return -1; }
    // Maps count values. Strides are in bytes; a stride of 0 reads or writes the same place for
    // every value. False when the function cannot map.
    virtual bool apply(uint32_t count, const float *inputs, size_t input_stride, float *outputs,
                       size_t output_stride) const = 0;

    uint32_t type() const override { return type_number; }

protected:
    Function();
    ~Function() override;
};

// The value functions the interface names, each giving a 3-D transform (16 floats):
enum NamedFunctionNumber : int32_t {
    kFunctionRotateX = 0,      // 1 input: rotation by the angle (radians) about (1, 0, 0)
    kFunctionRotateY = 1,      // about (0, 1, 0)
    kFunctionRotateZ = 2,      // about (0, 0, 1)
    kFunctionScale = 3,        // 3 inputs: the diagonal x, y, z
    kFunctionScaleX = 4,       // 1 input each: one diagonal entry
    kFunctionScaleY = 5,
    kFunctionScaleZ = 6,
    kFunctionTranslate = 7,    // 3 inputs: the translation x, y, z
    kFunctionTranslateX = 8,   // 1 input each: one translation entry
    kFunctionTranslateY = 9,
    kFunctionTranslateZ = 10,
    kNamedFunctionCount = 11,
};

class NamedFunction : public Function, public X::Allocator {
public:
    explicit NamedFunction(int32_t number);

    // The process-wide function of the number, retained; null for a number outside 0 to 10.
    // Made on first use and published lock-free: threads racing for one number all get the same
    // object. The shared functions live for the life of the process.
    static NamedFunction *shared(int32_t number);

    // The function's name ("rotateX" ... "translateZ"), or null for a number outside 0 to 10.
    static const char *name(int32_t number);

    // Counts are 0 and apply fails for a number outside 0 to 10.
    uint32_t input_count() const override;
    uint32_t output_count() const override;
    int32_t named_type() const override { return _number; }
    bool apply(uint32_t count, const float *inputs, size_t input_stride, float *outputs,
               size_t output_stride) const override;

    void show(int level, uint32_t flags) override;

private:
    int32_t _number;
};

} // namespace Render
} // namespace TN

#endif
