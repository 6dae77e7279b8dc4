/*
 * Builds, reads and frees float lists whose values lie in the same block, directly behind the
 * object. The factories end in new_vector, the readers give a neutral value when the list is too
 * short, and finalize frees the block with the same size that new_vector asked for.
 */
#include "render/model/vector.h"

#include "geometry/color.h"
#include "x-log.h"

#include <cstring>
#include <new>

namespace TN {
namespace Render {

Vector::Vector(uint32_t count) : _count(count)
{
    live_count_add(type_number, 1);
}

Vector::~Vector()
{
    live_count_add(type_number, -1);
}

Vector *Vector::new_vector(uint32_t count, const float *source)
{
    void *block = x_alloc(block_size(count));
    if (!block)
        return nullptr;
    Vector *vector = ::new (block) Vector(count);
    if (source)
        std::memcpy(vector->data(), source, count * sizeof(float));
    else
        std::memset(vector->data(), 0, count * sizeof(float));
    return vector;
}

Vector *Vector::new_with_rect(DRRect rect)
{
    const float corners[4] = {rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                              rect.origin.y + rect.size.height};
    return new_vector(4, corners);
}

Vector *Vector::new_with_dr_color(DRColorRef color, DRColorSpaceRef space)
{
    float components[4] = {0, 0, 0, 0};
    TN::get_color_components(color, space, components);
    // Components {1, 0.5, 0, 0.5} are stored as {0.5, 0.25, 0, 0.5}; alpha itself stays as it is.
    for (int i = 0; i < 3; ++i)
        components[i] *= components[3];
    return new_vector(4, components);
}

DRRect Vector::rect() const
{
    if (_count < 4)
        return DRRectNull;
    const float *v = data();
    // {10, 20, 40, 60} gives origin (10, 20) and size 30 by 40, undoing new_with_rect.
    return DRRect{{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}};
}

DRAffineTransform Vector::affine() const
{
    if (_count < 6)
        return DRAffineTransformIdentity;
    const float *v = data();
    return DRAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
}

void Vector::transform(float out[16]) const
{
    if (_count >= 16) {
        std::memcpy(out, data(), 16 * sizeof(float));
        return;
    }
    // Indexes 0, 5, 10 and 15 form the diagonal.
    for (int i = 0; i < 16; ++i)
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Vector::finalize()
{
    // Taken before the destructor runs, because _count must not be read afterwards.
    const size_t size = block_size(_count);
    this->~Vector();
    x_free(this, size);
}

void Vector::show(int, uint32_t)
{
    x_log("(vector");
    for (uint32_t i = 0; i < _count; ++i)
        x_log(" %g", data()[i]);
    x_log(")");
}

} // namespace Render
} // namespace TN
