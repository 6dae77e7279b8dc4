// The domain, region and drawing of a filter node, through the filter's implementation.

#include "ogl/filter.h"

#include "render/model/atom-names.h"
#include "ogl/context.h"
#include "ogl/gstate.h"
#include "ogl/layer.h"
#include "ogl/primitive.h"
#include "render/model/filter-implementation.h"
#include "render/model/filter.h"

#include <Orelith/TNGeometry.h>


namespace TN {
namespace OGL {

namespace {

using FilterNodeMapping = void (*)(const Render::Filter *, const Render::Layer *, DRRect *);

// One unbounded dimension is enough. Such a rect is passed through as it is, because arithmetic on
// the 0x7fffffff marker would turn it into an ordinary size.
bool filter_node_is_infinite(const IntRect &r)
{
    return r.width == 0x7fffffff || r.height == 0x7fffffff;
}

// rect mapped into layer space under gstate, through mapping, and back out as the enclosing integer
// rect. Empty when the transform cannot be inverted.
IntRect filter_node_map(FilterNodeMapping mapping, const FilterRecord *f, const Layer *r, const Gstate *g,
                        const IntRect &rect)
{
    if (mapping == nullptr || filter_node_is_infinite(rect) || rect.is_empty())
        return rect;
    DRRect d = DRRectMake(DRFloat(rect.x), DRFloat(rect.y), DRFloat(rect.width), DRFloat(rect.height));
    // For a pure translation, subtracting m41 and m42 is the whole inverse, so no matrix has to be
    // inverted and this path cannot fail.
    if (g->translation_only) {
        d.origin.x -= g->transform->m41;
        d.origin.y -= g->transform->m42;
    } else {
        TNTransform3D inverse;
        if (!TNTransform3DInvert_(&inverse, g->transform))
            return kIntRectZero;
        TN_DRRectApplyTransform_(&d, &inverse);
    }
    // The callback edits the rect in place and works in layer units, which is why the transform is
    // taken off before it and put back after it.
    mapping(f->filter, r->layer, &d);
    if (g->translation_only) {
        d.origin.x += g->transform->m41;
        d.origin.y += g->transform->m42;
    } else {
        TN_DRRectApplyTransform_(&d, g->transform);
    }
    IntRect out;
    // Rounding goes outwards so that no partly covered pixel is lost: a span from 0.25 to 10.25
    // becomes 0 to 11.
    out.set_enclosing(d);
    return out;
}

// The implementation draws the filter; without one the input is drawn as it is, or multiplied by
// the colour of a "multiplyColor".
void filter_node_draw(Context *c, const Render::Filter *filter, const Layer *r, Surface *surface)
{
    const Render::FilterImplementation *implementation = filter->implementation();
    // An implementation with no apply callback draws nothing at all; the fallback below is only
    // for filters that have no implementation.
    if (implementation != nullptr) {
        if (implementation->apply != nullptr)
            implementation->apply(filter, c, r->layer, surface);
        return;
    }
    if (filter->filter_type() != static_atom_lookup("multiplyColor")) {
        combine(c, kCombinerTexture, nullptr, surface, nullptr, nullptr, 0);
        return;
    }
    const uint32_t color = c->_state->color;
    // The filter's colour has the opposite byte order to the state's, so 0x11223344 is stored as
    // 0x44332211. The old state colour is saved around the draw because later draws read the same
    // field.
    c->_state->color = __builtin_bswap32(filter->color_value(static_atom_lookup("inputColor")));
    combine(c, kCombinerModulate, nullptr, surface, nullptr, nullptr, 0);
    c->_state->color = color;
}

} // namespace

// Without an implementation or a map_domain callback the mapping is null and the input rect comes
// back unchanged.
IntRect filter_dod(const FilterRecord *f, const Layer *r, const Gstate *g, const IntRect &input)
{
    const Render::FilterImplementation *implementation = f->filter->implementation();
    return filter_node_map(implementation != nullptr ? implementation->map_domain : nullptr, f, r, g, input);
}

// Takes the same path as filter_dod but with the map_region callback, so both share its treatment
// of infinite, empty and non-invertible cases.
IntRect filter_roi(const FilterRecord *f, const Layer *r, const Gstate *g, const IntRect &rect)
{
    const Render::FilterImplementation *implementation = f->filter->implementation();
    return filter_node_map(implementation != nullptr ? implementation->map_region : nullptr, f, r, g, rect);
}

// Copy replaces the destination, so blending is turned on only for the other modes. The flag is
// cleared at the end rather than restored, even when it was set on entry or the surface is null
// and nothing was drawn.
void apply_filter(Context *c, const FilterRecord *f, const Layer *r, Surface *surface)
{
    const bool blend = (c->_state->blend_mode & 15) != kBlendCopy;
    if (blend)
        c->_state->flags |= TextureStageState::kBlendingEnabled;
    if (surface != nullptr)
        filter_node_draw(c, f->filter, r, surface);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

} // namespace OGL
} // namespace TN
