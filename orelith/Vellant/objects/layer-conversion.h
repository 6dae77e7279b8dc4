#ifndef ORELITH_OBJECTS_LAYER_CONVERSION_H
#define ORELITH_OBJECTS_LAYER_CONVERSION_H

// What the commit needs of a layer beyond its tree: its render layer, its timing, and times and
// geometry carried between layers. Every colour is converted in the display RGB space.

#include "objects/layer-object.h"

#include <cstdint>

namespace TN {
namespace Render {
class Layer;
class Timing;
} // namespace Render

// A new render layer (one reference) holding the values of exactly the property groups in
// changes, for the context's commit_object, which takes the other groups over from the layer
// committed before. Sublayers and mask are named by their ids. Null when memory is short.
Render::Layer *layer_copy_render_layer(TNXLayer *layer, uint32_t changes);

// The layer's timing, built from its timing properties on first need and cached until one of
// them changes; null for a layer without timing properties (times pass through it unchanged).
Render::Timing *layer_timing(TNXLayer *layer);
// A new timing (one reference) from the timing properties of an attribute list, as a layer's is
// built: begin time, duration, speed, time offset, repeat count or duration, autoreverses, fill mode.
Render::Timing *new_timing_from_attributes(const TNAttributeList *list);

// A time above the layer's root carried down into the layer's local time through every timing on
// the way, whether or not a layer is active then (the begin time of an animation added now).
double layer_time_from_root(TNXLayer *layer, double time);

} // namespace TN

#endif
