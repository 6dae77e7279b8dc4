// Backing stores arrive with their own class; until then no object is one and none can be made,
// so a layer that is displayed takes the path of a store that could not be created: it ends up
// without contents.

#include "objects/layer-backing-store.h"

namespace TN {

bool is_backing_store(OBTypeRef)
{
    return false;
}

OBTypeRef backing_store_create()
{
    return nullptr;
}

void backing_store_invalidate(OBTypeRef, const DRRect *)
{
}

void backing_store_set_color_space(OBTypeRef, DRColorSpaceRef)
{
}

void backing_store_update(OBTypeRef, int32_t, int32_t, uint32_t, TNXLayer *)
{
}

Render::Object *backing_store_copy_render_image(OBTypeRef)
{
    return nullptr;
}

} // namespace TN
