#ifndef ORELITH_OGL_LAYER_LIST_H
#define ORELITH_OGL_LAYER_LIST_H

// The frame's layer records: built from the nodes of one level and drawn bottom first, with the
// layers under an opaque layer clipped away (occlusion culling).

#include <cstdint>

namespace TN {
namespace Render {
struct LayerNode;
}
namespace OGL {

class Context;
struct Gstate;
struct Layer;

// Pushes the record of node (made under gstate, or the frame's root gstate when null) at the front
// of list and returns the new head; list when the node makes no record.
Layer *build_layer_list(Context *context, Render::LayerNode *node, Layer *list, const Gstate *gstate = nullptr,
                        Layer *parent = nullptr);
// Draws the records of list (topmost first) under gstate and releases them.
void render_layer_list(Context *context, Layer *list, Gstate *gstate);

// The visible region may hold at most this many shape words before culling gives up for the list.
constexpr int32_t kCullingShapeWords = 64;
// Set in a handle's flag word when culling gave up under its layer.
constexpr uint32_t kHandleCullingOverflow = 0x200000;

} // namespace OGL
} // namespace TN

#endif
