// The exported C functions of render contexts: thin calls into TN::Render::Context.

#include <Orelith/TNRenderContext.h>

#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "x-stack.h"

using TN::Render::Context;

namespace {

// The public reference is the Context pointer itself under another type, so converting takes no
// reference and a null stays null; the functions below test for null before using the result.
Context *context_of(TNRenderContextRef context)
{
    return reinterpret_cast<Context *>(context);
}

TNRenderContextRef ref_of(Context *context)
{
    return reinterpret_cast<TNRenderContextRef>(context);
}

} // namespace

TNRenderContextRef TNRenderContextNew(OBDictionaryRef options)
{
    return ref_of(Context::new_context(options));
}

void TNRenderContextDestroy(TNRenderContextRef context)
{
    if (context)
        x_stack_enter_with_room([&] { Context::destroy(context_of(context)); });
}

TNRenderContextRef TNRenderContextById(uint32_t contextId)
{
    return ref_of(Context::from_id(contextId));
}

OBDictionaryRef TNRenderContextGetOptions(TNRenderContextRef context)
{
    return context ? context_of(context)->options() : nullptr;
}

uint32_t TNRenderContextGetId(TNRenderContextRef context)
{
    return context ? context_of(context)->id() : 0;
}

// The seed also moves when a context shown inside this one unlocks its hosting chain
// (unlock_host_context), not just on this context's own commits.
uint32_t TNRenderContextGetCommitSeed(TNRenderContextRef context)
{
    return context ? context_of(context)->commit_seed() : 0;
}

// Takes this context's own mutex only, not its hosting chain, and must be paired with
// TNRenderContextUnlock.
void TNRenderContextLock(TNRenderContextRef context)
{
    if (context)
        context_of(context)->lock_mutex();
}

void TNRenderContextUnlock(TNRenderContextRef context)
{
    if (context)
        context_of(context)->unlock_mutex();
}

void TNRenderContextInvalidateRect(TNRenderContextRef context, const DRRect *rect)
{
    if (!context || !rect)
        return;
    TN::IntRect pixels;
    // Damage is added in whole pixels, so fractional edges widen outward: a span from 10.25 to
    // 20.5 becomes 10 to 21.
    pixels.set_enclosing(*rect);
    context_of(context)->add_damage_rect(pixels);
}

// The region is the root handle's bounds rectangle, not its shape; null means no root or empty
// bounds.
DRSRegionRef TNRenderContextCopyBoundsRegion(TNRenderContextRef context)
{
    return context ? context_of(context)->copy_bounds_region() : nullptr;
}

uint32_t TNRenderContextGetGeometrySeed(TNRenderContextRef context)
{
    return context ? context_of(context)->geometry_seed() : 0;
}

DRSRegionRef TNRenderContextCopyOpaqueRegion(TNRenderContextRef context)
{
    TN::Render::LayerNode *root = context ? context_of(context)->root_node() : nullptr;
    if (!root || !root->opaque_shape || TN::shape_is_empty(root->opaque_shape))
        return nullptr;
    return TN::shape_create_region(root->opaque_shape);
}

void *TNRenderContextHitTest(TNRenderContextRef context, float x, float y, uint32_t flags)
{
    TN::Render::LayerNode *root = context ? context_of(context)->root_node() : nullptr;
    TN::Render::LayerNode *hit = nullptr;
    // Dereferences root, so it may run only after the null checks below.
    auto test = [&] { return root->hit_test(DRPoint{x, y}, flags); };
    // The walk recurses from its root in place, within the budget of an entry; a root without
    // sublayers or a mask needs no budget.
    if (root && (root->children.next != &root->children || root->mask_node))
        hit = x_stack_enter(test);
    else if (root)
        hit = test();
    // A geometry-only commit keeps the layer node, so the node's layer may be older than the
    // committed one; going through the handle gives the current layer, with no reference added for
    // the caller.
    TN::Render::Handle *handle = hit && hit->layer ? hit->layer->handle() : nullptr;
    return handle ? handle->layer() : nullptr;
}
