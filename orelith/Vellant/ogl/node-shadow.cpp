// The shadow node: the layer's content over its blurred shadow, with domains and regions grown by
// the blur and moved by the offset.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/shadow.h"

namespace TN {
namespace OGL {

namespace ShadowNodeRects {
// The blur reaches 2.8 radii beyond the shape.
constexpr float kBlurReach = 2.8f;
} // namespace ShadowNodeRects

IntRect ShadowNode::shadow_rect(const IntRect &q, bool for_roi) const
{
    if (q.is_empty())
        return kIntRectZero;
    if (q.is_infinite())
        return kIntRectInfinite;
    DRRect r;
    if (!node_map_back(_gstate, q, &r))
        return kIntRectZero;
    const double grow = double(ShadowNodeRects::kBlurReach) * _radius;
    const double sign = for_roi ? -1 : 1;
    r.origin.x += -grow + sign * _offset[0];
    r.origin.y += -grow + sign * _offset[1];
    r.size.width += 2 * grow;
    r.size.height += 2 * grow;
    return node_map_forward(_gstate, r);
}

void ShadowNode::compute_dod(IntRect *out)
{
    IntRect d = input(0) != nullptr ? input(0)->domain_of_definition() : kIntRectZero;
    d.unite(shadow_rect(d, false));
    *out = d;
}

void ShadowNode::add_roi(const IntRect &rect)
{
    IntRect r = rect;
    r.unite(shadow_rect(rect, true));
    ImagingNode::add_roi(r);
}

void ShadowNode::propagate_roi(const IntRect &rect)
{
    if (input(0) == nullptr)
        return;
    IntRect r = rect;
    r.unite(shadow_rect(rect, true));
    input(0)->add_roi(r);
}

void ShadowNode::apply(Surface *s[3])
{
    if (s[0] != nullptr)
        draw_with_shadow(_context, _color, _radius, _offset, _opacity, s[0], *_gstate.transform);
}

} // namespace OGL
} // namespace TN
