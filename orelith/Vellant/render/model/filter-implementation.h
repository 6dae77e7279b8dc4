#ifndef ORELITH_RENDER_MODEL_FILTER_IMPLEMENTATION_H
#define ORELITH_RENDER_MODEL_FILTER_IMPLEMENTATION_H

#include <Dravia/DRGeometry.h>

#include <cstdint>

namespace TN {
namespace OGL {
class Context;
class Surface;
} // namespace OGL

namespace Render {

class Filter;
class Layer;

// How the renderer carries out one filter type. Records are owned by the renderer and constant;
// the render model only registers them by type (Filter::find_implementation) and hands out
// pointers. An operation left null is one the type does not have.
struct FilterImplementation {
    enum : uint32_t {
        kNoCombineNode = 0x1,   // the filter node need not be drawn through a combine node
    };

    uint32_t flags;
    // True when the filter leaves the layer unchanged, so no filter node is needed.
    bool (*is_identity)(const Filter *filter, const Layer *layer);
    // The area the output covers, given the input's (layer space, in place).
    void (*map_domain)(const Filter *filter, const Layer *layer, DRRect *rect);
    // The input area needed for an output area (layer space, in place).
    void (*map_region)(const Filter *filter, const Layer *layer, DRRect *rect);
    // Draws the filtered input surface into the context's current target.
    void (*apply)(const Filter *filter, OGL::Context *context, const Layer *layer, OGL::Surface *surface);
};

} // namespace Render

namespace OGL {

// The renderer's built-in record, registered for the type "gaussianBlur" when the implementation
// table is made (ogl/gaussian-blur-filter.cpp): identity for a radius (inputRadius, default 0) not
// above 0; domains and regions grow by 2.8 radii on every side; drawn through the context's blur.
extern const Render::FilterImplementation gaussian_blur_filter;

} // namespace OGL
} // namespace TN

#endif
