// The filter node: one filter of a layer or of its backdrop, through the renderer's filter
// operations (ogl/filter.h).

#include "ogl/nodes.h"

#include "ogl/filter.h"
#include "render/model/filter-implementation.h"
#include "render/model/filter.h"

namespace TN {
namespace OGL {

bool FilterNode::needs_combine(bool) const
{
    const Render::FilterImplementation *implementation = _filter->filter->implementation();
    return implementation == nullptr || !(implementation->flags & Render::FilterImplementation::kNoCombineNode);
}

void FilterNode::compute_dod(IntRect *out)
{
    const IntRect d = input(0) != nullptr ? input(0)->domain_of_definition() : kIntRectZero;
    *out = d.is_empty() || d.is_infinite() ? d : filter_dod(_filter, _owner, &_gstate, d);
}

void FilterNode::propagate_roi(const IntRect &rect)
{
    if (input(0) != nullptr)
        input(0)->add_roi(rect.is_empty() || rect.is_infinite() ? rect : filter_roi(_filter, _owner, &_gstate, rect));
}

void FilterNode::apply(Surface *s[3])
{
    apply_filter(_context, _filter, _owner, s[0]);
}

} // namespace OGL
} // namespace TN
