// One layer's own pixels: background, contents, border and the debug tints, and the drawing of a
// record with its sublayers.

#include "ogl/layer-content.h"

#include "render/model/debug-flags.h"
#include "ogl/contents-texture.h"
#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/layer-kinds.h"
#include "ogl/layer-list.h"
#include "ogl/layer-pattern.h"
#include "ogl/primitive.h"
#include "render/model/interpolator.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/model/object.h"
#include "render/images/texture.h"
#include "render/model/vector.h"

#include <Orelith/TNGeometry.h>

#include <algorithm>
#include <cmath>

namespace TN {
namespace OGL {

namespace {

// Draws one layer's own pixels through the context's current gstate, where clip, transform,
// modulation, shade and gradient are read from. Drawing first cuts away what opaque sublayers
// hide, then paints the background and the contents over it; under opaque contents, the background
// colour is left out where they will cover it. Geometry is worked out once per texture into a
// ContentsGeometry, whose draw flags then steer blending, edge softening and the choice between
// tiles and a single image. Code that needs another clip or gradient installs a gstate from its
// own stack frame with set_gstate and must put the previous one back before that storage or its
// clip goes away. The stage colour and blending switch are shared state that each fill overwrites,
// so they are set right before the draw that uses them.
constexpr uint32_t kOverlayCopy = 0x00808080;
constexpr uint32_t kImageObjectCopied = 0x400;
constexpr float kGridTolerance = 0.001f;

bool content_off_grid(float v)
{
    return std::fabs(v - std::nearbyint(v)) >= kGridTolerance;
}

// Ignores the diagonal and the translation terms. A quarter turn fails the test although it maps
// pixels onto pixels, because its scale sits in m12 and m21.
bool content_is_scale_translate(const TNTransform3D &m)
{
    return m.m12 == 0 && m.m13 == 0 && m.m14 == 0 && m.m21 == 0 && m.m23 == 0 && m.m24 == 0 && m.m31 == 0 &&
           m.m32 == 0 && m.m34 == 0;
}

FloatRect content_bounds_rect(const Layer *r)
{
    const DRRect b = r->layer->get_bounds();
    return {float(b.origin.x), float(b.origin.y), float(b.size.width), float(b.size.height)};
}

// Under a gradient colour filter a shape's vertices take the ramp's colours rather than the stage
// colour, so while it lives the ramp is multiplied by the fill's own colour (packed 0xRRGGBBAA),
// as the stage colour multiplies the fill by the colour that stands for the ramp. Nothing under
// no ramp or a white fill.
class ContentFillRamp {
public:
    // The swap brings the colour into the byte order of the ramp: 0xff000080 (red, half alpha)
    // becomes 0x800000ff. Modulation and shade are not applied here, in contrast to
    // layer_stage_color.
    ContentFillRamp(Context *c, uint32_t color) : _context(c)
    {
        const Gstate *g = c->_gstate;
        if (g == nullptr || g->gradient == nullptr || color == 0xffffffff)
            return;
        _ramp = *g->gradient;
        const uint32_t device = __builtin_bswap32(color);
        _ramp.color0 = multiply_colors(_ramp.color0, device);
        _ramp.color1 = multiply_colors(_ramp.color1, device);
        _gstate = *g;
        // The installed gstate points into this object twice, at _gstate itself and through it at
        // _ramp. That is why the class cannot be copied and must be destroyed before any outer
        // gstate change is undone.
        _gstate.gradient = &_ramp;
        _previous = set_gstate(c, &_gstate);
        _active = true;
    }
    ~ContentFillRamp()
    {
        if (_active)
            set_gstate(_context, _previous);
    }
    ContentFillRamp(const ContentFillRamp &) = delete;
    ContentFillRamp &operator=(const ContentFillRamp &) = delete;

private:
    Context *_context;
    Gradient _ramp{};
    Gstate _gstate{};
    Gstate *_previous = nullptr;
    bool _active = false;
};

// The clip without the region; renderer flag 0x10 keeps a single rectangle.
Shape *content_clip_minus(Context *c, Shape *clip, Shape *region)
{
    // The caller owns the result and releases it, whichever branch made it.
    Shape *rest = shape_subtract(clip, region);
    if ((c->_effective_flags & 0x10) && !shape_is_empty(rest) && !shape_is_single_rect(rest)) {
        // The bounds may take back some or all of the region: a 100x100 clip minus a 10x10 hole in
        // its middle has bounds of 100x100 again. Callers must therefore tolerate drawing inside
        // the region.
        const IntRect b = shape_get_bounds(rest);
        shape_release(rest);
        rest = shape_new_rect(b);
    }
    return rest;
}

} // namespace

// Rounds outward, so a rect from 0.2 to 9.5 becomes 0 to 10. This makes it fit for rejecting
// against the clip without losing partly covered pixels.
IntRect layer_device_rect(const FloatRect &f, const Gstate *g)
{
    DRRect b = {{f.x, f.y}, {f.width, f.height}};
    TN_DRRectApplyTransform_(&b, g->transform);
    IntRect out;
    out.set_enclosing(b);
    return out;
}

// The descriptor stores the rect and transform pointers as given, so both must outlive every draw
// that uses it. Of align, just the bits within kAntialias are carried over; the sub-rect, blend
// and similar draw flags stay behind unless they lie in that mask.
QuadDesc layer_quad_desc(const FloatRect *rect, const TNTransform3D *m, bool translation_only, uint32_t align,
                         uint32_t edge_mask)
{
    QuadDesc d = {};
    d.rect = rect;
    d.transform = m;
    d.translation_only = translation_only;
    d.antialias = align & QuadDesc::kAntialias;
    d.edge_mask = edge_mask;
    return d;
}

void layer_overlay(Context *c, const QuadDesc &d, uint32_t color)
{
    // The whole blend mode word is saved, not just its low four bits, so whatever else it holds
    // survives the overlay.
    const uint32_t mode = c->_state->blend_mode;
    c->_state->blend_mode = kBlendSourceOver;
    fill_color(c, d, color);
    c->_state->blend_mode = mode;
}

// Takes 0xRRGGBBAA and returns the bytes reversed, so 0x11223380 gives 0x80332211 when there is no
// modulation or shade. Modulation is multiplied in before the swap because it uses the packed
// order. Shade comes after it, where alpha is the top byte and can be masked out: shading darkens
// the colour and leaves its opacity alone.
uint32_t layer_stage_color(const Gstate *g, uint32_t c)
{
    if (g->modulation_color != 0xffffffff)
        c = multiply_colors(c, g->modulation_color);
    uint32_t s = __builtin_bswap32(c);
    if (g->shade != 255)
        s = (s & 0xff000000) | (scale_color(s, g->shade) & 0x00ffffff);
    return s;
}

// Reports how a rect lands on the pixel grid: off-grid bits per axis, plus minified or magnified
// bits per axis for a transform that is more than a translation. It checks the transformed origin
// first and the rect's corners after that, since a whole-pixel offset alone does not prove that
// the edges are aligned.
uint32_t pixel_alignment(const TNTransform3D &m, const float rect[4], bool translation_only)
{
    // The homogeneous divide for the origin; an m44 within 0.001 of 1 is taken as exactly 1.
    const float w = std::fabs(m.m44 - 1) < 0.001f ? 1.0f : 1.0f / m.m44;
    const float w2 = w * w;
    uint32_t bits = 0;
    if (content_off_grid(m.m41 * w))
        bits |= kDrawOffGridX;
    if (content_off_grid(m.m42 * w))
        bits |= kDrawOffGridY;
    if (!translation_only) {
        // These are squared lengths of the transformed axes, which saves the square roots. A scale
        // of 0.5 gives 0.25 and counts as minified, a scale of 2 gives 4 and counts as magnified.
        // The limits of 0.999 and 1.001 allow the scale itself to be off by about 0.0005.
        const float sx = m.m11 * m.m11 * w2 + m.m12 * m.m12 * w2, sy = m.m21 * m.m21 * w2 + m.m22 * m.m22 * w2;
        bits |= sx < 0.999f ? kDrawMinifiedX : sx > 1.001f ? kDrawMagnifiedX : 0;
        bits |= sy < 0.999f ? kDrawMinifiedY : sy > 1.001f ? kDrawMagnifiedY : 0;
        // A rotation or skew can have a whole-pixel origin and unit axes and still not be a plain
        // pixel copy, so it is marked off grid here.
        if (!(bits & kDrawOffGrid) && !content_is_scale_translate(m))
            bits |= kDrawOffGrid;
    }
    if ((bits & kDrawOffGrid) != kDrawOffGrid) {
        // Catches fractional sizes: a rect 10.5 wide moved by 3 has its left edge on the grid, but
        // its right edge at 13.5, which sets the X bit. Skipped when both axes are already off
        // grid, as there is nothing left to add.
        DRPoint p0 = {rect[0], rect[1]}, p1 = {rect[0] + rect[2], rect[1] + rect[3]};
        if (translation_only) {
            p0.x += m.m41, p0.y += m.m42, p1.x += m.m41, p1.y += m.m42;
        } else {
            TN_DRPointApplyTransform_(&p0, &m);
            TN_DRPointApplyTransform_(&p1, &m);
        }
        if (content_off_grid(float(p0.x)) || content_off_grid(float(p1.x)))
            bits |= kDrawOffGridX;
        if (content_off_grid(float(p0.y)) || content_off_grid(float(p1.y)))
            bits |= kDrawOffGridY;
    }
    return bits;
}

// The average linear scale from source to target, cached in min_scale, where a negative value
// means not computed. Transform and source_size must be final before the first call, since later
// changes to them do not reset the cache.
float ContentsGeometry::minification()
{
    if (min_scale >= 0)
        return min_scale;
    if (translation_only)
        return min_scale = 1;
    DRPoint p[4] = {{0, 0}, {source_size[0], 0}, {source_size[0], source_size[1]}, {0, source_size[1]}};
    for (DRPoint &q : p)
        TN_DRPointApplyTransform_(&q, &transform);
    // Twice the signed area of the transformed quad by the shoelace sum; the absolute value below
    // makes mirrored contents count the same. A 200x100 source drawn as 100x50 gives 5000 / 20000
    // = 0.25, and the root of that is a scale of 0.5.
    double area = 0;
    for (int i = 0; i < 4; ++i)
        area += p[i].x * p[(i + 1) & 3].y - p[(i + 1) & 3].x * p[i].y;
    const double s = std::sqrt(std::fabs(area / 2) / (double(source_size[0]) * source_size[1]));
    // An empty source divides by zero, and the infinity or NaN that results is replaced by a scale
    // of 1.
    return min_scale = std::isfinite(s) ? float(s) : 1.0f;
}

// Fills geo from scratch in a fixed order: the source size is settled first, because the contents
// matrix, the nine-part centre, the destination and the alignment bits are all derived from it.
// Nothing is drawn, and the gstate is read from g, not from the context.
ContentsGeometry *init_contents_geometry(Render::Texture *x, ContentsGeometry *geo, const Layer *r, const Gstate *g,
                                         Context *c)
{
    *geo = {};
    geo->min_scale = -1;
    const float width = float(x->width()), height = float(x->height());
    geo->source_size[0] = width;
    geo->source_size[1] = height;
    const uint8_t *in = x->clean_aperture_insets();
    // An aperture without insets is the whole texture: no sub-rect, so aligned draws stay exact.
    if (x->has_flags(Render::Texture::kTextureUseCleanAperture) && width > 0 && height > 0 &&
        (in[0] | in[1] | in[2] | in[3]) != 0) {
        // Insets are left, top, right, bottom, while sub_rect holds edges, not origin and size. A
        // 100 wide texture with insets of 10 and 20 gives 0.1 to 0.8 and a source width of 70.
        geo->sub_rect[0] = in[0] / width;
        geo->sub_rect[1] = in[1] / height;
        geo->sub_rect[2] = (width - in[2]) / width;
        geo->sub_rect[3] = (height - in[3]) / height;
        geo->draw_flags |= kDrawSubRect;
        geo->source_size[0] = std::max(0.0f, width - in[0] - in[2]);
        geo->source_size[1] = std::max(0.0f, height - in[1] - in[3]);
    }
    if (x->has_flags(Render::Texture::kTextureUseAspectRatio))
        geo->source_size[0] *= x->pixel_aspect_ratio();
    const Render::Vector *cr = r->layer->contents_rect();
    // A missing or short contents rect stands for the whole unit rect. Like sub_rect, the four
    // values are edges.
    const float v[4] = {cr && cr->count() >= 4 ? (*cr)[0] : 0, cr && cr->count() >= 4 ? (*cr)[1] : 0,
                        cr && cr->count() >= 4 ? (*cr)[2] : 1, cr && cr->count() >= 4 ? (*cr)[3] : 1};
    // The unit rect is all of the contents: no sub-rect.
    if (v[0] != 0 || v[1] != 0 || v[2] != 1 || v[3] != 1) {
        if (geo->draw_flags & kDrawSubRect) {
            // The contents rect is relative to the aperture, so it is interpolated between the
            // aperture's edges: 0.5 to 1 within 0.1 to 0.8 becomes 0.45 to 0.8. The copy is needed
            // because the right and bottom edges still read the old left and top after those were
            // overwritten.
            const float s[4] = {geo->sub_rect[0], geo->sub_rect[1], geo->sub_rect[2], geo->sub_rect[3]};
            for (int i = 0; i < 4; ++i)
                geo->sub_rect[i] = s[i & 1] + (s[(i & 1) + 2] - s[i & 1]) * v[i];
        } else {
            for (int i = 0; i < 4; ++i)
                geo->sub_rect[i] = v[i];
            geo->draw_flags |= kDrawSubRect;
        }
        geo->source_size[0] *= v[2] - v[0];
        geo->source_size[1] *= v[3] - v[1];
    }

    geo->transform = *g->transform;
    float scale[2];
    const DRSize size = {geo->source_size[0], geo->source_size[1]};
    // Works on geo's copy of the transform, leaving the gstate's own untouched, and also reports
    // the contents' scale for the nine-part test below.
    geo->translation_only = r->layer->contents_matrix(size, &geo->transform, g->translation_only, scale) ? 1 : 0;

    const Render::Vector *centre = r->layer->contents_center();
    // Unscaled contents look the same with or without a centre, so they take the plain path. A
    // zero scale is kept out because the margins are divided by it.
    if ((scale[0] != 1 || scale[1] != 1) && centre != nullptr && centre->count() >= 4 && scale[0] != 0 &&
        scale[1] != 0) {
        const float w = geo->source_size[0], h = geo->source_size[1];
        float k[4] = {(*centre)[0], (*centre)[1], (*centre)[2], (*centre)[3]};
        // An empty centre grows by half a source pixel on both sides.
        if (k[2] <= k[0] && w > 0)
            k[0] -= 0.5f / w, k[2] += 0.5f / w;
        if (k[3] <= k[1] && h > 0)
            k[1] -= 0.5f / h, k[3] += 0.5f / h;
        geo->nine_part = 1;
        for (int i = 0; i < 4; ++i)
            geo->centre_texcoords[i] = k[i];
        // Margins are divided by the scale here so that the transform brings them back to their
        // source size. With a width of 30, a centre from 1/3 to 2/3 and a scale of 2, the edges
        // are 5 and 25; doubled, they are 10 and 50 of 60, leaving 10 pixel margins on both sides.
        geo->centre_rect[0] = k[0] * w / scale[0];
        geo->centre_rect[1] = k[1] * h / scale[1];
        geo->centre_rect[2] = w - w * (1 - k[2]) / scale[0];
        geo->centre_rect[3] = h - h * (1 - k[3]) / scale[1];
    }

    const float rect[4] = {0, 0, geo->source_size[0], geo->source_size[1]};
    DRRect d = {{0, 0}, {rect[2], rect[3]}};
    if (geo->translation_only) {
        d.origin.x += geo->transform.m41;
        d.origin.y += geo->transform.m42;
    } else {
        TN_DRRectApplyTransform_(&d, &geo->transform);
    }
    // Stored as left, top, right, bottom, so users that need a size must subtract.
    geo->dest_rect[0] = float(d.origin.x);
    geo->dest_rect[1] = float(d.origin.y);
    geo->dest_rect[2] = float(d.origin.x + d.size.width);
    geo->dest_rect[3] = float(d.origin.y + d.size.height);
    IntRect e;
    e.set_enclosing(d);
    // A gstate without a clip makes the contents invisible rather than unclipped.
    geo->visible = !e.is_empty() && g->clip != nullptr && shape_intersects_rect(g->clip, e);
    // Added to the flags, not assigned, so that a sub-rect bit set above is kept.
    geo->draw_flags |= pixel_alignment(geo->transform, rect, geo->translation_only);
    geo->edge_mask = r->edge_mask;
    // The two flips cancel out: a flipped layer in a flipped target is drawn without the flag.
    const bool flip = ((c->_effective_flags & 0x2) != 0) != ((r->node->flags & Render::LayerNode::kFlipped) != 0);
    if (flip)
        geo->draw_flags |= kDrawFlip;
    return geo;
}

// Fills the layer's bounds with a colour, or with the pattern when there is one. The pattern path
// returns early, so it gets neither the stage colour nor the debug overlays.
void fill_layer_rect(Context *c, Layer *r, uint32_t color, Render::Object *pattern)
{
    const Gstate *g = c->_gstate;
    const FloatRect bounds = content_bounds_rect(r);
    if (!shape_intersects_rect(g->clip, layer_device_rect(bounds, g)))
        return;
    const float rect[4] = {bounds.x, bounds.y, bounds.width, bounds.height};
    const uint32_t align = pixel_alignment(*g->transform, rect, g->translation_only);
    if (pattern != nullptr) {
        fill_layer_pattern(c, r, bounds, align, pattern, false);
        return;
    }
    const uint32_t mode = c->_state->blend_mode & 15;
    // A fractional edge matters just for edges in the edge mask, as the others are not softened.
    const bool off_grid = (align & kDrawOffGrid) && r->edge_mask != 0;
    const bool radius = (r->flags & Layer::kCornerRadius) != 0;
    c->_state->color = layer_stage_color(g, color);
    // Blending may be dropped when every covered pixel is fully replaced: full alpha after
    // modulation, a copy or source-over mode, and no partly covered pixels from soft edges or
    // rounded corners. A half transparent modulation colour is enough to turn blending back on for
    // an opaque fill.
    const bool opaque = (c->_state->color >> 24) == 0xff && (mode == kBlendCopy || mode == kBlendSourceOver) &&
                        !off_grid && !radius;
    set_blending(c, !opaque);
    const float corner = radius ? r->layer->corner_radius() : 0;
    QuadDesc d = layer_quad_desc(&bounds, g->transform, g->translation_only, align, r->edge_mask);
    d.edge_mask = soft_edges(c, d, corner);
    if (opaque)
        d.antialias |= QuadDesc::kInteriorNoBlend;
    {
        // The raw colour is passed because the ramp takes the place of the stage colour. The block
        // ends here so that the layer's own gstate is back before the debug overlays are drawn.
        const ContentFillRamp ramp(c, color);
        fill_rounded_rect(c, d, corner);
    }
    set_blending(c, false);

    const uint32_t debug = c->_debug_flags;
    if ((debug & kDebugColorSubpixel) && (align & kDrawOffGrid))
        layer_overlay(c, d, kLayerOverlaySubpixel);
    if (debug & kDebugColorOpaque)
        layer_overlay(c, d, opaque ? kLayerOverlayOpaque : kLayerOverlayBlended);
}

// Paints within the clip of the current gstate, so callers limit it by installing a narrowed one.
// The gradient goes second and lies over the background colour.
void render_background(Context *c, Layer *r)
{
    if (r->flags & Layer::kBackground)
        fill_layer_rect(c, r, r->layer->background_color(), r->layer->background_pattern());
    if (r->flags & Layer::kGradient)
        render_layer_subclass_background(c, r);
}

void render_border(Context *c, Layer *r)
{
    const float width = r->layer->border_width();
    // Written as a negated comparison so that a NaN width is rejected along with zero, negative
    // and hairline widths.
    if (!(width > 0.001f))
        return;
    const Gstate *g = c->_gstate;
    const FloatRect bounds = content_bounds_rect(r);
    const float rect[4] = {bounds.x, bounds.y, bounds.width, bounds.height};
    const uint32_t align = pixel_alignment(*g->transform, rect, g->translation_only);
    if (Render::Object *pattern = r->layer->border_pattern()) {
        fill_layer_pattern(c, r, bounds, align, pattern, true);
        return;
    }
    c->_state->color = layer_stage_color(g, r->layer->border_color());
    // Even an opaque border is blended outside copy mode, unlike an opaque fill.
    set_blending(c, (c->_state->blend_mode & 15) != kBlendCopy);
    const QuadDesc d = layer_quad_desc(&bounds, g->transform, g->translation_only, align, r->edge_mask);
    {
        const ContentFillRamp ramp(c, r->layer->border_color());
        stroke_rounded_rect(c, d, (r->flags & Layer::kCornerRadius) ? r->layer->corner_radius() : 0, width);
    }
    set_blending(c, false);
}

uint32_t contents_filter_code(uint32_t layer_filter)
{
    static const uint16_t kFilterCodes[4] = {kFilterCodeNearest, kFilterCodeLinear, kFilterCodeTrilinear,
                                             kFilterCodeLanczos};
    // The mask keeps the index inside the table whatever the layer holds: 5 reads entry 1, the
    // linear code. The order of the table must follow the layer's filter values.
    return kFilterCodes[layer_filter & 3];
}

// Draws the contents as one image and returns false, with nothing drawn, when the texture cannot
// be bound. The texture coordinates in tc come from the bind, so it has to precede the draw, and
// the image is unbound once the draw has been issued.
bool draw_contents_image(Context *c, Layer *r, Render::Texture *x, ContentsGeometry &geo)
{
    float tc[4];
    Image *image = c->bind_texture(0, x, geo.draw_flags, contents_filter_code(r->layer->minification_filter()),
                                   contents_filter_code(r->layer->magnification_filter()),
                                   r->layer->minification_filter_bias(), &geo, tc);
    if (image != nullptr) {
        set_color_combiner(c);
        const FloatRect src = {0, 0, geo.source_size[0], geo.source_size[1]};
        QuadDesc d = layer_quad_desc(&src, &geo.transform, geo.translation_only, geo.draw_flags, geo.edge_mask);
        d.edge_mask = soft_edges(c, d, 0);
        if (geo.draw_flags & kDrawOpaque)
            d.antialias |= QuadDesc::kInteriorNoBlend;
        if (geo.nine_part)
            draw_image_grid_aa(c, d, tc, geo.centre_rect, geo.centre_texcoords);
        else
            draw_image_rect_aa(c, d, tc);
        c->unbind_texture(image, 0);
    }
    return image != nullptr;
}

namespace {

// Opaque contents that could not be bound: the background skipped under them is drawn after all.
void content_fill_under(Context *c, Layer *r, const IntRect &under)
{
    const Gstate *g = c->_gstate;
    // The shape is released after the previous gstate is restored, since the narrowed one refers
    // to it as its clip until then.
    Shape *skipped = shape_intersect_rect(g->clip, under);
    if (!shape_is_empty(skipped)) {
        Gstate narrowed = *g;
        narrowed.clip = skipped;
        Gstate *previous = set_gstate(c, &narrowed);
        render_background(c, r);
        set_gstate(c, previous);
    }
    shape_release(skipped);
}

// Draws the contents texture; false when it drew nothing and the background is still to be drawn.
bool content_draw_texture(Context *c, Layer *r, Render::Texture *x, bool *background_drawn)
{
    const Gstate *g = c->_gstate;
    ContentsGeometry geo;
    init_contents_geometry(x, &geo, r, g, c);
    if (!geo.visible)
        return false;
    // This may replace the texture and adjust geo, so it runs before opacity and blending are
    // decided from them.
    if (r->layer->minification_filter() == Render::Layer::kFilterLanczos)
        x = prescale_contents(c, x, &geo);
    // White run through modulation and shade gives the factor that the texture is multiplied by.
    // Its alpha falls below 0xff under a translucent modulation, and then even an opaque texture
    // no longer hides the background.
    const uint32_t stage = layer_stage_color(g, 0xffffffff);
    const bool opaque = (stage >> 24) == 0xff && x->has_flags(Render::Texture::kTextureOpaque);
    const bool off_grid = (geo.draw_flags & kDrawOffGrid) != 0 && geo.edge_mask != 0;
    if (!opaque || off_grid)
        geo.draw_flags |= kDrawBlend;

    IntRect inner = kIntRectZero;   // where the background is left to opaque contents
    // Translucent contents or soft edges let the background show through, so all of it goes down
    // first. Here inner stays empty, which also tells the failure path below that no background
    // was left out.
    if (!opaque || off_grid) {
        render_background(c, r);
        *background_drawn = true;
    } else if (r->flags & Layer::kBackground) {
        DRRect dr = {{geo.dest_rect[0], geo.dest_rect[1]},
                     {geo.dest_rect[2] - geo.dest_rect[0], geo.dest_rect[3] - geo.dest_rect[1]}};
        // Rounds inward, so just fully covered pixels lose their background: contents from 10.4 to
        // 50.6 leave it out from 11 to 50 and keep it under the partly covered pixels.
        inner.set_enclosed(dr);
        Shape *rest = shape_subtract_rect(g->clip, inner);
        if (!shape_is_empty(rest)) {
            Gstate narrowed = *g;
            // If renderer flag 0x10 is set and the rest is not one rectangle, the full clip is
            // kept. The background is then also drawn under the contents, which costs fill but
            // gives the same picture once they cover it.
            if (shape_is_single_rect(rest) || !(c->_effective_flags & 0x10))
                narrowed.clip = rest;
            Gstate *previous = set_gstate(c, &narrowed);
            render_background(c, r);
            set_gstate(c, previous);
        }
        shape_release(rest);
        *background_drawn = true;
    }

    // Set after the background, because fill_layer_rect leaves its own stage colour in the same
    // field.
    c->_state->color = stage;
    const bool blend = needs_blending(c, opaque && !off_grid);
    set_blending(c, blend);
    // Depends on opacity alone, not on the grid: opaque contents with soft edges can still skip
    // blending in their interior while the edges blend.
    if (opaque && ((c->_state->blend_mode & 15) == kBlendCopy || (c->_state->blend_mode & 15) == kBlendSourceOver))
        geo.draw_flags |= kDrawOpaque;
    if (!draw_contents_tiles(c, x, &geo, contents_filter_code(r->layer->minification_filter()),
                             contents_filter_code(r->layer->magnification_filter()),
                             r->layer->minification_filter_bias())) {
        // Tiles are tried first, and the single image is the fallback. If that cannot be bound
        // either, the area in inner would show neither contents nor background, so the background
        // is filled in there.
        geo.draw_flags |= kDrawNotTiled;
        if (!draw_contents_image(c, r, x, geo) && !inner.is_empty()) {
            set_blending(c, false);
            content_fill_under(c, r, inner);
        }
    }
    set_blending(c, false);

    const FloatRect src = {0, 0, geo.source_size[0], geo.source_size[1]};
    const QuadDesc d = layer_quad_desc(&src, &geo.transform, geo.translation_only, 0, 0);
    const uint32_t debug = c->_debug_flags;
    if ((debug & kDebugColorSubpixel) && (geo.draw_flags & kDrawOffGrid))
        layer_overlay(c, d, kLayerOverlaySubpixel);
    if ((debug & kDebugColorCopy) && x->type() == Render::kTypeImage && x->has_flags(kImageObjectCopied))
        layer_overlay(c, d, kOverlayCopy);
    if (debug & kDebugColorOpaque)
        layer_overlay(c, d, opaque ? kLayerOverlayOpaque : kLayerOverlayBlended);
    return true;
}

} // namespace

void render_content(Context *c, Layer *r)
{
    Gstate *g = c->_gstate;
    Gstate local;
    Gstate *previous = nullptr;
    Shape *clip = nullptr;
    // Pixels that opaque sublayers will cover are not worth drawing. The cut is made for
    // axis-aligned transforms and can be turned off by a debug flag.
    const Shape *covered = r->node->children_opaque_shape;
    if (covered != nullptr && g->axis_aligned && !(c->_debug_flags & kDebugDisableOcclusionCulling) &&
        !shape_is_empty(g->clip) && !shape_is_empty(covered)) {
        clip = content_clip_minus(c, g->clip, const_cast<Shape *>(covered));
        // Everything is hidden by sublayers. No gstate has been installed yet, so releasing the
        // shape is the whole cleanup.
        if (shape_is_empty(clip)) {
            shape_release(clip);
            return;
        }
        local = *g;
        local.clip = clip;
        // From here on c->_gstate is the local copy, which the drawing functions below pick up by
        // themselves; g still points at the original.
        previous = set_gstate(c, &local);
    }

    bool background_drawn = false;
    if (r->flags & Layer::kContents) {
        Render::Object *contents = r->layer->contents();
        if (contents->type() == Render::kTypeInterpolator) {
            render_background(c, r);
            background_drawn = true;
            render_contents_interpolation(c, r, static_cast<Render::Interpolator *>(contents));
        } else if (Render::Texture *x = contents->as_texture(); x != nullptr) {
            // The return value is not needed, as background_drawn carries what matters: contents
            // outside the clip leave it false, and the background is then drawn below.
            content_draw_texture(c, r, x, &background_drawn);
        }
    }
    if (!background_drawn)
        render_background(c, r);

    if (previous != nullptr) {
        set_gstate(c, previous);
        shape_release(clip);
    }
}

namespace {

// Gives an empty rect for a missing side or one that is not a texture. The visible flag is
// ignored, so the result is the full destination, not cut to the clip.
IntRect content_dest_bounds(Context *c, const Layer *r, const Gstate *g, Render::Object *side)
{
    Render::Texture *x = side != nullptr ? side->as_texture() : nullptr;
    if (x == nullptr)
        return kIntRectZero;
    ContentsGeometry geo;
    init_contents_geometry(x, &geo, r, g, c);
    const DRRect d = {{geo.dest_rect[0], geo.dest_rect[1]},
                      {geo.dest_rect[2] - geo.dest_rect[0], geo.dest_rect[3] - geo.dest_rect[1]}};
    IntRect out;
    out.set_enclosing(d);
    return out;
}

} // namespace

// Bounds of the contents in the space of the given gstate's transform. For a transition between
// two contents both sides are united, as they can differ in size and both may contribute pixels.
IntRect contents_bounds(Context *c, const Layer *r, const Gstate *g)
{
    Render::Object *contents = r->layer->contents();
    if (contents == nullptr)
        return kIntRectZero;
    if (contents->type() != Render::kTypeInterpolator)
        return content_dest_bounds(c, r, g, contents);
    auto *pair = static_cast<Render::Interpolator *>(contents);
    IntRect out = content_dest_bounds(c, r, g, pair->from());
    out.unite(content_dest_bounds(c, r, g, pair->to()));
    return out;
}

} // namespace OGL
} // namespace TN
