// Contents textures: the lanczos prescale and the tile fast path.

#include "ogl/contents-texture.h"

#include "geometry/transform-measure.h"
#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/tiled-draw.h"
#include "render/images/image.h"
#include "render/images/subimage-cache.h"
#include "render/images/tiled-texture.h"

#include <cmath>

namespace TN {
namespace OGL {

namespace {

// Prepares a layer's contents for drawing along two separate routes. One swaps a minified image
// for a resampled copy and rewrites the geometry so the result lands in the same place; the other
// draws tiles directly and reports whether it did. Both leave the work to the caller when their
// conditions fail, by returning the texture they were given or false.
constexpr uint16_t kContentsRowsTopDown = 0x2;      // image object flag: rows stored the other way

} // namespace

Render::Texture *prescale_contents(Context *c, Render::Texture *x, ContentsGeometry *geo)
{
    if (x->type() != Render::kTypeImage || !(geo->draw_flags & (kDrawMinifiedX | kDrawMinifiedY)) ||
        x->has_flags(kContentsRowsTopDown))
        return x;
    float sx = 1, sy = 1;
    transform_get_scale(geo->transform, &sx, &sy);
    // NaN, infinite, zero and negative scales stop here, before 1 / sx and 1 / sy are taken and
    // before the geometry is touched.
    if (!(sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy)))
        return x;
    // The whole image at the drawn size: the sub-rect keeps choosing the part that is shown.
    auto *image = static_cast<Render::Image *>(x);
    const float w = float(image->width()) * sx, h = float(image->height()) * sy;
    Render::Image *copy = c->subimage_cache()->lookup(image, 0, 0, w, h, c->_update);
    if (copy == nullptr)
        return x;
    // The two changes cancel out: with sx = 0.25 a 400-wide source becomes 100 wide while the
    // transform gains a factor of 4, so the layer covers the same area.
    const TNTransform3D inverse_scale = TNTransform3DMakeScale(1 / sx, 1 / sy, 1);
    TNTransform3DConcat_(&geo->transform, &inverse_scale, &geo->transform);
    geo->source_size[0] *= sx;
    geo->source_size[1] *= sy;
    // The copy can be larger than the drawn size: if w is 100.5 and the copy is 101 wide, fx is
    // about 0.995 and the texcoords stop where the image ends.
    const float fx = w / float(copy->width()), fy = h / float(copy->height());
    // The multiplications below need a rectangle to start from, so a missing one becomes the full
    // 0 to 1 range. Setting the flag also makes draw_contents_tiles decline this geometry.
    if (!(geo->draw_flags & kDrawSubRect)) {
        geo->sub_rect[0] = geo->sub_rect[1] = 0;
        geo->sub_rect[2] = geo->sub_rect[3] = 1;
        geo->draw_flags |= kDrawSubRect;
    }
    geo->sub_rect[0] *= fx;
    geo->sub_rect[1] *= fy;
    geo->sub_rect[2] *= fx;
    geo->sub_rect[3] *= fy;
    geo->min_scale = -1;
    return copy;
}

bool draw_contents_tiles(Context *c, Render::Texture *x, ContentsGeometry *geo, uint32_t min_filter,
                         uint32_t mag_filter, float lod_bias)
{
    const bool on_grid = !(geo->draw_flags & kDrawOffGrid) || geo->edge_mask == 0;
    if ((geo->draw_flags & kDrawSubRect) || c->_state->color != 0xffffffff || geo->nine_part || !on_grid)
        return false;
    Render::TiledTexture *tiled = x->as_tiled_texture();
    // A texture that is not tiled itself gets a tiled view only where the back end binds it
    // natively; the base Context answers false, which leaves just the textures that are already
    // tiled.
    if (tiled == nullptr && c->can_bind_natively(x))
        tiled = x->tiled_view((geo->draw_flags & kDrawFlip) != 0);
    if (tiled == nullptr)
        return false;
    TiledDraw draw;
    draw.choose_level(tiled, c, geo->draw_flags, min_filter, mag_filter, lod_bias, geo);
    draw.draw_tiles();
    return true;
}

} // namespace OGL
} // namespace TN
