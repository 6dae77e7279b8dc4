#ifndef ORELITH_OGL_LAYER_KINDS_H
#define ORELITH_OGL_LAYER_KINDS_H

// The layer kinds as the layer records see them, through the layer-subclass visitor: the record
// flags a kind sets while a record is prepared, and the kind's own drawing (the particles of an
// emitter as its subclass content, the ramp of a gradient as its background).
//
// Runs on the renderer's thread during a frame.

#include "ogl/layer.h"

#include <Dravia/DRGeometry.h>

namespace TN {
namespace OGL {

class Context;

// A gradient sets Layer::kGradient; an emitter runs prepare_emitter. Nothing for a layer without a
// kind, or of a kind the renderer does not draw.
void prepare_layer_subclass(Context *context, Layer *record);
// Layer::kSubclassContent: an emitter draws its particles; other kinds draw nothing here.
void render_layer_subclass_content(Context *context, Layer *record);
// The extent of what render_layer_subclass_content draws, in the layer's coordinates: an emitter's
// live particles (the x and y of its box when it preserves depth). False when there is none.
bool layer_subclass_content_bounds(const Layer *record, DRRect *bounds);
// Layer::kGradient: a gradient draws its ramp; other kinds draw nothing here.
void render_layer_subclass_background(Context *context, Layer *record);

} // namespace OGL
} // namespace TN

#endif
