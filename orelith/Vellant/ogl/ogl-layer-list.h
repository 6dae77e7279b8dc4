#ifndef ORELITH_OGL_LAYER_LIST_H
#define ORELITH_OGL_LAYER_LIST_H

// The frame's layer records: built from the update's root nodes and drawn in order. The graph
// builder lives with the layer records; the frame only calls these two.

namespace TN {
namespace Render {
struct LayerNode;
}
namespace OGL {

class Context;
struct Gstate;
struct Layer;

// Pushes the record of a root node (with an all-zero parent) at the front of list and returns the
// new head; list when the node makes no record.
Layer *build_layer_list(Context *context, Render::LayerNode *node, Layer *list);
// Draws the records of list under gstate.
void render_layer_list(Context *context, Layer *list, Gstate *gstate);

} // namespace OGL
} // namespace TN

#endif
