// A context's damage: what the next update must redraw. It is kept as a shape while that stays
// small, and as its bounding rectangle once the shape would grow beyond kDamageShapeMaxWords, so
// that many small invalidations cost a bounded amount.

#include "render/context/context.h"

namespace TN {
namespace Render {

void Context::add_damage_rect(const IntRect &rect)
{
    if (rect.is_empty())
        return;
    if (!_damage_shape) {
        _damage_rect.unite(rect);
        return;
    }
    shape_union_rect_into(&_damage_shape, rect);
    fold_damage_shape();
}

void Context::add_damage_shape(Shape *shape)
{
    if (!shape || shape_is_empty(shape))
        return;
    if (!_damage_shape) {
        _damage_rect.unite(shape_get_bounds(shape));
        return;
    }
    shape_union_into(&_damage_shape, shape);
    fold_damage_shape();
}

void Context::fold_damage_shape()
{
    if (shape_word_count(_damage_shape) <= kDamageShapeMaxWords)
        return;
    _damage_rect = shape_get_bounds(_damage_shape);
    shape_release(_damage_shape);
    _damage_shape = nullptr;
}

void Context::reset_damage()
{
    shape_release(_damage_shape);
    _damage_shape = shape_empty();
}

void Context::release_damage()
{
    shape_release(_damage_shape);
    _damage_shape = nullptr;
    shape_release(_visible_shape);
    _visible_shape = nullptr;
}

} // namespace Render
} // namespace TN
