/*
 * Turns one or three input floats into a 4 by 4 transform, through a table of makers indexed by
 * function number. NamedFunction::shared gives out one object per number, and apply looks up that
 * number's row and runs its maker over strided arrays. Every table access goes through info, whose
 * range check turns a bad number into a null row that the callers answer with null, 0 or false.
 */
#include "render/model/function.h"

#include "x-log.h"

#include <Orelith/TNTransform3D.h>

#include <atomic>
#include <cstring>

namespace TN {
namespace Render {

namespace {

// A maker reads exactly as many floats as its table row's inputs says and must write the whole
// transform, since apply passes it an uninitialised one.
typedef void (*TransformMaker)(const float *in, TNTransform3D *out);

void rotate_x(const float *in, TNTransform3D *out) { TNTransform3DMakeRotation_(out, in[0], 1, 0, 0); }
void rotate_y(const float *in, TNTransform3D *out) { TNTransform3DMakeRotation_(out, in[0], 0, 1, 0); }
void rotate_z(const float *in, TNTransform3D *out) { TNTransform3DMakeRotation_(out, in[0], 0, 0, 1); }

// Starting from the identity keeps m44 at 1 and the entries off the diagonal at 0.
void scale(const float *in, TNTransform3D *out)
{
    *out = TNTransform3DIdentity;
    out->m11 = in[0];
    out->m22 = in[1];
    out->m33 = in[2];
}

void scale_x(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m11 = in[0]; }
void scale_y(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m22 = in[0]; }
void scale_z(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m33 = in[0]; }

// The translation sits in the fourth row: inputs (10, 20, 0) give m41 = 10 and m42 = 20.
void translate(const float *in, TNTransform3D *out)
{
    *out = TNTransform3DIdentity;
    out->m41 = in[0];
    out->m42 = in[1];
    out->m43 = in[2];
}

void translate_x(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m41 = in[0]; }
void translate_y(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m42 = in[0]; }
void translate_z(const float *in, TNTransform3D *out) { *out = TNTransform3DIdentity; out->m43 = in[0]; }

struct NamedFunctionInfo {
    const char *name;
    uint32_t inputs;
    TransformMaker make;
};

// Indexed by NamedFunctionNumber, so the rows must stay in the order of that enum.
const NamedFunctionInfo kNamedFunctions[kNamedFunctionCount] = {
    {"rotateX", 1, rotate_x},       {"rotateY", 1, rotate_y},         {"rotateZ", 1, rotate_z},
    {"scale", 3, scale},            {"scaleX", 1, scale_x},           {"scaleY", 1, scale_y},
    {"scaleZ", 1, scale_z},         {"translate", 3, translate},      {"translateX", 1, translate_x},
    {"translateY", 1, translate_y}, {"translateZ", 1, translate_z},
};

constexpr uint32_t kTransformFloats = 16;
// apply copies sizeof transform bytes per value while output_count promises 16 floats; this keeps
// the two equal.
static_assert(sizeof(TNTransform3D) == kTransformFloats * sizeof(float), "a transform is 16 floats");

const NamedFunctionInfo *info(int32_t number)
{
    return number >= 0 && number < kNamedFunctionCount ? &kNamedFunctions[number] : nullptr;
}

// Static storage, so every slot starts null; a filled slot keeps its object's first reference and
// is not cleared again.
std::atomic<NamedFunction *> shared_functions[kNamedFunctionCount];

} // namespace

Function::Function()
{
    live_count_add(type_number, 1);
}

Function::~Function()
{
    live_count_add(type_number, -1);
}

NamedFunction::NamedFunction(int32_t number) : _number(number)
{
}

NamedFunction *NamedFunction::shared(int32_t number)
{
    if (!info(number))
        return nullptr;
    std::atomic<NamedFunction *> &slot = shared_functions[number];
    NamedFunction *function = slot.load(std::memory_order_acquire);
    if (!function) {
        NamedFunction *made = new NamedFunction(number);
        // When another thread published first, the failed exchange loads that thread's object into
        // function, and the one made here is dropped.
        if (slot.compare_exchange_strong(function, made, std::memory_order_acq_rel, std::memory_order_acquire))
            function = made;
        else
            Object::unref(made);
    }
    // The caller's reference comes on top of the slot's own, so balanced releases never destroy
    // the shared object.
    return static_cast<NamedFunction *>(Object::ref(function));
}

const char *NamedFunction::name(int32_t number)
{
    const NamedFunctionInfo *i = info(number);
    return i ? i->name : nullptr;
}

uint32_t NamedFunction::input_count() const
{
    const NamedFunctionInfo *i = info(_number);
    return i ? i->inputs : 0;
}

uint32_t NamedFunction::output_count() const
{
    return info(_number) ? kTransformFloats : 0;
}

bool NamedFunction::apply(uint32_t count, const float *inputs, size_t input_stride, float *outputs,
                          size_t output_stride) const
{
    const NamedFunctionInfo *i = info(_number);
    if (!i)
        return false;
    const char *in = reinterpret_cast<const char *>(inputs);
    char *out = reinterpret_cast<char *>(outputs);
    // For rotateZ with count 2, an input stride of 4 and an output stride of 64, angles are read
    // at bytes 0 and 4 and transforms written at bytes 0 and 64.
    for (uint32_t n = 0; n < count; ++n, in += input_stride, out += output_stride) {
        // Three is the largest inputs in kNamedFunctions; a function with more needs a larger
        // buffer.
        float values[3];
        // Copied by bytes because a byte stride need not leave the floats aligned.
        std::memcpy(values, in, i->inputs * sizeof(float));
        TNTransform3D transform;
        i->make(values, &transform);
        std::memcpy(out, &transform, sizeof transform);
    }
    return true;
}

void NamedFunction::show(int, uint32_t)
{
    const char *function_name = name(_number);
    x_log("(function %s)", function_name ? function_name : "<unknown>");
}

} // namespace Render
} // namespace TN
