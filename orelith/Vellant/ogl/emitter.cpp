// Emitter layers: record flags and the drawing of their particles.

#include "ogl/emitter.h"

#include "render/model/atom-names.h"
#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/primitive.h"
#include "render/model/array.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/images/texture.h"
#include "render/model/vector.h"
#include "geometry/radix-sort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

constexpr uint16_t kEmitterCellEnabled = 0x1;
constexpr uint32_t kEmitterDrawFlags = 0x3f;
constexpr uint32_t kEmitterDrawFlagsSubRect = 0xbf;
// Sort keys of a cell come from the stack while count x 16 bytes stay below this.
constexpr uint32_t kEmitterStackKeyBytes = 4112;
// (4112 - 1) / 16 = 256 keys: 256 x 16 = 4096 is still below the limit, 257 x 16 = 4112 is not.
constexpr uint32_t kEmitterStackKeys = (kEmitterStackKeyBytes - 1) / 16;

// How a render mode orders and blends the particles.
enum class EmitterOrder { kSlots, kBackToFront, kOldestFirst, kOldestLast };
struct EmitterMode {
    const char *name;
    EmitterOrder order;
    uint8_t blend;
};
const EmitterMode kEmitterModes[] = {
    {"backToFront", EmitterOrder::kBackToFront, kBlendSourceOver},
    {"oldestFirst", EmitterOrder::kOldestFirst, kBlendSourceOver},
    {"oldestLast", EmitterOrder::kOldestLast, kBlendSourceOver},
    {"additive", EmitterOrder::kSlots, kBlendPlusL},
    {"cheapAdditive", EmitterOrder::kSlots, kBlendPlusL},
};

// An unknown mode is not an error: it draws in slot order with source-over blending.
EmitterMode emitter_mode_of(TNAtom mode)
{
    for (const EmitterMode &m : kEmitterModes)
        if (static_atom_lookup(m.name) == mode)
            return m;
    return {"", EmitterOrder::kSlots, kBlendSourceOver};
}

// Filter codes of the two-bit filter fields: nearest, linear, trilinear, and the code a later
// choice replaces.
constexpr uint16_t kEmitterFilterCodes[4] = {0x2600, 0x2601, 0x2703, 0xffff};

// A zero lifetime marks a slot that holds no particle. A particle whose age has reached its
// lifetime is already dead.
bool emitter_particle_live(const Render::EmitterParticle &p)
{
    return p.lifetime != 0 && p.age < p.lifetime;
}

// Rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128. The argument must already be within 0 to 1,
// as a larger value would not fit the byte.
uint8_t emitter_color_byte(float v)
{
    return uint8_t(v * 255 + 0.5f);
}

float emitter_clamp01(float v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;   // NaN gives 0
}

// The quad of one cell: size and texcoords from its contents, bound on unit 0 (its record in
// *record). False when the cell draws nothing (disabled, no contents, or contents that cannot be
// bound).
bool emitter_bind_cell(Context *c, const Render::EmitterCell &cell, ParticleQuad *quad, Image **record)
{
    if (!cell.has_flags(kEmitterCellEnabled) || cell.contents() == nullptr)
        return false;
    Render::Texture *x = cell.contents()->as_texture();
    if (x == nullptr)
        return false;
    const uint16_t flags = cell.flags();
    // Bits 1-2 of the flags choose the minification filter and bits 3-4 the magnification filter.
    // Flags 0x0b, for example, give code 1 (0x2601) for both. Code 3 is replaced by a different
    // default for each.
    uint32_t min_filter = kEmitterFilterCodes[(flags >> 1) & 3];
    uint32_t mag_filter = kEmitterFilterCodes[(flags >> 3) & 3];
    if (min_filter == 0xffff)
        min_filter = 0x2703;
    if (mag_filter == 0xffff)
        mag_filter = 0x2601;
    const Render::Vector *cr = cell.contents_rect();
    const bool sub_rect = cr != nullptr && cr->count() >= 4;
    float tc[4];
    // Bound as an image of its own size drawn unscaled: a tiled texture picks its level for that.
    Gstate *g = c->_gstate;
    // Only a local copy of the gstate is altered; the caller's stays as it was and is put back
    // right after the bind.
    Gstate unscaled = *g;
    Shape *clip = shape_new_rect({0, 0, int32_t(x->width()), int32_t(x->height())});
    unscaled.clip = clip;
    unscaled.transform = &TNTransform3DIdentity;
    unscaled.translation_only = 1;
    set_gstate(c, &unscaled);
    *record = c->bind_texture(0, x, sub_rect ? kEmitterDrawFlagsSubRect : kEmitterDrawFlags, min_filter, mag_filter,
                              cell.value(Render::EmitterCell::kMinificationFilterBias), nullptr, tc);
    // Restored before the clip is released and before the failure return, so the context is not
    // left pointing at the local gstate or at a freed shape.
    set_gstate(c, g);
    shape_release(clip);
    if (*record == nullptr)
        return false;
    quad->size[0] = float(x->width());
    quad->size[1] = float(x->height());
    std::memcpy(quad->texcoords, tc, sizeof(tc));
    // The contents rect holds two corners in unit coordinates, not an origin and a size. It is
    // interpolated inside the bound texcoords, which need not span 0 to 1. With tc 0 to 1, a rect
    // from x 0.25 to 0.75 and a width of 64, u runs from 0.25 to 0.75 and the quad becomes 32
    // wide.
    if (sub_rect) {
        const float r[4] = {(*cr)[0], (*cr)[1], (*cr)[2], (*cr)[3]};
        quad->texcoords[0] = tc[0] + (tc[2] - tc[0]) * r[0];
        quad->texcoords[1] = tc[1] + (tc[3] - tc[1]) * r[1];
        quad->texcoords[2] = tc[0] + (tc[2] - tc[0]) * r[2];
        quad->texcoords[3] = tc[1] + (tc[3] - tc[1]) * r[3];
        quad->size[0] *= r[2] - r[0];
        quad->size[1] *= r[3] - r[1];
    }
    return true;
}

uint32_t emitter_sort_key(const Render::EmitterParticle &p, EmitterOrder order)
{
    switch (order) {
    case EmitterOrder::kBackToFront:
        return float_sort_key(p.position[2]);
    case EmitterOrder::kOldestFirst:
        return float_sort_key(float(p.birth_time));
    // This is the oldest-last order. Negating the birth time reverses it: births 2 and 5 become -2
    // and -5, so the younger particle gets the smaller key and is drawn earlier.
    default:
        return float_sort_key(-float(p.birth_time));
    }
}

// Emits the live particles of one cell over every rectangle of the clip, in order.
void emitter_emit_cell(Context *c, const Render::EmitterCellState &state, EmitterOrder order,
                       const ParticleQuad &quad)
{
    // Twice the key count, because the sort is given a second run of n pairs directly behind the
    // keys.
    RadixPair stack_keys[2 * kEmitterStackKeys];
    RadixPair *keys = nullptr;
    size_t key_bytes = 0;
    uint32_t n = 0;
    if (order != EmitterOrder::kSlots) {
        const uint32_t count = state.live_count;
        if (count <= kEmitterStackKeys) {
            keys = stack_keys;
        } else {
            key_bytes = size_t(count) * 2 * sizeof(RadixPair);
            keys = static_cast<RadixPair *>(std::malloc(key_bytes));
            if (keys == nullptr)
                return;     // no room to sort: the cell is skipped this frame
        }
        // The limit on n guards the buffer, which is sized from live_count: should more slots test
        // live than were counted, the extra ones are left out instead of written past the end.
        for (uint32_t i = 0; i < state.capacity && n < count; ++i)
            if (emitter_particle_live(state.particles[i]))
                keys[n++] = {emitter_sort_key(state.particles[i], order), i};
        radix_sort_pairs(keys, n, keys + n);
    }

    // Every pass draws what it buffered before the next rectangle's scissor is set.
    ClipIterator it{c, {}, 0, 0, 0};
    clip_begin(&it);
    IntRect pass;
    empty_primitives(c);
    while (clip_next(&it, &pass)) {
        // Keys are gathered and sorted once, then reused for each clip rectangle. The value of a
        // pair is the particle's slot; null keys mean slot order.
        if (keys != nullptr) {
            for (uint32_t k = 0; k < n; ++k) {
                reserve_quads(c, 1);
                emit_particle_quad(c, state.particles[keys[k].value], quad);
            }
        } else {
            for (uint32_t i = 0; i < state.capacity; ++i) {
                if (!emitter_particle_live(state.particles[i]))
                    continue;
                reserve_quads(c, 1);
                emit_particle_quad(c, state.particles[i], quad);
            }
        }
        flush_primitives(c);
        empty_primitives(c);
    }
    // key_bytes is set only on the heap path, so it tells a malloc'ed buffer from the stack array,
    // which must not be freed.
    if (key_bytes != 0)
        std::free(keys);
}

} // namespace

// The angle is turned into turns offset by a half, and the whole turns are dropped. For a = 4, t
// is about 1.1366, the fraction 0.1366 x 2 pi is about 0.8584, and the result is about -2.2832,
// which is 4 - 2 pi. The negated comparison hands NaN back unchanged.
float wrap_angle(float a)
{
    if (!(std::fabs(a) > 3.1415927f))
        return a;
    const float t = a * 0.15915494f + 0.5f;
    return (t - std::floor(t)) * 6.2831855f - 3.1415927f;
}

// An odd polynomial in a, evaluated through a squared. It is only fitted to the wrapped range and
// drifts quickly outside it, so callers wrap the angle first.
float particle_sin(float a)
{
    const float s = a * a;
    return a * (0.9844168f + s * (-0.1534627f + s * 0.0054653967f));
}

// The even counterpart. It is approximate even at 0, where it returns 0.99860674 and not exactly
// 1.
float particle_cos(float a)
{
    const float s = a * a;
    return 0.99860674f + s * (-0.4953497f + s * (0.03922769f - s * 0.000969668f));
}

// Positive floats already order by their bits, so setting the top bit lifts them above the
// negatives. Negative floats order backwards, so all their bits are inverted. -2 gives 0x3fffffff,
// -1 gives 0x407fffff and 1 gives 0xbf800000.
uint32_t float_sort_key(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

void prepare_emitter(Layer *r, Render::EmitterLayer *emitter, Context *c)
{
    // Set before the early return, so a depth-preserving emitter gets this flag even with no live
    // particles.
    if (emitter->preserves_depth())
        r->flags |= Layer::kNoFilters;
    const Render::EmitterState *state = emitter->state();
    if (state == nullptr || state->cells().live_count == 0)
        return;
    r->flags |= Layer::kSubclassContent;
    const TNAtom mode = emitter->render_mode();
    // The low four bits of blend_mode hold the mode. A record that already blends with plus gives
    // the same sum without a group, so it is spared one.
    if (mode == static_atom_lookup("additive")) {
        if ((r->blend_mode & 15) != kBlendPlusL)
            r->flags |= Layer::kOffscreenGroup;
    } else if (mode != static_atom_lookup("cheapAdditive")) {
        if (((r->flags & Layer::kTranslucent) && !(c->_effective_flags & kFeatureNoGroupOpacity)) ||
            (r->flags & Layer::kUnboundedBlend))
            r->flags |= Layer::kOffscreenGroup;
    }
}

void emit_particle_quad(Context *c, const Render::EmitterParticle &p, const ParticleQuad &q)
{
    Vertex centre = {};
    centre.x = p.position[0];
    centre.y = p.position[1];
    centre.z = p.position[2];
    centre.w = p.position[3];
    // Only the centre is transformed; the corner offsets are added afterwards. The quad therefore
    // keeps its own size and x-y alignment however the transform turns or scales.
    if (q.centre_transform != nullptr)
        transform_vertex(&centre, *q.centre_transform, false);
    const float hx = q.size[0] * p.scale / 2, hy = q.size[1] * p.scale / 2;
    // The corners run in the same order as the uv table below; changing one without the other
    // would twist the image.
    float offset[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    // A NaN rotation draws the quad unrotated; so does an infinite one, which has no angle to wrap.
    if (std::isfinite(p.rotation)) {
        const float a = wrap_angle(p.rotation);
        const float s = particle_sin(a), k = particle_cos(a);
        for (auto &o : offset) {
            // Both inputs are copied first, since o[0] is overwritten before o[1] is computed from
            // the old x.
            const float x = o[0], y = o[1];
            o[0] = x * k - y * s;
            o[1] = x * s + y * k;
        }
    }

    // Components are clamped before being multiplied by alpha, so none can exceed it, as
    // premultiplied colour requires. Component 0 lands in the low byte and alpha in the high one:
    // (1, 0.5, 0, 0.5) packs to 0x80004080.
    const float alpha = emitter_clamp01(p.color[3]);
    uint32_t color = uint32_t(emitter_color_byte(alpha)) << 24;
    for (int i = 0; i < 3; ++i)
        color |= uint32_t(emitter_color_byte(emitter_clamp01(p.color[i]) * alpha)) << (8 * i);
    if (q.gstate_color != 0xffffffff)
        color = multiply_colors(color, q.gstate_color);

    const float uv[4][2] = {{q.texcoords[0], q.texcoords[1]}, {q.texcoords[2], q.texcoords[1]},
                            {q.texcoords[2], q.texcoords[3]}, {q.texcoords[0], q.texcoords[3]}};
    Vertex v[4] = {};
    for (int i = 0; i < 4; ++i) {
        v[i].x = centre.x + offset[i][0];
        v[i].y = centre.y + offset[i][1];
        v[i].z = q.preserves_depth ? centre.z : 0;
        v[i].w = centre.w;
        v[i].uv[0][0] = uv[i][0];
        v[i].uv[0][1] = uv[i][1];
        v[i].color = color;
    }
    add_quad_vertices(c, v);
}

// Cells and states are paired by index. The function calls itself for sub-cells, with each
// particle's own states, and the null test ends the descent.
void render_emitter(Context *c, Render::EmitterLayer *emitter, const Render::Array *cells,
                    const Render::EmitterCellStates &states)
{
    if (cells == nullptr || cells->count() != states.count)
        return;
    Gstate *g = c->_gstate;
    const EmitterMode mode = emitter_mode_of(emitter->render_mode());
    const bool depth = emitter->preserves_depth();
    // The transform is applied in exactly one place. Normally the context gets it as model
    // transform; when depth is preserved under more than a translation, emit_particle_quad applies
    // it to each centre instead. Setting both would move the particles twice.
    const bool model_transform = g->translation_only || !depth;

    for (uint32_t i = 0; i < states.count; ++i) {
        auto *cell = static_cast<Render::EmitterCell *>(cells->get(i));
        const Render::EmitterCellState *state = states.entries[i];
        if (cell == nullptr || cell->type() != Render::EmitterCell::type_number || state == nullptr)
            continue;
        ParticleQuad quad = {};
        Image *record = nullptr;
        // A cell that cannot be bound skips only its own quads. Its gstate was already restored
        // and nothing needs unbinding, and its sub-cells below are still visited.
        if (state->live_count != 0 && emitter_bind_cell(c, *cell, &quad, &record)) {
            quad.gstate_color = layer_stage_color(g, 0xffffffff);
            quad.centre_transform = model_transform ? nullptr : g->transform;
            quad.preserves_depth = depth;
            // The gstate is a local of this block, so the previous one must be back in place
            // before the block ends.
            Gstate drawing = *g;
            drawing.blend_mode = mode.blend;
            Gstate *previous = set_gstate(c, &drawing);
            c->_state->combiner = kCombinerModulate;
            c->_state->flags |= TextureStageState::kBlendingEnabled;
            if (model_transform) {
                c->_model_transform = g->transform;
                if (g->translation_only)
                    c->_primitive_flags |= kPrimitiveTranslation;
            }
            emitter_emit_cell(c, *state, mode.order, quad);
            // The combiner, model transform, translation flag and blending are undone for each
            // cell, so that neither the next cell nor a nested call inherits them.
            c->_state->combiner = kCombinerColor;
            c->_model_transform = nullptr;
            c->_primitive_flags &= ~kPrimitiveTranslation;
            c->_state->flags &= ~TextureStageState::kBlendingEnabled;
            set_gstate(c, previous);
            c->unbind_texture(record, 0);
        }
        // Sub-cells are drawn after their parent cell's quads. The test is on lifetime alone, not
        // on being live, so children of a particle that has outlived its lifetime are still drawn
        // while its slot is in use.
        if (cell->emitter_cells() != nullptr)
            for (uint32_t k = 0; k < state->capacity; ++k)
                if (state->particles[k].lifetime != 0)
                    render_emitter(c, emitter, cell->emitter_cells(), state->particles[k].cells);
    }
}

} // namespace OGL
} // namespace TN
