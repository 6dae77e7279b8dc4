/*
 * Gives the layer kinds neutral behaviour to inherit: the hooks do nothing, and the queries answer
 * false, 0 or null, so a kind overrides only what it supports.
 */
#include "render/layers/subclass.h"

namespace TN {
namespace Render {

// Sharing is enough for a kind without per-copy state; the caller owns the added reference.
LayerSubclass *LayerSubclass::copy()
{
    return static_cast<LayerSubclass *>(Object::ref(this));
}

void LayerSubclass::commit(Context *, Layer *, Handle *)
{
}

bool LayerSubclass::hit_test(const Layer *, DRPoint)
{
    return false;
}

uint32_t LayerSubclass::get_float_values(uint32_t, const uint32_t *, uint32_t, float *, float **)
{
    return 0;
}

bool LayerSubclass::has_key_path(uint32_t, const uint32_t *)
{
    return false;
}

Object *LayerSubclass::value_for_key_path(uint32_t, const uint32_t *)
{
    return nullptr;
}

void LayerSubclass::set_value_for_key_path(Object *, uint32_t, const uint32_t *)
{
}

void LayerSubclass::set_float_values(uint32_t, const uint32_t *, uint32_t, uint32_t, const float *)
{
}

bool LayerSubclass::update(Layer *, double)
{
    return false;
}

bool LayerSubclass::preserves_depth() const
{
    return false;
}

bool LayerSubclass::get_box(const Layer *, float[6])
{
    return false;
}

// The bounds are left unwritten, so a caller must test the result before reading them.
bool LayerSubclass::get_bounds(const Layer *, DRRect *)
{
    return false;
}

Context *LayerSubclass::hosted_context()
{
    return nullptr;
}

void LayerSubclass::accept(LayerSubclassVisitor &)
{
}

} // namespace Render
} // namespace TN
