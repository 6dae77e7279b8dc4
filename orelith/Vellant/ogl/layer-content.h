#ifndef ORELITH_OGL_LAYER_CONTENT_H
#define ORELITH_OGL_LAYER_CONTENT_H

// Drawing one layer's own pixels under its record's gstate: background colour, contents image
// placed by gravity with its sub-rectangle and clean aperture, border, and the debug tints. Runs on
// the renderer's thread during a frame.

#include "ogl/layer.h"
#include "ogl/shape.h"

#include <cstdint>

namespace TN {
namespace Render {
class Interpolator;
class Object;
class Texture;
}
namespace OGL {

// Draw flags of a contents geometry.
enum : uint32_t {
    kDrawOffGridX = 0x1,
    kDrawMinifiedX = 0x2,
    kDrawMagnifiedX = 0x4,
    kDrawOffGridY = 0x8,
    kDrawMinifiedY = 0x10,
    kDrawMagnifiedY = 0x20,
    kDrawBlend = 0x40,
    kDrawSubRect = 0x80,
    kDrawFlip = 0x100,
    kDrawNotTiled = 0x200,
    kDrawOpaque = 0x1000,
    kDrawOffGrid = kDrawOffGridX | kDrawOffGridY,
};

struct ContentsGeometry {
    float sub_rect[4];          // texcoord sub-rect x0 y0 x1 y1 (with kDrawSubRect)
    float source_size[2];
    float dest_rect[4];         // bounding box of the drawn quad in device space, x0 y0 x1 y1
    TNTransform3D transform;    // contents pixels to device
    uint8_t translation_only;
    uint8_t visible;
    uint32_t draw_flags;
    uint32_t edge_mask;
    float min_scale;            // -1 until minification() computes it
    uint8_t nine_part;          // drawn as nine parts: the corners keep their pixel size
    float centre_texcoords[4];  // the centre as fractions of the texture, x0 y0 x1 y1
    float centre_rect[4];       // the centre in contents units before the transform

    // 1 for translation-only; else sqrt(|area of the transformed quad| / source area), 1 when not finite.
    float minification();
};

// Fills geometry for texture drawn as record's contents under gstate; returns it.
ContentsGeometry *init_contents_geometry(Render::Texture *texture, ContentsGeometry *geometry, const Layer *record,
                                         const Gstate *gstate, Context *context);
// Alignment and scale bits of rect (x, y, width, height) under m.
uint32_t pixel_alignment(const TNTransform3D &m, const float rect[4], bool translation_only);

void render_content(Context *context, Layer *record);
void render_background(Context *context, Layer *record);
void render_border(Context *context, Layer *record);
// Interpolated contents: the to side weighted by the factor over the from side. When both sides
// cover the same pixels on the grid under a white colour, one pass with both textures bound;
// otherwise a lone visible side at its share, or both mixed in an offscreen surface.
void render_contents_interpolation(Context *context, Layer *record, Render::Interpolator *pair);
// The texture filter code of a layer's filter value (nearest, linear, trilinear, lanczos).
uint32_t contents_filter_code(uint32_t layer_filter);
// Binds texture on unit 0 with the layer's filters and draws its quad (nine parts where geometry
// says) with the current stage colour and combiner choice; false, nothing drawn, when it cannot
// be bound.
bool draw_contents_image(Context *context, Layer *record, Render::Texture *texture, ContentsGeometry &geometry);
void fill_layer_rect(Context *context, Layer *record, uint32_t color, Render::Object *pattern);

// The device rect the contents cover under gstate (both sides of interpolated contents), as the
// enclosing integer rect; empty when the contents are not drawable.
IntRect contents_bounds(Context *context, const Layer *record, const Gstate *gstate);

// The packed 0xRRGGBBAA colour c as a stage colour (red in the low byte), modulated by the
// gstate's colour and shade.
uint32_t layer_stage_color(const Gstate *gstate, uint32_t c);

// What the drawings of a layer's parts (contents, colours, gradients, patterns) share.

// Debug tints over a drawn part: off the pixel grid, blended, opaque.
constexpr uint32_t kLayerOverlaySubpixel = 0x80008080;
constexpr uint32_t kLayerOverlayBlended = 0x80000080;
constexpr uint32_t kLayerOverlayOpaque = 0x00800080;
constexpr uint32_t kLayerOverlayOffscreen = 0x80800080;     // drawn through an offscreen surface

// The device rect enclosing f under gstate's transform.
IntRect layer_device_rect(const FloatRect &f, const Gstate *gstate);
// A quad of rect (not copied: it must outlive the quad) under m, antialiased as the bits of align
// ask, with the edges of edge_mask.
QuadDesc layer_quad_desc(const FloatRect *rect, const TNTransform3D *m, bool translation_only, uint32_t align,
                         uint32_t edge_mask);
// Fills d with a debug tint in source-over, the state's blend mode kept.
void layer_overlay(Context *context, const QuadDesc &d, uint32_t color);

} // namespace OGL
} // namespace TN

#endif
