// The cache node: a rasterisation of its input kept across frames under a key.

#include "ogl/ogl-nodes.h"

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

// The surface cache keeps no entries for this renderer yet: every frame evaluates the input, as an
// entry-less key does. With the cache, a key's entry holds the surface while the node's region stays
// inside it and the refresh flag is clear.
Surface *CacheNode::evaluate()
{
    _refresh = false;
    return input(0) != nullptr ? input(0)->evaluate() : retain_null_surface(_context);
}

void CacheNode::apply(Surface *inputs[3])
{
    if (input(0) != nullptr)
        input(0)->apply(inputs);
}

} // namespace OGL
} // namespace TN
