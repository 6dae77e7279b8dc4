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

} // namespace Render
} // namespace TN
