// What a handle holds for the update and the layer hosts. The flags a commit leaves for the next
// update belong to the layer-tree update, and layer hosts to the layer kinds; until those exist no
// update reads the flags and no layer carries a host, so these are the whole of what a handle can
// meet there.

#include "render/render-handle.h"

#include "render/render-layer-node.h"
#include "render/render-layer-subclass.h"

namespace TN {
namespace Render {

void Handle::release_layer_node()
{
    LayerNode *node = _layer_node;
    if (!node)
        return;
    _layer_node = nullptr;
    node->handle = nullptr;
    LayerNode::unref(node);
}

void Handle::mark_changed(uint32_t, Layer *)
{
}

void detach_layer_host(LayerSubclass *)
{
}

} // namespace Render
} // namespace TN
