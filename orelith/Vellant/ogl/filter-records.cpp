// The filter list of a layer record: filters drawn by filter nodes become filter records, the
// four that the drawing state expresses are folded into the record and its root gstate.

#include "ogl/filter.h"

#include "render/model/atom-names.h"
#include "ogl/gstate.h"
#include "ogl/layer.h"
#include "render/model/array.h"
#include "render/model/filter-implementation.h"
#include "render/model/filter.h"
#include "render/model/globals.h"
#include "render/layers/layer.h"
#include "x-alloc.h"

#include <atomic>

namespace TN {
namespace OGL {

namespace {

uint32_t filter_records_device_color(uint32_t packed)
{
    return __builtin_bswap32(packed);
}

// "fog": the density (default 0) and colour of the depth cue.
bool filter_records_fog(const Render::Filter *f, Layer *r, Gstate *)
{
    if (r->fog == nullptr)
        r->fog = static_cast<FogRecord *>(x_calloc(sizeof(FogRecord)));
    if (r->fog == nullptr)
        return false;
    r->fog->density = f->float_value(static_atom_lookup("inputDensity"), 0);
    r->fog->color = f->color_value(static_atom_lookup("inputColor"));
    return true;
}

// "lighting": scale (default 1) and bias (default 0.35) of the depth cue.
bool filter_records_lighting(const Render::Filter *f, Layer *r, Gstate *)
{
    if (r->lighting == nullptr)
        r->lighting = static_cast<LightingRecord *>(x_calloc(sizeof(LightingRecord)));
    if (r->lighting == nullptr)
        return false;
    r->lighting->scale = f->float_value(static_atom_lookup("inputScale"), 1);
    r->lighting->bias = f->float_value(static_atom_lookup("inputBias"), 0.35f);
    return true;
}

// "multiplyColor": the colour multiplies the colours of the gradient colour filter that colours
// the root, or else the root's colour; a colour that is not opaque makes the layer translucent.
// A ramp taken from the superlayer is multiplied in the record's copy, and the root's colour, which
// stands for it, too, so that a gradient filter after this one takes the colour along.
bool filter_records_multiply_color(const Render::Filter *f, Layer *r, Gstate *root)
{
    const uint32_t color = f->color_value(static_atom_lookup("inputColor"));
    const bool inherited = r->gradient_filter == nullptr && root->gradient != nullptr;
    Gradient *g = layer_own_gradient(r, root);
    if (g != nullptr) {
        const uint32_t device = filter_records_device_color(color);
        g->color0 = multiply_colors(g->color0, device);
        g->color1 = multiply_colors(g->color1, device);
    }
    if (g == nullptr || inherited)
        root->modulation_color = multiply_colors(root->modulation_color, color);
    if ((color & 0xff) != 0xff)
        r->flags |= Layer::kTranslucent;
    return true;
}

// "multiplyGradient": a colour ramp from inputColor0 at inputPoint0 to inputColor1 at inputPoint1
// (unit points of the bounds) in layer space, reached from device space through the inverse of
// the root's transform; it takes over the root's colour.
bool filter_records_multiply_gradient(const Render::Filter *f, Layer *r, Gstate *root)
{
    TNTransform3D inverse;
    if (!TNTransform3DInvert_(&inverse, root->transform))
        return true;    // no plane to spread the ramp on: the filter changes nothing
    if (r->gradient_filter == nullptr)
        r->gradient_filter = static_cast<Gradient *>(x_calloc(sizeof(Gradient)));
    Gradient *g = r->gradient_filter;
    if (g == nullptr)
        return false;
    const DRRect b = r->layer->get_bounds();
    float p0[2], p1[2];
    f->point_value(static_atom_lookup("inputPoint0"), p0);
    f->point_value(static_atom_lookup("inputPoint1"), p1);
    g->transform = inverse;
    g->color0 = filter_records_device_color(
        multiply_colors(f->color_value(static_atom_lookup("inputColor0")), root->modulation_color));
    g->color1 = filter_records_device_color(
        multiply_colors(f->color_value(static_atom_lookup("inputColor1")), root->modulation_color));
    g->x0 = float(b.origin.x + b.size.width * p0[0]);
    g->y0 = float(b.origin.y + b.size.height * p0[1]);
    g->dx = float(b.origin.x + b.size.width * p1[0]) - g->x0;
    g->dy = float(b.origin.y + b.size.height * p1[1]) - g->y0;
    const float length2 = g->dx * g->dx + g->dy * g->dy;
    // A zero-length axis gives the first colour everywhere.
    g->k = length2 > 0 ? 256 / length2 : 0;
    root->modulation_color = 0xffffffff;
    root->gradient = g;
    return true;
}

struct FilterRecordsFold {
    const char *type;
    bool (*fold)(const Render::Filter *filter, Layer *record, Gstate *root);
    bool as_background_record;  // as a background filter it is drawn by a filter node
};

const FilterRecordsFold kFilterRecordsFolds[] = {
    {"fog", filter_records_fog, false},
    {"lighting", filter_records_lighting, false},
    {"multiplyColor", filter_records_multiply_color, true},
    {"multiplyGradient", filter_records_multiply_gradient, true},
};

// True when the filter needs a filter record of its own.
bool filter_records_needs_record(const Render::Filter *f, Layer *r, Gstate *root, bool background)
{
    const Render::FilterImplementation *implementation = f->implementation();
    if (implementation != nullptr && implementation->apply != nullptr)
        return implementation->is_identity == nullptr || !implementation->is_identity(f, r->layer);
    for (const FilterRecordsFold &fold : kFilterRecordsFolds) {
        if (f->filter_type() != static_atom_lookup(fold.type))
            continue;
        if (background)
            return fold.as_background_record;
        fold.fold(f, r, root);
        return false;
    }
    return false;
}

} // namespace

FilterRecord *build_filter_records(const Render::Array *filters, Layer *r, Gstate *root, bool background)
{
    if (filters == nullptr)
        return nullptr;
    FilterRecord *first = nullptr, **tail = &first;
    for (uint32_t i = 0; i < filters->count(); ++i) {
        Render::Object *object = filters->get(i);
        if (object == nullptr || object->type() != Render::Filter::type_number)
            continue;
        auto *filter = static_cast<Render::Filter *>(object);
        if (!filter->has_flags(Render::Filter::kFilterEnabled))
            continue;
        if (filter->has_flags(Render::Filter::kFilterWantsIdentifier) && filter->identifier() == 0)
            // Identifiers key cached surfaces, as transition sequence numbers do: both come from
            // the one serial counter, so that no filter ever shares a key with a transition.
            filter->set_identifier(Render::next_serial());
        if (!filter_records_needs_record(filter, r, root, background))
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

} // namespace OGL
} // namespace TN
