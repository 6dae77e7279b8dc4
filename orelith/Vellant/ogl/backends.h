#ifndef ORELITH_OGL_BACKENDS_H
#define ORELITH_OGL_BACKENDS_H

// The makers behind the exported callbacks records, and the update-shape simplification.

namespace TN {
namespace Render {
class Update;
}
namespace OGL {

class Context;

// A Direct3D 9 renderer for the host's IDirect3DDevice9 (ogl/d3d9/context.h); null without a device.
Context *new_dx9_context(void *device, void *argument);
// A software renderer, or null when memory is short.
Context *new_software_context(void *device, void *argument);

// Replaces the update's region by its bounding rectangle when it covers more than half of it (any
// region of several rectangles with kFeatureRectangles).
void prepare_update_shape(Context *context, Render::Update *update);

} // namespace OGL
} // namespace TN

#endif
