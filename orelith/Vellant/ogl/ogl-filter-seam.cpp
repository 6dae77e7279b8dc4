// The renderer's filter operations until filters are drawn by their implementations: filter records
// for implemented filters and for the background filters that only a filter node can draw, domains
// and regions unchanged, and the input drawn unfiltered.

#include "ogl/ogl-filter.h"

#include "objects/atom-names.h"
#include "ogl/ogl-context.h"
#include "ogl/ogl-layer.h"
#include "ogl/ogl-primitive.h"
#include "render/render-array.h"
#include "render/render-filter-implementation.h"
#include "render/render-filter.h"
#include "x-alloc.h"

#include <cstring>

namespace TN {
namespace OGL {

namespace {

bool filter_seam_is_type(const Render::Filter *filter, const char *name)
{
    return filter->filter_type() == static_atom_lookup(name, std::strlen(name));
}

// A filter that becomes a filter node rather than a change of the drawing state.
bool filter_seam_makes_node(const Render::Filter *filter, const Layer *record, bool background)
{
    const Render::FilterImplementation *implementation = filter->implementation();
    if (implementation != nullptr && implementation->apply != nullptr)
        return implementation->is_identity == nullptr || !implementation->is_identity(filter, record->layer);
    return background && (filter_seam_is_type(filter, "multiplyColor") || filter_seam_is_type(filter, "multiplyGradient"));
}

} // namespace

FilterRecord *build_filter_records(const Render::Array *filters, Layer *record, Gstate *, bool background)
{
    if (filters == nullptr)
        return nullptr;
    FilterRecord *first = nullptr, **tail = &first;
    for (Render::Object *object : *filters) {
        if (object == nullptr || object->type() != Render::Filter::type_number)
            continue;
        const auto *filter = static_cast<const Render::Filter *>(object);
        if (!filter->has_flags(Render::Filter::kFilterEnabled) || !filter_seam_makes_node(filter, record, background))
            continue;
        auto *stored = static_cast<FilterRecord *>(x_calloc(sizeof(FilterRecord)));
        if (stored == nullptr)
            break;
        stored->filter = filter;
        *tail = stored;
        tail = &stored->next;
    }
    return first;
}

IntRect filter_dod(const FilterRecord *, const Layer *, const Gstate *, const IntRect &input)
{
    return input;
}

IntRect filter_roi(const FilterRecord *, const Layer *, const Gstate *, const IntRect &rect)
{
    return rect;
}

void apply_filter(Context *c, const FilterRecord *, const Layer *, Surface *surface)
{
    if (surface == nullptr)
        return;
    const bool blend = (c->_state->blend_mode & 15) != kBlendCopy;
    if (blend)
        c->_state->flags |= TextureStageState::kBlendingEnabled;
    combine(c, kCombinerTexture, nullptr, surface, nullptr, nullptr, 0);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

} // namespace OGL
} // namespace TN
