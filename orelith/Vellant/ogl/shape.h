#ifndef ORELITH_OGL_SHAPE_H
#define ORELITH_OGL_SHAPE_H

// Shape drawing shared by both back ends: plain, antialiased, rounded and stroked rectangles filled
// with a colour or an image, nine-part images and colour fills. Each turns a rectangle in layer
// coordinates and a transform into vertices, sets the texture-stage state and draws over the clip
// passes. Edges are antialiased without multisampling: they are drawn through an edge image whose
// coverage ramp is one device pixel wide, and the outer vertex lines move one pixel outwards.
//
// Every operation leaves the combiner at 0 and the units it bound unbound. Runs during a frame.

#include "ogl/primitive.h"

#include <cstdint>

namespace TN {
namespace OGL {

struct FloatRect {
    float x, y, width, height;
};

struct QuadDesc {
    enum : uint32_t {
        kAntialias = 0x9,               // either bit enables edge antialiasing
        kInteriorNoBlend = 0x1000,      // the interior is drawn without blending
    };
    enum : uint32_t { kEdgeMinX = 1, kEdgeMaxX = 2, kEdgeMinY = 4, kEdgeMaxY = 8 };

    const FloatRect *rect;
    const TNTransform3D *transform;
    uint8_t translation_only;
    uint32_t antialias;
    uint32_t edge_mask;
    // Called after the colours are set and before the vertices are transformed.
    void (*vertex_callback)(const QuadDesc *desc, Vertex *vertices, uint32_t count);
    void *info;                         // for the callback
};

// Pass flags of the grids.
enum : uint32_t {
    kPassNoInterior = 0x800,
    kPassInteriorColor = 0x2000,        // interior with the colour combiner (no edge image)
    kPassInteriorVertexColor = 0x4000,  // interior with the vertex colour
};

// Vertices and colours.
void outset_edge(uint32_t count, const Vertex *inner, Vertex *outer, size_t stride);
void transform_vertices(uint32_t count, const TNTransform3D &transform, Vertex *vertices, bool translation_only);
void set_vertex_colors(Context *c, uint32_t count, Vertex *vertices, const TNTransform3D *transform);
// With a gstate gradient: the colours of the last quad's four corners, which lie at their layer
// positions moved by (tx, ty).
void set_rect_gradient_colors(Context *c, float tx, float ty, const TNTransform3D &transform);
// The gradient's colour at (x, y), its red, green and blue scaled by opacity when it is not 255.
void gradient_color(const Gradient &gradient, uint32_t *color, float x, float y, uint32_t opacity);
// Combiner 2 (colour x s0) under a gradient or a colour other than opaque white, else 1 (s0).
void set_color_combiner(Context *c);

// Edge insets: grid lines x, x + i, x + w - i, x + w (and y) with i = min(2 pixels, size / 2), and
// the area in device pixels.
void edge_insets(const QuadDesc &desc, float x[4], float y[4], float *area);
// The edges of desc's rectangle that land exactly on whole pixels of the target, as kEdge* bits:
// only under a translation or an axis-aligned scale (no rotation, no projection), no vertex
// callback, and radius below 1 (a rounded corner's ramp needs every edge's ring). The ramp of
// such an edge is one pixel wide and centred on it, so its ring gives coverage 255 inside the
// edge and 0 outside: the edge may leave the mask without changing a pixel.
uint32_t whole_pixel_edges(const QuadDesc &desc, float radius);
// desc's edge mask without its whole-pixel edges where leaving them out changes no pixel: drawn
// with blending on, in a mode that leaves a pixel of no coverage alone, and not under a gradient
// (whose vertex colours follow the grid's lines). Unblended, a ring writes the pixels just
// outside its edges (coverage 0), so every edge stays.
uint32_t soft_edges(Context *c, const QuadDesc &desc, float radius);
// Moves the inner lines of the sides whose edges are not in mask onto their outer lines: those
// sides' ring cells cover at 255, so the interior draws them instead. Not under a gradient, whose
// vertex colours follow the lines.
void trim_hard_sides(uint32_t mask, float x[4], float y[4]);
// When the inner lines cross (p[2] < p[1]) both move to their middle and the texcoords t[unit][4] of
// the given units follow.
void collapse_span(float p[4], float (*t)[4], uint32_t units);

// Rectangles by their corners (x0, y0, x1, y1); texcoord rectangles by the texcoords at them.
void fill_rect_aligned(const float rect[4], const IntRect &clip, const TNTransform3D &transform, Context *c,
                       const float *tex0, const float *tex1);
void fill_rect_transformed(Context *c, const float rect[4], const IntRect &clip, const TNTransform3D &transform,
                           const float *tex0, const float *tex1);
// A plain quad under the combiner the caller set; texcoords (x0 y0 x1 y1) for unit 0 and, when
// texcoords1 is given, unit 1, either may be null.
void draw_quad(Context *c, const float *texcoords, const QuadDesc &desc, const float *texcoords1 = nullptr);
// Clears the clip outside the quad of four transformed corners (unbounded blend modes).
void clear_outside_quad(Context *c, const Vertex corner[4]);

// Grids.
void draw_grid_passes(Context *c, uint32_t pass_flags, const QuadDesc &desc, const Vertex *vertices,
                      const uint16_t *list, uint32_t n, uint32_t m, uint32_t vertex_count);
void draw_grid4(Context *c, const QuadDesc &desc, const float x[4], const float y[4], const float u0[4],
                const float v0[4], const float *u1, const float *v1, uint32_t pass_flags);
void draw_grid(Context *c, const QuadDesc &desc, uint32_t a, uint32_t b, const float *x, const float *y,
               const float *u0, const float *v0, const float *u1, const float *v1, uint32_t pass_flags);
void draw_square_ring(Context *c, const QuadDesc &desc, const float x[4], const float y[4], const float u0[4],
                      const float v0[4], const float u1[4], const float v1[4]);
void draw_grid6_ring(Context *c, const QuadDesc &desc, const float x[6], const float y[6], const float u0[6],
                     const float v0[6], const float u1[6], const float v1[6]);

// Shapes.
void fill_rect_aa(Context *c, const QuadDesc &desc);
void draw_image_rect_aa(Context *c, const QuadDesc &desc, const float texcoords[4]);
void draw_image_grid_aa(Context *c, const QuadDesc &desc, const float texcoords[4], const float centre[4],
                        const float fractions[4]);
// Two images bound on units 0 and 1, under the two-input combiner the caller set (the contents
// cross-fade), with texcoords0 and texcoords1 at the corners: one quad, or nine parts when centre
// (the centre rect before the transform) is given with its fractions of the image. No edge
// antialiasing, which would need a third unit: the caller draws on the pixel grid. Leaves the
// combiner as it found it.
void draw_image_pair(Context *c, const QuadDesc &desc, const float texcoords0[4], const float texcoords1[4],
                     const float *centre, const float fractions[4]);
void fill_rounded_rect(Context *c, const QuadDesc &desc, float radius);
void draw_image_rounded_rect(Context *c, const float texcoords[4], const QuadDesc &desc, float radius);
void stroke_rect(Context *c, const QuadDesc &desc, float width);
void stroke_rounded_rect(Context *c, const QuadDesc &desc, float radius, float width);
// Fills with a colour 0xRRGGBBAA; colour fills are not counted as drawn pixels.
void fill_color(Context *c, const QuadDesc &desc, uint32_t color);

} // namespace OGL
} // namespace TN

#endif
