// The per-frame walk over a context's committed tree and the bounds pass after it. The layer-tree
// update (timing, animations, presentation copies, sublayer and mask nodes, depth sorting) and the
// bounds, opaque-area and damage pass are built on these entry points; until then a context's
// root node shows its committed root layer alone: it holds the layer and its place in the view,
// has no children, no bounds and no opaque area, and lowers no next time.

#include "render/render-update.h"

#include "render/render-layer.h"

namespace TN {
namespace Render {

void Update::update_layer(LayerNode *node, Layer *layer, UpdateWalk &)
{
    if (node->layer != layer) {
        // A renderer may still draw the layer this node held: it goes when the update does.
        defer_release(node->layer);
        node->layer = static_cast<Layer *>(Object::ref(layer));
    }
    node->update_transform();
}

void Update::update_bounds(LayerNode *, const IntRect &)
{
}

void Update::dispose_adjusters()
{
}

void Update::fix_transform_layers()
{
}

} // namespace Render
} // namespace TN
