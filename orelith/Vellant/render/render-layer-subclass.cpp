/*
 * Gives a layer subclass neutral defaults: copy shares the same object under one more reference,
 * hit_test misses, get_float_values reports 0 values, and the remaining hooks do nothing.
 */
#include "render/render-layer-subclass.h"

namespace TN {
namespace Render {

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

void LayerSubclass::set_float_values(uint32_t, const uint32_t *, uint32_t, uint32_t, const float *)
{
}

} // namespace Render
} // namespace TN
