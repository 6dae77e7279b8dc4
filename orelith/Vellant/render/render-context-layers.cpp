// What a context does with layers and their handles. A layer is installed through a handle (its
// stable per-layer record); handles and committed render layers arrive with the layer commit, which
// replaces these bodies. Until then no layer or handle can be made, so a context holds only plain
// render objects, and these are the whole of what it can meet.

#include "render/render-context.h"

namespace TN {
namespace Render {

// Releases a dictionary entry; a handle is first invalidated so that it no longer points back here.
void Context::release_entry(Object *entry)
{
    Object::unref(entry);
}

// The layer last committed through a handle.
Object *Context::handle_layer(Object *)
{
    return nullptr;
}

// Installs a committed layer through the id's handle; without a handle the layer is dropped.
void Context::commit_layer(uint32_t, Object *layer, uint32_t)
{
    Object::unref(layer);
}

// The old root's area becomes damage and the new root's handle is marked changed.
void Context::root_will_change(uint32_t)
{
}

} // namespace Render
} // namespace TN
