#ifndef ORELITH_OGL_FILTER_H
#define ORELITH_OGL_FILTER_H

// A layer's filters as the renderer sees them: the filters that a filter node draws (filter
// records), and the records of the filters folded into a layer's drawing state (lighting, fog, a
// colour gradient). The layer records (ogl/layer.h) own these for one frame and the filter nodes of
// the imaging graph (ogl/imaging-node.h) call the three operations below.
//
// Storage: every record comes zero-filled from x_calloc with its own size; release_layer frees a
// record's lists and colour records with x_free. Filters are not retained: the layer holds them for
// the frame. Everything runs on the renderer's thread during a frame.

#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace Render {
class Array;
class Filter;
} // namespace Render
namespace OGL {

class Context;
struct Gstate;
struct Layer;
struct Surface;

// One filter drawn by a filter node, in a list in filter order.
struct FilterRecord {
    FilterRecord *next;
    const Render::Filter *filter;
};

// Depth cue of a "lighting" filter: the shade of 3-D sublayers by how squarely they face the eye.
struct LightingRecord {
    float scale;
    float bias;
};

// Depth cue of a "fog" filter: sublayers fade with depth by density (the colour is kept, not drawn).
struct FogRecord {
    float density;
    uint32_t color;
};

// The filter records of the enabled filters of filters (an Array of Render::Filter, or null), in
// order; null when none. background: the list is the layer's background filters. Filters that the
// drawing state expresses are folded into record and its root gstate instead of giving a record
// (without background: "fog", "lighting", "multiplyColor", "multiplyGradient").
FilterRecord *build_filter_records(const Render::Array *filters, Layer *record, Gstate *root, bool background);

// The output domain of a filter node whose input covers input (device pixels), under gstate (the
// node's transform). An empty rect when the transform cannot be inverted.
IntRect filter_dod(const FilterRecord *filter, const Layer *record, const Gstate *gstate, const IntRect &input);
// The input rect a filter node needs for the output rect (device pixels), under gstate. An empty
// rect when the transform cannot be inverted.
IntRect filter_roi(const FilterRecord *filter, const Layer *record, const Gstate *gstate, const IntRect &rect);

// Draws the filter of a filter node from its input surface (null when the input drew nothing) into
// the current target, under the context's current gstate (the node's; its clip is the node's
// region of interest).
void apply_filter(Context *context, const FilterRecord *filter, const Layer *record, Surface *surface);

} // namespace OGL
} // namespace TN

#endif
