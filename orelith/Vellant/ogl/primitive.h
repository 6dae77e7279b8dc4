#ifndef ORELITH_OGL_PRIMITIVE_H
#define ORELITH_OGL_PRIMITIVE_H

// The drawing layer shared by both back ends: the vertex format, primitive types and their index
// patterns, the frame buffers of vertices and indices, the texture-stage state (combiners, source
// kinds, blend modes), clip passes that replay a batch under the scissor for each rectangle of the
// clip region, and the combine operation of offscreen surfaces.
//
// Everything here runs on the renderer's thread during a frame (Context::render).

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "ogl/gstate.h"

#include <cstddef>
#include <cstdint>

namespace TN {
struct ColorProgram;
namespace OGL {

class Context;
struct Surface;

struct Vertex {
    float x, y, z, w;       // homogeneous position; 2-D geometry has z 0 and w 1
    float uv[3][2];         // texcoords of units 0-2
    uint32_t color;         // premultiplied: alpha << 24 | blue << 16 | green << 8 | red
    uint32_t spare;         // not read by the back ends; the clip-plane clipper keeps distances here
};
static_assert(sizeof(Vertex) == 48, "the back ends read 48-byte vertices");
static_assert(offsetof(Vertex, color) == 40, "colour at byte 40");

enum PrimitiveType : uint32_t {
    kPrimitiveQuads = 0,
    kPrimitiveTriangles = 1,
    kPrimitiveStrip = 2,    // the clip-plane clipper also takes triangle strips
};

enum Combiner : uint8_t {
    kCombinerColor = 0,         // vertex colour
    kCombinerTexture = 1,       // s0
    kCombinerModulate = 2,      // colour x s0
    kCombinerMask = 3,          // colour x s0 x s1.alpha
    kCombinerInverseMask = 4,   // colour x s0 x (1 - s1.alpha)
    kCombinerCrossFade = 5,     // s1 + (s0 - s1) x argument
    kCombinerMix = 6,           // s1 + (s0 - s1) x s2.alpha
    kCombinerAlpha = 7,         // colour x s0.alpha
    kCombinerBlur7 = 8,
    kCombinerBlur4 = 9,
    kCombinerBlur6 = 10,
    kCombinerBlur8 = 11,
    kCombinerNone = 12,         // no program: the vertex colour
};

enum SourceKind : uint8_t {
    kSourceTexel = 0,
    kSourceAlphaOnly = 1,
    kSourceOpaque = 2,
    kSourceSquareEdge = 3,      // procedural: no texture
    kSourceCircleEdge = 4,      // procedural: no texture
    kSourceZero = 5,
    kSourceRed = 6,
    kSourceAlphaReplicated = 7,
};

enum BlendMode : uint8_t {
    kBlendClear = 0,
    kBlendCopy = 1,
    kBlendSourceOver = 2,
    kBlendSourceIn = 3,
    kBlendSourceOut = 4,
    kBlendSourceAtop = 5,
    kBlendDestOver = 6,
    kBlendDestIn = 7,
    kBlendDestOut = 8,
    kBlendDestAtop = 9,
    kBlendXor = 10,
    kBlendPlusL = 11,
    kBlendMultiply = 12,
    kBlendModeCount = 13,
};

// Applies a row-vector transform to the position (only its translation when translation_only).
void transform_vertex(Vertex *vertex, const TNTransform3D &m, bool translation_only);

// True for the modes that change the destination where the source is absent.
bool blend_mode_is_unbounded(uint32_t mode);

// How the texture units are combined for the next draw. A pushed copy's previous points at the
// record it replaces.
struct TextureStageState {
    enum : uint8_t { kBlendingEnabled = 0x1 };

    TextureStageState *previous;
    uint32_t color;                 // vertex-colour byte order
    uint8_t combiner;
    uint8_t source_kind[3];
    uint8_t reserved;               // always 0: part of the shader key
    uint8_t texcoord_mode[3];       // 0 plain, 1 radial
    float function_argument;        // combiner 5
    const ColorProgram *color_transform[3];
    float texcoord_scale[3][2];
    uint16_t sampler_stamp[6];
    void *sampler_texture[6];
    uint32_t blend_mode;            // low 4 bits
    uint8_t flags;

    // The eight bytes from the combiner through the texcoord modes, as two little-endian words.
    uint64_t shader_key() const;
};
static_assert(offsetof(TextureStageState, texcoord_mode) - offsetof(TextureStageState, combiner) == 5,
              "shader key bytes are contiguous");

// Pushes a copy of the current state (stored in *copy) and makes it current.
void push_state(Context *context, TextureStageState *copy);
// Makes the pushed copy's previous current again.
void pop_state(Context *context);
// Blending of the current state on or off.
void set_blending(Context *context, bool on);

// Primitive flag bits (Context::_primitive_flags).
enum : uint8_t {
    kPrimitiveClipSingleRect = 0x1,
    kPrimitiveScissorStale = 0x2,
    kPrimitiveOverflow = 0x4,       // buffers were flushed for room during this clip pass
    kPrimitiveCutToPass = 0x8,      // each pass's geometry is cut to its rectangle
    kPrimitiveNoPixelCount = 0x10,  // drawn-pixel counting suspended
    kPrimitiveTranslation = 0x20,   // the model transform is a pure translation
};

// Frame and state.
void begin_frame_state(Context *context, Gstate *root);
void end_frame_state(Context *context);
Gstate *set_gstate(Context *context, Gstate *gstate);
void init_gstate(Gstate *gstate, const Gstate *parent);
void copy_gstate(Gstate *to, const Gstate *from);
bool needs_blending(Context *context, bool opaque);
bool blend_is_unbounded(Context *context);

// Buffers. Indices exist when the context has an index buffer.
void reserve_quads(Context *context, uint32_t n);
void flush_primitives(Context *context);
void empty_primitives(Context *context);
void emit_quad_indices(Context *context, uint32_t a);
void emit_quad_indices_from(Context *context, const uint16_t index[4]);
void add_quad(Context *context, const float corner[4][2]);
void add_rect(Context *context, float x0, float y0, float x1, float y1);
void add_quad_vertices(Context *context, const Vertex vertex[4]);
void set_quad_texcoords(Context *context, uint32_t unit, float left, float top, float right, float bottom);
void set_quad_color(Context *context, uint32_t color);
// Expands a list of quads (four indices each) over vertices already in the buffer, for every clip
// pass the caller runs. A list larger than the whole index buffer stops at an assertion.
void draw_quad_indices(Context *context, const uint16_t *indices, uint32_t index_count, uint32_t vertex_count);

// Drawing over the rectangles of the current clip: begin once, then emit geometry for each rectangle
// next gives.
struct ClipIterator {
    Context *context;
    ShapeIterator shapes;
    uint8_t self_clipping;      // the caller cuts its geometry to each rectangle: no scissor
    uint8_t batch_per_pass;     // buffers reset per pass, and a pass that fits is replayed
    uint8_t started;
};
void clip_begin(ClipIterator *iterator);
bool clip_next(ClipIterator *iterator, IntRect *rect);

// Combines up to three surfaces with a combiner function over region (null: the clip's region) into
// the current target.
void combine(Context *context, uint32_t function, Shape *region, Surface *s0, Surface *s1, Surface *s2,
             float argument);

} // namespace OGL
} // namespace TN

#endif
