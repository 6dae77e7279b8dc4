#ifndef ORELITH_RENDER_LAYERS_GRADIENT_H
#define ORELITH_RENDER_LAYERS_GRADIENT_H

#include "render/layers/subclass.h"

#include <Orelith/TNAtom.h>

#include <cstdint>
#include <cstdlib>

// The gradient kind of a layer: colour stops (and optional locations) along an axis from a start
// point to an end point in unit coordinates of the layer's bounds, with a one-row colour ramp image
// built on demand for the renderer.
//
// Memory: the object, its colours and its locations are one x_alloc block whose size depends on
// the count and on the presence of locations; only finalize frees it.
// Threads: changed before it is committed or on a presentation copy owned by the updating thread;
// ramp_image is called by the renderer after the update of the frame.

namespace TN {
namespace Render {

class Image;

class GradientLayer : public LayerSubclass, public ObjectType<kTypeGradient> {
public:
    enum : uint16_t { kGradientOpaque = 0x1 };   // every stop's alpha is exactly 1
    enum : uint32_t { kRampWidth = 512 };

    // count stops (colours and locations unset), points at (0, 0), no ramp; null when the block
    // cannot be had.
    static GradientLayer *new_gradient(uint32_t count, bool with_locations);

    void finalize() override;
    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    // A gradient of the same count with the same flags, points, type, stops and ramp.
    LayerSubclass *copy() override;
    // "colors", "locations" (whole or "@index(n)"), "startPoint", "endPoint" (whole, "x" or "y").
    uint32_t get_float_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                              float **out_buffer) override;
    void set_float_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                          const float *values) override;
    // Inside the layer's bounds with its corner radius.
    bool hit_test(const Layer *layer, DRPoint point) override;
    void accept(LayerSubclassVisitor &visitor) override;

    // The 512 x 1 ramp of the stops (format 1, premultiplied), built on first use and kept until
    // the stops change; not retained for the caller. Null without stops or when memory is short
    // (the next call tries again).
    Image *ramp_image();

    uint32_t count() const { return _count; }
    const float *colors() const { return _colors; }
    float *colors() { return _colors; }
    const float *locations() const { return _locations; }
    float *locations() { return _locations; }
    const float *start_point() const { return _start_point; }
    const float *end_point() const { return _end_point; }
    TNAtom gradient_type() const { return _type; }
    bool is_opaque() const { return has_flags(kGradientOpaque); }

    void set_start_point(float x, float y) { _start_point[0] = x, _start_point[1] = y; }
    void set_end_point(float x, float y) { _end_point[0] = x, _end_point[1] = y; }
    void set_gradient_type(TNAtom type) { _type = type; }
    // Sets the opaque flag from the stops' alphas and drops the ramp; for a maker that filled
    // colors() and locations() directly.
    void stops_changed();

    // Only finalize frees a gradient: it alone knows the block's size.
    static void operator delete(void *, size_t) { std::abort(); }

private:
    GradientLayer(uint32_t count, bool with_locations);
    ~GradientLayer() override;

    static size_t block_size(uint32_t count, bool with_locations);
    void drop_ramp();

    uint32_t _count;
    float *_colors;
    float *_locations;
    float _start_point[2] = {0, 0};
    float _end_point[2] = {0, 0};
    TNAtom _type = 0;
    Image *_ramp = nullptr;
};

} // namespace Render
} // namespace TN

#endif
