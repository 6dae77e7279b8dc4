// The cache node: a rasterisation of its input kept across frames under a key.

#include "ogl/nodes.h"

#include "ogl/surface-cache.h"
#include "ogl/surface.h"

namespace TN {
namespace OGL {

void CacheNode::compute_dod(IntRect *out)
{
    *out = input(0) != nullptr ? input(0)->domain_of_definition() : kIntRectZero;
}

void CacheNode::propagate_roi(const IntRect &rect)
{
    if (input(0) != nullptr)
        input(0)->add_roi(rect);
}

// The entry's surface stands for the input while it covers this node's region, its content is still
// there and no refresh is asked for; otherwise the input is drawn again into the entry. Without an
// entry (key 0) the input is drawn every time.
Surface *CacheNode::evaluate()
{
    SurfaceCacheEntry *entry = lookup_cached_surface(_context, _key);
    if (entry == nullptr) {
        _refresh = false;
        return evaluate_input();
    }
    if (_refresh || entry->surface == nullptr || !entry->surface->rect.contains(roi_bounds()) ||
        !check_cached_surface(_context, entry)) {
        Surface *fresh = evaluate_input();
        if (fresh == entry->surface)
            release_surface(_context, fresh);   // the null surface again: the entry holds it already
        else
            set_cached_surface(_context, entry, fresh);
    }
    _refresh = false;
    Surface *s = entry->surface;
    if (s != nullptr)
        ++s->count;
    return s;
}

Surface *CacheNode::evaluate_input()
{
    return input(0) != nullptr ? input(0)->evaluate() : null_surface(_context);
}

void CacheNode::apply(Surface *inputs[3])
{
    if (input(0) != nullptr)
        input(0)->apply(inputs);
}

} // namespace OGL
} // namespace TN
