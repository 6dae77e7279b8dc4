#ifndef ORELITH_RENDER_MODEL_VECTOR_H
#define ORELITH_RENDER_MODEL_VECTOR_H

#include "render/model/object.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRGeometry.h>

namespace TN {
namespace Render {

// An immutable list of floats in one block: the one representation of every numeric property
// value (a number, point, size, colour, rectangle as two corners, affine or 3-D transform,
// control points, keyframe values).
class Vector : public Object, public ObjectType<kTypeVector> {
public:
    // Floats copied from source (zero-filled when it is null); null when the block cannot be had.
    static Vector *new_vector(uint32_t count, const float *source);
    // {x, y, x + width, y + height}.
    static Vector *new_with_rect(DRRect rect);
    // The colour's components in the colour space, red, green and blue premultiplied by alpha.
    static Vector *new_with_dr_color(DRColorRef color, DRColorSpaceRef space);

    uint32_t count() const { return _count; }
    const float *values() const { return data(); }
    float operator[](uint32_t index) const { return data()[index]; }

    // The value read as {x0, y0, x1, y1}; the null rectangle with fewer than 4 floats.
    DRRect rect() const;
    // The value read as (a, b, c, d, tx, ty); the identity with fewer than 6 floats.
    DRAffineTransform affine() const;
    // The value read as a 3-D transform m11 ... m44; the identity with fewer than 16 floats.
    void transform(float out[16]) const;

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    // Only finalize frees a vector: it alone knows the block's size.
    static void operator delete(void *, size_t) { std::abort(); }

private:
    explicit Vector(uint32_t count);
    ~Vector() override;

    static size_t block_size(uint32_t count) { return sizeof(Vector) + size_t(count) * sizeof(float); }
    float *data() const { return reinterpret_cast<float *>(const_cast<Vector *>(this) + 1); }

    uint32_t _count;
};

} // namespace Render
} // namespace TN

#endif
