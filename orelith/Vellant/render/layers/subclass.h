#ifndef ORELITH_RENDER_LAYERS_SUBCLASS_H
#define ORELITH_RENDER_LAYERS_SUBCLASS_H

#include "render/model/object.h"

#include <Dravia/DRGeometry.h>

namespace TN {
namespace Render {

class Context;
class Handle;
class Layer;

// The base of the layer kinds (emitter, gradient, layer host): an object stored as the subclass of a
// layer's ext, giving the layer content and properties of its own. A kind reaches a committed layer
// only by being taken over from the layer committed before, and presentation copies copy it.
class EmitterLayer;
class GradientLayer;

// Dispatch on the kind of a layer, for the renderer: each kind's accept calls its own visit.
class LayerSubclassVisitor {
public:
    virtual void visit_gradient_layer(GradientLayer *layer) = 0;
    virtual void visit_emitter_layer(EmitterLayer *layer) = 0;

protected:
    ~LayerSubclassVisitor() = default;
};

class LayerSubclass : public Object {
public:
    // The kind for a presentation copy of the layer: this one with a new reference, unless the kind
    // keeps state that a copy must not share.
    virtual LayerSubclass *copy();
    // Runs when a layer carrying the kind is committed into context through handle.
    virtual void commit(Context *context, Layer *layer, Handle *handle);
    // True when the kind draws something at point (in the layer's bounds coordinates); the layer
    // nodes' hit test asks it where the layer itself draws nothing. None by default.
    virtual bool hit_test(const Layer *layer, DRPoint point);
    // Float values of the kind's own key paths (components as Layer::get_values and set_values
    // take them), for the layer keys the layer does not know. By default the kind has none: get
    // writes nothing and gives 0, set stores nothing.
    virtual uint32_t get_float_values(uint32_t count, const uint32_t *components, uint32_t capacity,
                                      float *out, float **out_buffer);
    // Render objects of the kind's own key paths (whole paths, as the layer was given them): none
    // by default.
    virtual bool has_key_path(uint32_t count, const uint32_t *components);
    virtual Object *value_for_key_path(uint32_t count, const uint32_t *components);
    virtual void set_value_for_key_path(Object *value, uint32_t count, const uint32_t *components);
    virtual void set_float_values(uint32_t count, const uint32_t *components, uint32_t flags,
                                  uint32_t value_count, const float *values);

    // Hooks of the per-frame walk, each a no-op by default.
    // Advances the kind to local time t; true when it wants another frame soon.
    virtual bool update(Layer *layer, double t);
    // True when the kind draws in 3-D and reports a box rather than 2-D bounds.
    virtual bool preserves_depth() const;
    // The kind's drawing extent in the layer's coordinates; false when it reports none.
    virtual bool get_box(const Layer *layer, float box[6]);
    virtual bool get_bounds(const Layer *layer, DRRect *bounds);
    // The context a layer host shows, not retained; null for every other kind.
    virtual Context *hosted_context();

    // Calls the visitor's operation for this kind; kinds the renderer does not draw (the layer
    // host) call none.
    virtual void accept(LayerSubclassVisitor &visitor);
};

// Detaches the context a layer host shows from it; the handle of an invalidated layer calls this for
// its layer's host. Layer hosts are the kind that shows another context.
void detach_layer_host(LayerSubclass *host);

} // namespace Render
} // namespace TN

#endif
