/*
 * Carries animation values as runs of floats from vectors or layers, through interpolation and
 * accumulation, to a write on a layer. copy_values fills the ValueFloats; apply_values then picks
 * matrix, affine or plain float arithmetic by the key path and float count and hands the result to
 * write_values, which may run it through the value function. When scratch memory cannot be had,
 * nothing is written.
 */
#include "render/animation/property.h"

#include "geometry/transform-decompose.h"
#include "render/model/layer-atoms.h"
#include "render/model/function.h"
#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-alloc.h"
#include "x-log.h"

#include <Dravia/DRGeometry.h>
#include <Orelith/TNTransform3D.h>

#include <cstring>

namespace TN {
namespace Render {

namespace {

constexpr uint32_t kPropertyMatrixFloats = 16;
constexpr uint32_t kPropertyAffineFloats = 6;

// Under these keys a run of 16 or 6 floats is a matrix, which has to be blended and multiplied as
// a whole; other counts fall back to plain float arithmetic.
bool property_animation_is_transform_key(uint32_t key)
{
    return key == kAtomTransform || key == kAtomSublayerTransform || key == kAtomContentsTransform;
}

// out x a^k, by squaring, so a huge iteration number costs a few dozen products.
void property_animation_accumulate_matrix(TNTransform3D &out, const TNTransform3D &a, int32_t k)
{
    TNTransform3D base = a;
    // k must be positive, since a negative one would become a huge unsigned exponent. For k = 5,
    // binary 101, out is multiplied by a and then by a^4.
    for (uint32_t e = uint32_t(k); e; e >>= 1) {
        if (e & 1)
            TNTransform3DConcat_(&out, &out, &base);
        // The squaring after the highest bit is skipped because no later bit would use it.
        if (e > 1)
            TNTransform3DConcat_(&base, &base, &base);
    }
}

void property_animation_accumulate_affine(DRAffineTransform &out, const DRAffineTransform &a, int32_t k)
{
    DRAffineTransform base = a;
    for (uint32_t e = uint32_t(k); e; e >>= 1) {
        if (e & 1)
            out = DRAffineTransformConcat(out, base);
        if (e > 1)
            base = DRAffineTransformConcat(base, base);
    }
}

DRAffineTransform property_animation_affine(const float *v)
{
    return DRAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
}

} // namespace

PropertyAnimation::~PropertyAnimation()
{
    KeyPath::free(_key_path);
    if (_value_function)
        Object::unref(_value_function);
}

void PropertyAnimation::set_key_path(KeyPath path)
{
    // An equal word can refer to the same block, so freeing the old path here would leave the
    // member pointing at freed memory.
    if (path.word() == _key_path.word())
        return;
    KeyPath::free(_key_path);
    _key_path = path;
}

void PropertyAnimation::set_value_function(Function *function)
{
    object_assign(_value_function, function);
}

void PropertyAnimation::interpolate_values(uint32_t count, float *out, const float *from, const float *to,
                                           float t) const
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = from[i] + (to[i] - from[i]) * t;
}

bool PropertyAnimation::copy_values(Object *value, ValueFloats &out, bool allow_block) const
{
    // Emptying first means that null, or an object that is neither a vector nor a layer, gives
    // count 0 and still returns true.
    out.reset();
    if (!value)
        return true;
    if (value->type() == kTypeVector) {
        const Vector *vector = static_cast<const Vector *>(value);
        uint32_t count = vector->count();
        // Clamped to 16, the floats fit the inline buffer, so without allow_block the resize below
        // cannot fail.
        if (count > ValueFloats::kInline && !allow_block)
            count = ValueFloats::kInline;
        if (!out.resize(count))
            return false;
        std::memcpy(out.data(), vector->values(), size_t(count) * sizeof(float));
        return true;
    }
    if (value->type() == kTypeLayer) {
        // get_values starts with the inline buffer but may point buffer at a block of its own.
        // adopt takes whichever it is, and reset later frees only a block.
        float *buffer = out.inline_buffer();
        const uint32_t count =
            static_cast<const Layer *>(value)->get_values(_key_path, ValueFloats::kInline, buffer, &buffer);
        out.adopt(buffer, count);
    }
    return true;
}

void PropertyAnimation::apply_values(const float *from, Layer *layer, uint32_t n, const float *to,
                                     const ValueFloats &first, const ValueFloats &last, int32_t k, float t) const
{
    if (!layer || n == 0)
        return;
    FloatScratch scratch(n);
    if (!scratch.ok())
        return;
    float *out = scratch.data();
    // A cumulative iteration continues from where the one before it ended: at the last value, or
    // back at the first when the animation autoreverses.
    const ValueFloats *accumulation = nullptr;
    if (has_flags(kAnimationCumulative))
        accumulation = timing() && timing()->autoreverses() ? &first : &last;
    const bool transform_key = property_animation_is_transform_key(_key_path.component(0));

    if (transform_key && n == kPropertyMatrixFloats) {
        TNTransform3D matrix;
        TNTransform3D start;
        std::memcpy(&start, from, sizeof start);
        if (to) {
            TNTransform3D end;
            std::memcpy(&end, to, sizeof end);
            transform_interpolate(&matrix, start, end, t);
        } else {
            matrix = start;
        }
        // The power loop needs a positive k and a whole matrix to multiply; otherwise the
        // interpolated matrix is written without accumulation.
        if (accumulation && accumulation->count() >= kPropertyMatrixFloats && k > 0) {
            TNTransform3D a;
            std::memcpy(&a, accumulation->data(), sizeof a);
            property_animation_accumulate_matrix(matrix, a, k);
        }
        std::memcpy(out, &matrix, sizeof matrix);
    } else if (transform_key && n == kPropertyAffineFloats) {
        DRAffineTransform affine = property_animation_affine(from);
        if (to)
            affine = affine_interpolate(affine, property_animation_affine(to), t);
        if (accumulation && accumulation->count() >= kPropertyAffineFloats && k > 0)
            property_animation_accumulate_affine(affine, property_animation_affine(accumulation->data()), k);
        // Listed in the order property_animation_affine reads them, so the run does not depend on
        // the layout of DRAffineTransform.
        const float values[kPropertyAffineFloats] = {affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty};
        std::memcpy(out, values, sizeof values);
    } else {
        if (to)
            interpolate_values(n, out, from, to, t);
        else
            std::memcpy(out, from, size_t(n) * sizeof(float));
        // Plain floats add k times the accumulation: an interpolated 4 with a last value of 10 and
        // k = 2 gives 24. Unlike the matrix cases a negative k counts too, and floats beyond a
        // shorter accumulation stay as they are.
        if (accumulation && k != 0) {
            const uint32_t m = n < accumulation->count() ? n : accumulation->count();
            for (uint32_t i = 0; i < m; ++i)
                out[i] += float(k) * accumulation->data()[i];
        }
    }
    write_values(layer, n, out);
}

void PropertyAnimation::write_values(Layer *layer, uint32_t n, const float *values) const
{
    if (!_value_function) {
        layer->set_values(_key_path, write_flags(), n, values);
        return;
    }
    const uint32_t inputs = _value_function->input_count();
    const uint32_t outputs = _value_function->output_count();
    // The function would read past the end of a run shorter than its input count, so such a run is
    // dropped and the layer keeps its value.
    if (n < inputs || outputs == 0)
        return;
    FloatScratch result(outputs);
    if (!result.ok() || !_value_function->apply(1, values, 0, result.data(), 0))
        return;
    // The count written is the function's output count, which may differ from n.
    layer->set_values(_key_path, write_flags(), outputs, result.data());
}

void PropertyAnimation::show_property_head(int level, uint32_t flags)
{
    show_head(level, flags);
    show_indent(level + 1);
    x_log("(keyPath ");
    OBStringRef path = _key_path.copy_string();
    show_string(path);
    if (path)
        OBRelease(path);
    x_log(")");
    show_indent(level + 1);
    x_log("(function ");
    show_object(_value_function, level + 2, flags);
    x_log(")");
}

} // namespace Render
} // namespace TN
