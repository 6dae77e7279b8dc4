// Tiled textures: mip level choice, binding as one texture, drawing tile by tile.

#include "ogl/tiled-draw.h"

#include "geometry/shape.h"
#include "geometry/transform-measure.h"
#include "render/model/debug-flags.h"
#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/layer-content.h"
#include "ogl/shape.h"
#include "ogl/surface.h"
#include "render/images/image.h"
#include "render/images/subimage-cache.h"
#include "render/images/tiled-texture.h"

#include <Orelith/TNGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TN {
namespace OGL {

namespace {

// Draws a texture that is stored as tiles at several mip levels. choose_level must run first: it
// picks the level from the drawing scale, maps the clip back into that level and derives the range
// of tiles to draw. bind then offers the level as one texture, either a single tile or a surface
// that compose fills, with texcoords for the whole level in both cases. draw_tiles draws the same
// range to the current target, and compose reuses it under a temporary graphics state. The members
// hold this choice, so a changed clip or transform needs a new choose_level.
constexpr double kTiledLog2E = 1.4426950408889634;
constexpr double kTiledScaleTolerance = 0.001;
constexpr uint32_t kTiledOverlayOffscreen = 0x80800080;
constexpr uint32_t kTiledScaleBits = kDrawOffGrid | kDrawMinifiedX | kDrawMagnifiedX | kDrawMinifiedY | kDrawMagnifiedY;
constexpr double kTiledMaxExtent = 1073741824.0;    // beyond this a pixel rectangle is not representable

bool tiled_filter_is_resampling(uint32_t filter)
{
    return filter == kFilterCodeTrilinear || filter == kFilterCodeLanczos;
}

// Maps t (the corners of a whole texture) to the part f (fractions x0 y0 x1 y1) of it.
void tiled_lerp(float t[4], const double f[4])
{
    // The corners are copied first because t is overwritten in place. Fractions outside 0..1
    // extrapolate, which bind uses to get from one tile to the whole level.
    const float o[4] = {t[0], t[1], t[2], t[3]};
    t[0] = float(o[0] + (o[2] - o[0]) * f[0]);
    t[1] = float(o[1] + (o[3] - o[1]) * f[1]);
    t[2] = float(o[0] + (o[2] - o[0]) * f[2]);
    t[3] = float(o[1] + (o[3] - o[1]) * f[3]);
}

void tiled_bind_target(Context *c)
{
    if (c->_bound_target != c->_target) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
}

} // namespace

const void *TiledDraw::transform_in_force() const
{
    return geometry != nullptr ? &geometry->transform : context->_gstate->transform;
}

void TiledDraw::choose_level(Render::TiledTexture *t, Context *c, uint32_t flags, uint32_t min, uint32_t mag,
                             float bias, const ContentsGeometry *geo)
{
    // Later steps rely on this zero fill: translation_fraction stays 0 for transforms that are not
    // rectilinear, and trilinear and lanczos stay false when the texture is not drawn below its
    // finest level's scale.
    std::memset(static_cast<void *>(this), 0, sizeof(*this));
    texture = t;
    context = c;
    draw_flags = flags;
    min_filter = min;
    mag_filter = mag;
    lod_bias = bias;
    geometry = geo;
    unfiltered = 1;

    const Gstate *g = c->_gstate;
    double m;
    if (geo != nullptr) {
        // minification() is called on a copy, so the caller's const geometry cannot change.
        ContentsGeometry copy = *geo;
        m = copy.minification();
    } else if (g->translation_only) {
        m = 1;
    } else {
        m = transform_get_scale(*g->transform);
    }
    if (!std::isfinite(m))
        m = 1;
    m = std::max(m, 0.0);
    min_scale = m;
    if (t->level_scale(0).width > m) {
        trilinear = min == kFilterCodeTrilinear;
        lanczos = min == kFilterCodeLanczos;
    }
    // A zero scale gives r = +inf, clamped to the coarsest level below.
    const int32_t n = int32_t(std::min<uint32_t>(t->level_count(), INT32_MAX)), f = t->first_level();
    // The level position is the base-2 logarithm of the reduction plus the bias: at scale 0.25 and
    // bias 0, r is 2. first_level() is the index that r = 0 stands for, so when it is 1 the chosen
    // level is 3, and negative values of r reach the finer levels.
    double r = double(bias) - std::log(m) * kTiledLog2E;
    r = std::min(std::max(r, double(-f)), double(n - f));
    double chosen = std::floor(r + f);
    // r may reach n - f, one past the last level, so the index is limited again.
    chosen = std::min(std::max(chosen, 0.0), double(std::max(n - 1, 0)));
    level = int32_t(chosen);
    choose_from(r);

    const TNTransform3D &x = *static_cast<const TNTransform3D *>(transform_in_force());
    const bool translation_only = geo != nullptr ? geo->translation_only != 0 : g->translation_only != 0;
    if (translation_only || transform_is_rectilinear(x)) {
        // The floor keeps the fraction non-negative for negative offsets as well: -0.25 gives
        // 0.75. compose adds it to its texcoords.
        translation_fraction[0] = x.m41 - std::floor(x.m41);
        translation_fraction[1] = x.m42 - std::floor(x.m42);
    }
    // The flags above keep the choice where it applies; the tiles themselves are then bound with
    // the linear filter for minification.
    if (tiled_filter_is_resampling(min_filter))
        min_filter = kFilterCodeLinear;

    // The visible rectangle depends on the level's scale, so it is found again for each level
    // tried. A coarser one is tried only while both sides exceed the limit, and the last level
    // ends the loop.
    for (;;) {
        find_visible();
        const double e = effective_scale;
        if (level + 1 < n && double(visible.width) * e > kMaxComposedSide &&
            double(visible.height) * e > kMaxComposedSide) {
            ++level;
            choose_from(r);
            continue;
        }
        break;
    }
    const uint32_t tw = std::max<uint32_t>(t->tile_width(), 1), th = std::max<uint32_t>(t->tile_height(), 1);
    const uint32_t vx = uint32_t(visible.x), vy = uint32_t(visible.y);
    first_column = vx / tw;
    first_row = vy / th;
    // Rounding up makes the end exclusive: a visible stretch from 300 of width 500 over 256-texel
    // tiles gives columns 1 to 3 and an end of 4. An empty rectangle gives an empty range.
    column_end = uint32_t((uint64_t(vx) + uint32_t(visible.width) + tw - 1) / tw);
    row_end = uint32_t((uint64_t(vy) + uint32_t(visible.height) + th - 1) / th);
}

// The scales of the chosen level; r is the unclamped level position the filters weigh against.
void TiledDraw::choose_from(double r)
{
    level_scale = texture->level_scale(level).width;
    // Once level 0 is drawn at its own size or larger, min_scale is set to the level's scale and
    // effective_scale becomes 1, so a composed surface holds the level's texels at their own size
    // rather than enlarged.
    if (level == 0 && level_scale - kTiledScaleTolerance < min_scale) {
        trilinear = false;
        min_scale = level_scale;
    }
    inverse_level_scale = level_scale > 0 ? 1 / level_scale : 0;
    effective_scale = level_scale > 0 ? min_scale / level_scale : 0;
    // The weight of the chosen level falls as r moves towards the next one: r = 2.25 gives 0.75.
    trilinear_fraction = trilinear ? 1 - (r - std::floor(r)) : 1;
}

// The clip's bounds mapped back into the chosen level, cut to its size.
void TiledDraw::find_visible()
{
    // Starting from empty means that each early return reports nothing visible.
    visible = kIntRectZero;
    const int32_t n = int32_t(texture->level_count());
    if (level < 0 || level >= n)
        return;
    level_width = texture->level_width(level);
    level_height = texture->level_height(level);
    const Gstate *g = context->_gstate;
    const IntRect clip = shape_get_bounds(g->clip);
    if (clip.is_empty())
        return;
    const TNTransform3D &x = *static_cast<const TNTransform3D *>(transform_in_force());
    const bool translation_only = geometry != nullptr ? geometry->translation_only != 0 : g->translation_only != 0;
    DRRect r = clip.get_rect();
    const bool infinite = clip.is_infinite();
    if (!infinite) {
        if (translation_only) {
            r.origin.x -= x.m41;
            r.origin.y -= x.m42;
        } else {
            TNTransform3D inverse;
            if (!TNTransform3DInvert_(&inverse, &x))
                return;     // singular: nothing of the texture reaches the clip
            TN_DRRectApplyTransform_(&r, &inverse);
        }
        if (geometry != nullptr && (geometry->draw_flags & kDrawSubRect)) {
            r.origin.x += geometry->sub_rect[0] * float(texture->width());
            r.origin.y += geometry->sub_rect[1] * float(texture->height());
        }
        // From texture pixels to level texels: at scale 0.5 the stretch 100..300 becomes 50..150.
        // The sub-rect offset above is in full-size pixels, so it has to be added before this.
        if (level_scale != 1) {
            r.origin.x *= level_scale;
            r.origin.y *= level_scale;
            r.size.width *= level_scale;
            r.size.height *= level_scale;
        }
    }
    IntRect v;
    if (infinite)
        v = kIntRectInfinite;
    else
        v.set_enclosing(r);
    if (!v.intersect({0, 0, int32_t(std::min<uint32_t>(level_width, INT32_MAX)),
                      int32_t(std::min<uint32_t>(level_height, INT32_MAX))}) ||
        v.is_empty())
        v = kIntRectZero;
    visible = v;
}

Image *TiledDraw::bind(uint32_t unit, float texcoords[4])
{
    if (visible.is_empty())
        return nullptr;
    // One tile can be bound without an intermediate surface, but cross-fading two levels or a tile
    // scale other than 1 needs compose.
    if (!trilinear && column_end - first_column == 1 && row_end - first_row == 1) {
        float scale = 1, second = 0;
        Render::Texture *tile = texture->tile(uint32_t(level), first_column, first_row, &scale, &second);
        if (tile == nullptr)
            return nullptr;
        if (context->_effective_flags & kFeatureTileScaleOne)
            scale = 1;
        if (scale == 1) {
            uint32_t flags = draw_flags | kDrawNotTiled;
            float copy_fraction[4];
            Render::Texture *bound = lanczos ? prescale_tile(tile, copy_fraction, &flags) : tile;
            const uint32_t filter = min_scale > 1 + kTiledScaleTolerance ? mag_filter : min_filter;
            Image *record = context->bind_texture(unit, bound, flags, filter, filter, lod_bias, nullptr, texcoords);
            if (record != nullptr) {
                if (bound != tile) {
                    // The copy can be larger than the scaled tile in it, so the corners are first
                    // narrowed to that part; the step below then starts from the tile's own
                    // corners.
                    const double f[4] = {0, 0, copy_fraction[2], copy_fraction[3]};
                    tiled_lerp(texcoords, f);
                }
                // The whole level in the tile's texcoords.
                const double tx = double(first_column) * texture->tile_width();
                const double ty = double(first_row) * texture->tile_height();
                const double w = tile->width(), h = tile->height();
                // A tile 256 wide in column 1 of a level 1024 wide gives fractions -1 and 3, so
                // tile corners 0 and 1 become -1 and 3 for the level.
                const double f[4] = {-tx / w, -ty / h, (level_width - tx) / w, (level_height - ty) / h};
                tiled_lerp(texcoords, f);
            }
            Render::Object::unref(tile);
            return record;
        }
        Render::Object::unref(tile);
    }
    return compose(unit, texcoords);
}

// The tile's lanczos copy from the sub-image cache when it is drawn below its size; fraction
// receives the part of the copy holding the tile, flags lose the alignment and scale bits for the
// sub-rect bit. The tile itself otherwise.
Render::Texture *TiledDraw::prescale_tile(Render::Texture *tile, float fraction[4], uint32_t *flags)
{
    if (tile->type() != Render::kTypeImage || !(effective_scale < 1))
        return tile;
    auto *image = static_cast<Render::Image *>(tile);
    const float w = float(image->width() * effective_scale), h = float(image->height() * effective_scale);
    Render::Image *copy = context->subimage_cache()->lookup(image, 0, 0, w, h, context->_update);
    if (copy == nullptr)
        return tile;
    fraction[0] = fraction[1] = 0;
    // The size may be fractional: 256 texels at 0.3 make 76.8, and in a copy 77 wide the tile ends
    // at about 0.997. fraction is left unset when the tile itself is returned, so the caller
    // compares the pointers before reading it.
    fraction[2] = w / float(copy->width());
    fraction[3] = h / float(copy->height());
    *flags = (*flags & ~kTiledScaleBits) | kDrawSubRect;
    return copy;
}

// The visible tiles drawn into a surface at the effective scale, bound through a temporary record.
Image *TiledDraw::compose(uint32_t unit, float texcoords[4])
{
    Context *c = context;
    const double e = effective_scale;
    // Edges round outwards so that partly covered pixels are included: x 10 and width 21 at scale
    // 0.5 give 5 to 16.
    const double x0 = std::floor(visible.x * e), y0 = std::floor(visible.y * e);
    const double x1 = std::ceil((double(visible.x) + visible.width) * e);
    const double y1 = std::ceil((double(visible.y) + visible.height) * e);
    // The negated test also refuses NaN, and the limits keep the int32_t conversions below in
    // range.
    if (!(x1 > x0 && y1 > y0) || x1 - x0 > kTiledMaxExtent || y1 - y0 > kTiledMaxExtent || x1 > kTiledMaxExtent ||
        y1 > kTiledMaxExtent)
        return nullptr;
    const IntRect rect = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    Surface *s = c->new_surface(rect);
    if (s == nullptr)
        return nullptr;
    s->count = 1;

    Shape *clip = shape_new_rect(rect);
    // draw_tile multiplies level texels by inverse_level_scale and this matrix by min_scale, which
    // together give effective_scale: with level scale 0.5 and min_scale 0.3, texel 100 goes to 200
    // and lands at 60.
    const TNTransform3D scale = TNTransform3DMakeScale(float(min_scale), float(min_scale), 1);
    // The caller's clip, colour and blending must not affect the tiles while they are composed.
    // inner, scale and state live in this stack frame, so the context has to get its previous
    // state back before the return.
    Gstate inner = *c->_gstate;
    inner.previous = nullptr;
    inner.clip = clip;
    inner.clip_planes = nullptr;
    inner.transform = &scale;
    inner.color_filter = nullptr;
    inner.modulation_color = 0xffffffff;
    inner.shade = 255;
    inner.blend_mode = kBlendCopy;
    inner.translation_only = e == 1;
    inner.axis_aligned = 1;
    inner.gradient = nullptr;
    TextureStageState state;
    push_state(c, &state);
    c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    c->_state->color = 0xffffffff;
    Gstate *previous = set_gstate(c, &inner);
    push_target(c, s);
    tiled_bind_target(c);

    // Drawn as the scale matrix places them, without the contents geometry.
    const ContentsGeometry *placed = geometry;
    // With geometry null, draw_tile takes the scale matrix from the inner state and skips the
    // sub-rect offset.
    geometry = nullptr;
    draw_tiles();
    geometry = placed;
    if (c->_debug_flags & kDebugColorOffscreen) {
        const FloatRect r = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
        QuadDesc d = {};
        d.rect = &r;
        d.transform = &TNTransform3DIdentity;
        d.translation_only = 1;
        fill_color(c, d, kTiledOverlayOffscreen);
    }
    pop_target(c);
    set_gstate(c, previous);
    pop_state(c);
    shape_release(clip);

    auto *record = new Image;
    // The surface's single count goes with the record, which is why it is not released here.
    record->surface = s;
    record->flags |= Image::kImageSurface;
    const bool exact = !(draw_flags & 0x3f);
    record->min_filter = uint16_t(exact ? kFilterCodeNearest : min_filter);
    record->mag_filter = uint16_t(exact ? kFilterCodeNearest : mag_filter);
    c->bind_surface(s, unit, record->min_filter, record->mag_filter);
    // These texcoords are in surface pixels and again describe the whole level: with fraction
    // 0.25, rect.x 5 and a level 100 wide at scale 0.5, they run from -4.75 to 45.25.
    texcoords[0] = float(translation_fraction[0] - rect.x);
    texcoords[1] = float(translation_fraction[1] - rect.y);
    texcoords[2] = float(texcoords[0] + level_width * e);
    texcoords[3] = float(texcoords[1] + level_height * e);
    return record;
}

void TiledDraw::draw_tiles()
{
    if (visible.is_empty())
        return;
    for (uint32_t row = first_row; row < row_end; ++row)
        for (uint32_t column = first_column; column < column_end; ++column)
            draw_tile(column, row);
}

void TiledDraw::draw_tile(uint32_t column, uint32_t row)
{
    Context *c = context;
    float scale = 1, second = 0;
    Render::Texture *tile = texture->tile(uint32_t(level), column, row, &scale, &second);
    if (tile == nullptr)
        return;
    if (c->_effective_flags & kFeatureTileScaleOne)
        scale = 1;
    // The scale bits passed in describe the whole draw, so they are replaced by bits from this
    // tile's own scale; 1.0005 is within the tolerance and sets neither.
    uint32_t flags = (draw_flags & ~kTiledScaleBits) | kDrawNotTiled;
    if (scale < 1 - kTiledScaleTolerance)
        flags |= kDrawMinifiedX | kDrawMinifiedY;
    else if (scale > 1 + kTiledScaleTolerance)
        flags |= kDrawMagnifiedX | kDrawMagnifiedY;

    const double tw = texture->tile_width(), th = texture->tile_height();
    const double tx = column * tw, ty = row * th, w = tile->width(), h = tile->height();
    // The part of the tile that is visible, in level texels.
    const double x0 = std::max(tx, double(visible.x)), y0 = std::max(ty, double(visible.y));
    const double x1 = std::min(tx + w, double(visible.x) + visible.width);
    const double y1 = std::min(ty + h, double(visible.y) + visible.height);
    float t0[4], t1[4];
    Image *fine = x1 > x0 && y1 > y0 ? c->bind_texture(0, tile, flags, min_filter, mag_filter, lod_bias, nullptr, t0)
                                     : nullptr;
    if (fine == nullptr) {
        Render::Object::unref(tile);
        return;
    }
    const double part[4] = {(x0 - tx) / w, (y0 - ty) / h, (x1 - tx) / w, (y1 - ty) / h};
    tiled_lerp(t0, part);

    Render::Texture *coarse = nullptr;
    Image *coarse_record = nullptr;
    if (trilinear && level + 1 < int32_t(texture->level_count())) {
        coarse = texture->tile(uint32_t(level + 1), column / 2, row / 2, &scale, &second);
        if (coarse != nullptr)
            coarse_record = c->bind_texture(1, coarse, flags, min_filter, mag_filter, lod_bias, nullptr, t1);
        if (coarse_record != nullptr) {
            // The same texels at half the size: the next level's tile is twice as large in this one.
            const double cx = (column / 2) * tw * 2, cy = (row / 2) * th * 2;
            const double cw = coarse->width() * 2.0, ch = coarse->height() * 2.0;
            const double f[4] = {(x0 - cx) / cw, (y0 - cy) / ch, (x1 - cx) / cw, (y1 - cy) / ch};
            tiled_lerp(t1, f);
        }
    }
    const uint32_t color = c->_state->color;
    if (coarse_record != nullptr) {
        c->_state->combiner = kCombinerCrossFade;
        c->_state->function_argument = float(trilinear_fraction);
    } else if (trilinear_fraction < 1) {
        // Without a coarser tile, a fraction of 0.75 gives 191, repeated in all four bytes so that
        // alpha and colour shrink together, as premultiplied pixels need.
        const uint32_t k = uint32_t(trilinear_fraction * 255 + 0.5);
        c->_state->combiner = kCombinerModulate;
        c->_state->color = k * 0x01010101u;
    } else {
        c->_state->combiner = kCombinerTexture;
    }

    // Level texels to the contents placed by the geometry (or the texture's pixels), then the transform.
    const Gstate *g = c->_gstate;
    const double k = inverse_level_scale;
    double ox = 0, oy = 0;
    if (geometry != nullptr && (geometry->draw_flags & kDrawSubRect)) {
        ox = geometry->sub_rect[0] * double(texture->width());
        oy = geometry->sub_rect[1] * double(texture->height());
    }
    const float rect[4] = {float(x0 * k - ox), float(y0 * k - oy), float(x1 * k - ox), float(y1 * k - oy)};
    const TNTransform3D &m = *static_cast<const TNTransform3D *>(transform_in_force());
    const bool translation_only = geometry != nullptr ? geometry->translation_only != 0 : g->translation_only != 0;
    ClipIterator it{c, {}, translation_only, 1, 0};
    clip_begin(&it);
    IntRect clip;
    while (clip_next(&it, &clip)) {
        if (translation_only)
            fill_rect_aligned(rect, clip, m, c, t0, coarse_record != nullptr ? t1 : nullptr);
        else
            fill_rect_transformed(c, rect, clip, m, t0, coarse_record != nullptr ? t1 : nullptr);
    }
    // The state is put back for the next tile, which must save the caller's colour and not this
    // tile's modulation.
    c->_state->combiner = kCombinerColor;
    c->_state->color = color;
    if (coarse_record != nullptr)
        c->unbind_texture(coarse_record, 1);
    c->unbind_texture(fine, 0);
    // A coarse tile may be held without a record when its binding failed, so its reference is
    // tested by itself.
    if (coarse != nullptr)
        Render::Object::unref(coarse);
    Render::Object::unref(tile);
}

} // namespace OGL
} // namespace TN
