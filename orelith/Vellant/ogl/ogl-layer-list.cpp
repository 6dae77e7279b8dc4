// Seam for the graph builder: until layer records exist, a root node makes no record and the frame
// draws nothing of the tree (it still sets up, collects and counts the frame).

#include "ogl/ogl-layer-list.h"

namespace TN {
namespace OGL {

Layer *build_layer_list(Context *, Render::LayerNode *, Layer *list)
{
    return list;
}

void render_layer_list(Context *, Layer *, Gstate *)
{
}

} // namespace OGL
} // namespace TN
