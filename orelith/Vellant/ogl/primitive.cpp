// Vertex buffers, the texture-stage state, clip passes and the combine of surfaces.

#include "ogl/primitive.h"

#include "render/model/debug-flags.h"
#include "ogl/context.h"
#include "ogl/surface.h"
#include "x-assert.h"
#include "x-log.h"

#include <cstring>

namespace TN {
namespace OGL {

namespace {

constexpr const char *kPrimitiveUnit = "..\\Vellant\\ogl-primitive";
constexpr uint32_t kPrimitiveNearest = 0x2600;

// Unbounded flags of blend modes 0-12, bit n for mode n: clear, copy, sourceIn, sourceOut, destIn,
// destAtop, multiply.
constexpr uint32_t kPrimitiveUnboundedModes = (1u << kBlendClear) | (1u << kBlendCopy) | (1u << kBlendSourceIn) |
                                              (1u << kBlendSourceOut) | (1u << kBlendDestIn) |
                                              (1u << kBlendDestAtop) | (1u << kBlendMultiply);

// A quad is four indices where the back end draws quads, otherwise two triangles of three.
uint32_t primitive_indices_per_quad(const Context *c)
{
    return c->_primitive_type == kPrimitiveQuads ? 4 : 6;
}

// A newly set single-rectangle clip also marks the scissor stale, so the next clip_begin that
// relies on it loads the rectangle. A clip of several rectangles has no lasting scissor to
// refresh.
void primitive_set_clip_flags(Context *c, bool single)
{
    if (single)
        c->_primitive_flags |= kPrimitiveClipSingleRect | kPrimitiveScissorStale;
    else
        c->_primitive_flags &= ~(kPrimitiveClipSingleRect | kPrimitiveScissorStale);
}

// Returns the next four vertices, zeroed but for w = 1 and the state's current colour.
// _vertices_used does not move until primitive_finish_quad, so the two calls must be paired. Later
// changes to the state's colour do not reach these vertices.
Vertex *primitive_append_vertices(Context *c)
{
    X_ASSERT(c->_vertices_used + 4 <= c->_vertex_capacity, kPrimitiveUnit, __LINE__);
    Vertex *v = c->_vertices + c->_vertices_used;
    std::memset(v, 0, 4 * sizeof(Vertex));
    for (int i = 0; i < 4; ++i) {
        v[i].w = 1;
        v[i].color = c->_state->color;
    }
    return v;
}

// Without an index buffer the vertices are drawn in order, so nothing more than the vertex count
// is updated.
void primitive_finish_quad(Context *c)
{
    const uint32_t first = c->_vertices_used;
    c->_vertices_used += 4;
    if (c->_indices != nullptr)
        emit_quad_indices(c, first);
}

} // namespace

// Transforms in place with row vectors, so the translation sits in the fourth row.
void transform_vertex(Vertex *v, const TNTransform3D &m, bool translation_only)
{
    // The offset is scaled by w because the position is homogeneous: with w = 2 and m41 = 5, x
    // grows by 10, which is still 5 after the divide by w.
    if (translation_only) {
        v->x += m.m41 * v->w;
        v->y += m.m42 * v->w;
        v->z += m.m43 * v->w;
        return;
    }
    // All four inputs are copied first, since each output needs the old values of the others.
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    v->x = x * m.m11 + y * m.m21 + z * m.m31 + w * m.m41;
    v->y = x * m.m12 + y * m.m22 + z * m.m32 + w * m.m42;
    v->z = x * m.m13 + y * m.m23 + z * m.m33 + w * m.m43;
    v->w = x * m.m14 + y * m.m24 + z * m.m34 + w * m.m44;
}

// An unbounded mode changes the target even where the source is empty, so the area around the
// drawing needs attention too. The mask keeps the shift in range; modes 13 to 15 have no bit and
// give false.
bool blend_mode_is_unbounded(uint32_t mode)
{
    return ((kPrimitiveUnboundedModes >> (mode & 15)) & 1) != 0;
}

// Packs the eight bytes that start at combiner, the first into the lowest bits, so the key is the
// same on either byte order. The order of the fields in those bytes is part of the key.
uint64_t TextureStageState::shader_key() const
{
    uint8_t bytes[8];
    std::memcpy(bytes, &combiner, 8);
    uint64_t key = 0;
    for (int i = 7; i >= 0; --i)
        key = key << 8 | bytes[i];
    return key;
}

// The copy belongs to the caller and is linked into the context, so it must stay alive until the
// matching pop_state.
void push_state(Context *context, TextureStageState *copy)
{
    *copy = *context->_state;
    copy->previous = context->_state;
    context->_state = copy;
}

void pop_state(Context *context)
{
    // Changes made since the push are dropped along with the copy.
    context->_state = context->_state->previous;
}

void set_blending(Context *context, bool on)
{
    if (on)
        context->_state->flags |= TextureStageState::kBlendingEnabled;
    else
        context->_state->flags &= ~TextureStageState::kBlendingEnabled;
}

// Resets what the last frame left, asks the back end for its limits and installs the root gstate.
// It must run before any drawing, since the primitive type and texture unit count chosen here
// steer the functions below.
void begin_frame_state(Context *c, Gstate *root)
{
    // The wanted state and the record of the device's state are zeroed together, so both start the
    // frame equal.
    std::memset(c->_state, 0, sizeof(TextureStageState));
    std::memset(c->_device_state, 0, sizeof(TextureStageState));
    c->_scissor = c->_applied_scissor = kIntRectZero;
    c->_scissor_wanted = c->_applied_scissor_wanted = 0;
    c->_model_transform = nullptr;
    c->_texture_units = uint32_t(c->get_parameter(kParameterTextureUnits));
    c->begin_frame();
    const bool quads = c->get_parameter(kParameterQuads) != 0;
    c->_primitive_type = quads ? kPrimitiveQuads : kPrimitiveTriangles;
    c->_quads_need_indices = !quads;
    // The memset left the scales at 0, which would collapse every texture coordinate, so they are
    // set to 1.
    for (auto &scale : c->_state->texcoord_scale)
        scale[0] = scale[1] = 1;
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->_state->blend_mode = root->blend_mode & 15;
    c->_gstate = root;
    primitive_set_clip_flags(c, root->clip != nullptr && shape_is_single_rect(root->clip));
}

void end_frame_state(Context *c)
{
    // The stack and the bound target can differ after a pop, because binding is put off until
    // something draws. The frame has to end with the current target bound.
    if (c->_target != c->_bound_target) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
    c->end_frame();
    c->_gstate = nullptr;
}

// Makes gstate current and returns the one it replaces, so the caller can put it back the same
// way. The pointer is stored, not copied, so gstate must outlive its use.
Gstate *set_gstate(Context *c, Gstate *gstate)
{
    Gstate *previous = c->_gstate;
    c->_state->blend_mode = gstate->blend_mode & 15;
    const bool single = gstate->clip != nullptr && shape_is_single_rect(gstate->clip);
    const bool was_single = (c->_primitive_flags & kPrimitiveClipSingleRect) != 0;
    // The scissor state is kept only when both the old and the new clip are single rectangles and
    // equal. Any other change drops the scissor and, for a single rectangle, marks it stale.
    if (!(single && was_single && previous != nullptr && shape_equal(previous->clip, gstate->clip))) {
        c->_scissor_wanted = 0;
        primitive_set_clip_flags(c, single);
    }
    c->_gstate = gstate;
    return previous;
}

// Colour, opacity and blend mode start at neutral values; only clipping and geometry come from the
// parent. The clip and transform are shared pointers with no reference taken here, so they must
// outlive g.
void init_gstate(Gstate *g, const Gstate *parent)
{
    std::memset(g, 0, sizeof(Gstate));
    g->modulation_color = 0xffffffff;
    g->shade = 255;
    g->blend_mode = kBlendCopy;
    g->opacity = 255;
    if (parent != nullptr) {
        g->clip = parent->clip;
        g->clip_planes = parent->clip_planes;
        g->transform = parent->transform;
        g->translation_only = parent->translation_only;
        g->axis_aligned = parent->axis_aligned;
    }
}

void copy_gstate(Gstate *to, const Gstate *from)
{
    *to = *from;
}

// Copy replaces the target and so needs no blending. Source-over needs it only when the source is
// not opaque; every other mode is taken to depend on what is already there.
bool needs_blending(Context *c, bool opaque)
{
    const uint32_t mode = c->_state->blend_mode & 15;
    if (mode == kBlendCopy)
        return false;
    if (mode == kBlendSourceOver)
        return !opaque;
    return true;
}

bool blend_is_unbounded(Context *c)
{
    if (!(c->_state->flags & TextureStageState::kBlendingEnabled) || !blend_mode_is_unbounded(c->_state->blend_mode))
        return false;
    // A target flagged as cleared is already transparent outside the drawing, so clearing it again
    // would change nothing. No target at all counts as not cleared.
    return c->_target == nullptr || !(c->_target->flags & Surface::kSurfaceCleared);
}

void empty_primitives(Context *c)
{
    c->_vertices_used = 0;
    c->_index_count = 0;
}

// Makes room for n more quads before they are added. n itself must fit an empty buffer; the
// products are 64-bit so a large n cannot wrap.
void reserve_quads(Context *c, uint32_t n)
{
    const uint64_t vertices = uint64_t(n) * 4, indices = uint64_t(n) * primitive_indices_per_quad(c);
    X_ASSERT(vertices <= c->_vertex_capacity, kPrimitiveUnit, __LINE__);
    X_ASSERT(c->_indices == nullptr || indices <= c->_index_capacity, kPrimitiveUnit, __LINE__);
    if (c->_vertices_used + vertices > c->_vertex_capacity ||
        (c->_indices != nullptr && c->_index_count + indices > c->_index_capacity)) {
        // The flag tells clip_next that the buffer no longer holds the whole pass, so it cannot be
        // replayed for the remaining clip rectangles.
        c->_primitive_flags |= kPrimitiveOverflow;
        flush_primitives(c);
        empty_primitives(c);
    }
}

// Draws the buffer but leaves it filled, because clip_next flushes the same batch again under
// other scissors. A caller that is done with the batch must call empty_primitives. The serial
// advances even when the buffer is empty.
void flush_primitives(Context *c)
{
    const ClipPlane *planes = c->_gstate != nullptr ? c->_gstate->clip_planes : nullptr;
    ++c->_draw_serial;
    if (c->_indices != nullptr) {
        if (c->_index_count != 0)
            c->draw_clipped_primitives(c->_primitive_type, c->_index_count, c->_indices, c->_vertices, 0,
                                       c->_vertices_used, planes);
    } else if (c->_vertices_used != 0) {
        c->draw_clipped_primitives(c->_primitive_type, c->_vertices_used, nullptr, c->_vertices, 0,
                                   c->_vertices_used, planes);
    }
}

void emit_quad_indices(Context *c, uint32_t a)
{
    // Indices are 16 bits wide, so the quad's last vertex must not lie beyond 65535.
    const uint16_t index[4] = {uint16_t(a), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3)};
    emit_quad_indices_from(c, index);
}

void emit_quad_indices_from(Context *c, const uint16_t i[4])
{
    const uint32_t n = primitive_indices_per_quad(c);
    X_ASSERT(c->_index_count + n <= c->_index_capacity, kPrimitiveUnit, __LINE__);
    uint16_t *out = c->_indices + c->_index_count;
    if (n == 4) {
        std::memcpy(out, i, 4 * sizeof(uint16_t));
    } else {
        // Split along the diagonal from corner 0 to corner 2: vertices 8 to 11 give 8, 9, 10 and
        // 10, 11, 8, both wound the same way.
        const uint16_t triangles[6] = {i[0], i[1], i[2], i[2], i[3], i[0]};
        std::memcpy(out, triangles, sizeof(triangles));
    }
    c->_index_count += n;
}

// The corners must follow the outline, as add_rect gives them, or the two triangles will not cover
// the quad.
void add_quad(Context *c, const float corner[4][2])
{
    Vertex *v = primitive_append_vertices(c);
    for (int i = 0; i < 4; ++i) {
        v[i].x = corner[i][0];
        v[i].y = corner[i][1];
    }
    primitive_finish_quad(c);
}

void add_rect(Context *c, float x0, float y0, float x1, float y1)
{
    const float corner[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    add_quad(c, corner);
}

void add_quad_vertices(Context *c, const Vertex vertex[4])
{
    Vertex *v = primitive_append_vertices(c);
    // This overwrites the default w and colour as well, so the caller's vertices must carry their
    // own.
    std::memcpy(v, vertex, 4 * sizeof(Vertex));
    primitive_finish_quad(c);
}

// Works on the quad added last, so it must directly follow an add. The corners are in the order
// add_rect uses: top left, top right, bottom right, bottom left.
void set_quad_texcoords(Context *c, uint32_t unit, float left, float top, float right, float bottom)
{
    Vertex *v = c->_vertices + c->_vertices_used - 4;
    const float uv[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i) {
        v[i].uv[unit][0] = uv[i][0];
        v[i].uv[unit][1] = uv[i][1];
    }
}

void set_quad_color(Context *c, uint32_t color)
{
    Vertex *v = c->_vertices + c->_vertices_used - 4;
    for (int i = 0; i < 4; ++i)
        v[i].color = color;
}

void draw_quad_indices(Context *c, const uint16_t *indices, uint32_t index_count, uint32_t vertex_count)
{
    // The input has four indices per quad whatever the primitive type. Eight of them need 8 slots
    // as quads but 12 as triangles; a remainder of fewer than four is ignored.
    const uint64_t needed = uint64_t(index_count / 4) * primitive_indices_per_quad(c);
    X_ASSERT(needed <= c->_index_capacity && vertex_count <= c->_vertex_capacity, kPrimitiveUnit, __LINE__);
    if (c->_index_count + needed > c->_index_capacity) {
        flush_primitives(c);
        c->_index_count = 0;
    }
    for (uint32_t i = 0; i + 4 <= index_count; i += 4)
        emit_quad_indices_from(c, indices + i);
    // The count is set, not advanced, so the incoming indices are relative to the start of the
    // vertex buffer.
    c->_vertices_used = vertex_count;
}

// Chooses how the clip is applied. A single rectangle uses one scissor for the whole pass, several
// rectangles get a scissor each, and a self-clipping caller cuts its own geometry and leaves the
// scissor alone.
void clip_begin(ClipIterator *it)
{
    Context *c = it->context;
    it->shapes = shape_iterator(c->_gstate->clip != nullptr ? c->_gstate->clip : shape_empty());
    it->started = 0;
    const bool single = (c->_primitive_flags & kPrimitiveClipSingleRect) != 0;
    if (!it->self_clipping) {
        if (!single) {
            c->_scissor_wanted = 1;
        } else if (c->_primitive_flags & kPrimitiveScissorStale) {
            // The scissor is loaded once per clip and reused by later passes until set_gstate
            // marks it stale.
            c->_scissor = shape_get_bounds(c->_gstate->clip);
            c->_primitive_flags &= ~kPrimitiveScissorStale;
            c->_scissor_wanted = 1;
        }
        if (!single) {
            // With the flag clear, the geometry is not cut to one rectangle, so clip_next may
            // replay a single batch for all of them. Emptying the buffer is left to clip_next on
            // this path.
            c->_primitive_flags &= ~kPrimitiveCutToPass;
            return;
        }
    }
    if (it->batch_per_pass) {
        c->_primitive_flags &= ~kPrimitiveOverflow;
        empty_primitives(c);
    }
    // From here clip_next does not replay: quads for all rectangles gather in one batch that is
    // flushed at the end.
    c->_primitive_flags |= kPrimitiveCutToPass;
}

// Gives the caller the next rectangle to draw for. With three rectangles and one scissor each, the
// first call returns the first; the second flushes the caller's batch, replays it for the other
// two and returns false, so the loop body runs once. If the batch overflowed, the body runs again
// for the next rectangle instead.
bool clip_next(ClipIterator *it, IntRect *rect)
{
    Context *c = it->context;
    const bool single = (c->_primitive_flags & kPrimitiveClipSingleRect) != 0;
    if (!it->started) {
        it->started = 1;
    } else if (it->batch_per_pass && !(c->_primitive_flags & kPrimitiveCutToPass)) {
        flush_primitives(c);
        if (!(c->_primitive_flags & kPrimitiveOverflow)) {
            IntRect r;
            while (shape_next_rect(&it->shapes, &r)) {
                c->_scissor = r;
                flush_primitives(c);
            }
        }
    }
    IntRect r;
    if (shape_next_rect(&it->shapes, &r)) {
        // The scissor has to be set before the caller adds quads, since an overflow inside the
        // loop flushes at once.
        if (!it->self_clipping && !single) {
            c->_scissor = r;
            if (it->batch_per_pass) {
                empty_primitives(c);
                c->_primitive_flags &= ~kPrimitiveOverflow;
            }
        }
        *rect = r;
        return true;
    }
    // The gathered batch is drawn here. In the replay mode the last batch was already flushed at
    // the top of this call.
    if (it->batch_per_pass && (it->self_clipping || single))
        flush_primitives(c);
    if (!single)
        c->_scissor_wanted = 0;
    if (c->_debug_flags & kDebugAutoFlush)
        c->flush(true);
    return false;
}

namespace {

// The region a combiner function draws, as a new reference.
Shape *combine_region(uint32_t function, Shape *region, Surface *const s[3])
{
    // An absent surface counts as an empty rectangle, so the functions that need it draw nothing
    // there.
    auto rect_of = [&](int i) { return s[i] != nullptr ? s[i]->rect : kIntRectZero; };
    switch (function) {
    case kCombinerTexture:
    case kCombinerModulate:
    case kCombinerInverseMask:
    case kCombinerAlpha:
        return shape_intersect_rect(region, rect_of(0));
    // A mask shows only where both the content and the mask have pixels.
    case kCombinerMask: {
        IntRect r = rect_of(0);
        if (r.is_empty() || !r.intersect(rect_of(1)))
            return shape_retain(shape_empty());
        return shape_intersect_rect(region, r);
    }
    // Either side may show, so the region is the union of both. Along x, sides 0-10 and 5-20 give
    // 0-20; for a mix, a mask at 8-12 then cuts that to 8-12.
    case kCombinerCrossFade:
    case kCombinerMix: {
        Shape *both = shape_new_rect(rect_of(0));
        shape_union_rect_into(&both, rect_of(1));
        if (function == kCombinerMix)
            shape_intersect_rect_into(&both, rect_of(2));
        Shape *result = shape_intersect(region, both);
        shape_release(both);
        return result;
    }
    default:
        // Retained so that the caller can release the result the same way in every case.
        return shape_retain(region);
    }
}

void combine_draw_region(Context *c, Shape *drawn, Surface *const s[3])
{
    // A clip pass leaves its last batch in the buffer after flushing it; drawn again under this
    // combiner's state it would repaint that earlier drawing (a sublayer's fill over a group).
    empty_primitives(c);
    ShapeIterator it = shape_iterator(drawn);
    IntRect r;
    while (shape_next_rect(&it, &r)) {
        reserve_quads(c, 1);
        const float x0 = float(r.x), y0 = float(r.y);
        // Added in 64 bits, since x plus width can pass the int32_t range.
        const float x1 = float(int64_t(r.x) + r.width), y1 = float(int64_t(r.y) + r.height);
        add_rect(c, x0, y0, x1, y1);
        // Texture coordinates are pixels from each surface's own origin: x 30 on the target reads
        // column 10 of a surface that starts at x 20.
        for (uint32_t unit = 0; unit < 3; ++unit)
            if (s[unit] != nullptr)
                set_quad_texcoords(c, unit, x0 - float(s[unit]->rect.x), y0 - float(s[unit]->rect.y),
                                   x1 - float(s[unit]->rect.x), y1 - float(s[unit]->rect.y));
    }
    flush_primitives(c);
    empty_primitives(c);
}

void combine_unbind(Context *c)
{
    for (int unit = 2; unit >= 0; --unit)
        c->unbind_unit(uint32_t(unit));
    c->_state->combiner = kCombinerColor;
}

// Builds a masked mix for contexts that cannot bind three textures: s0 times the mask, plus s1
// times the inverse mask, gathered in a temporary surface and then drawn over the region. An empty
// region or a failed allocation draws nothing.
void combine_two_pass(Context *c, Shape *region, Surface *s0, Surface *s1, Surface *s2)
{
    const IntRect bounds = shape_get_bounds(region);
    Surface *mix = bounds.is_empty() ? nullptr : c->new_surface(bounds);
    if (mix == nullptr)
        return;
    mix->count = 1;
    push_target(c, mix);
    TextureStageState copy;
    push_state(c, &copy);
    // The first pass overwrites the temporary surface; only the second adds to it. White keeps the
    // state's colour out of both.
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->_state->color = 0xffffffff;
    Shape *whole = shape_new_rect(bounds);
    combine(c, kCombinerMask, whole, s0, s2, nullptr, 0);
    c->_state->blend_mode = kBlendPlusL;
    c->_state->flags |= TextureStageState::kBlendingEnabled;
    combine(c, kCombinerInverseMask, whole, s1, s2, nullptr, 0);
    shape_release(whole);
    // The caller's state and target must both be back before the final draw, so that its blend
    // mode applies there and not inside the mix.
    pop_state(c);
    pop_target(c);
    combine(c, kCombinerTexture, region, mix, nullptr, nullptr, 0);
    release_surface(c, mix);
}

} // namespace

// Draws up to three surfaces through one combiner function into the current target. A null region
// means the gstate's clip. All units are unbound and the combiner is reset on the way out.
void combine(Context *c, uint32_t function, Shape *region, Surface *s0, Surface *s1, Surface *s2, float argument)
{
    if (region == nullptr)
        region = c->_gstate != nullptr && c->_gstate->clip != nullptr ? c->_gstate->clip : shape_empty();
    // A mix reads two sides and a mask, which takes three texture units.
    if (function == kCombinerMix && c->_texture_units <= 2) {
        combine_two_pass(c, region, s0, s1, s2);
        return;
    }
    Surface *const s[3] = {s0, s1, s2};
    c->_state->combiner = uint8_t(function);
    c->_state->function_argument = argument;
    for (uint32_t unit = 0; unit < 3; ++unit)
        if (s[unit] != nullptr)
            c->bind_surface(s[unit], unit, kPrimitiveNearest, kPrimitiveNearest);
    // push_target and pop_target only move the stack; the actual switch happens here, just before
    // drawing.
    if (c->_bound_target != c->_target) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
    // The back end may still refuse the function. The two-pass path uses only the texture, mask
    // and inverse-mask functions, so it cannot come back here as a mix.
    if (!c->can_draw_combiner()) {
        combine_unbind(c);
        if (function == kCombinerMix)
            combine_two_pass(c, region, s0, s1, s2);
        else
            x_warn("Tarnel: unhandled combiner function: %d\n", int(function));
        return;
    }
    Shape *drawn = combine_region(function, region, s);
    const uint8_t scissor_wanted = c->_scissor_wanted;
    // The region is drawn as its own exact rectangles, so a scissor left from a clip pass would
    // only cut it wrongly. The old setting returns at the end.
    c->_scissor_wanted = 0;
    combine_draw_region(c, drawn, s);
    // Unbounded modes must also act where no surface has pixels. With source-in, a region of 0-100
    // and a surface at 20-60, the parts 0-20 and 60-100 are painted with transparent colour under
    // the same blend mode.
    if (blend_is_unbounded(c)) {
        Shape *outside = shape_subtract(region, drawn);
        TextureStageState copy;
        push_state(c, &copy);
        c->_state->color = 0;
        c->_state->combiner = kCombinerColor;
        const Surface *const none[3] = {nullptr, nullptr, nullptr};
        combine_draw_region(c, outside, const_cast<Surface *const *>(none));
        pop_state(c);
        shape_release(outside);
    }
    c->_scissor_wanted = scissor_wanted;
    shape_release(drawn);
    combine_unbind(c);
}

} // namespace OGL
} // namespace TN
