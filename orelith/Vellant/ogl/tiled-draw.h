#ifndef ORELITH_OGL_TILED_DRAW_H
#define ORELITH_OGL_TILED_DRAW_H

// One draw or bind of a tiled texture (image providers, large images seen as tiles): the mip level
// chosen for the scale it is drawn at, the part of that level the clip can show, and the tiles
// covering it. A tiled texture is either bound as one texture (the single tile that covers the
// visible part, or the tiles composed into an offscreen surface) or drawn tile by tile.
//
// Runs on the renderer's thread during a frame, under the gstate in force; made on the stack.

#include "geometry/int-rect.h"

#include <cstdint>

namespace TN {
namespace Render {
class Texture;
class TiledTexture;
} // namespace Render
namespace OGL {

class Context;
class Image;
struct ContentsGeometry;

struct TiledDraw {
    enum : uint32_t {
        kMaxComposedSide = 4096,    // a composed surface stays at or below this in one dimension
    };

    Render::TiledTexture *texture;
    Context *context;
    uint32_t draw_flags;
    uint32_t min_filter;            // for the tiles themselves (trilinear and lanczos become linear)
    uint32_t mag_filter;
    float lod_bias;
    const ContentsGeometry *geometry;   // or null: the gstate's transform places the texture
    bool trilinear;
    bool lanczos;
    uint8_t unfiltered;
    double min_scale;               // m: the scale the texture is drawn at
    double level_scale;             // s_l: the chosen level's size over the full size
    double inverse_level_scale;
    double effective_scale;         // e = m / s_l: the scale the level is drawn at
    double trilinear_fraction;      // weight of the chosen level against the next coarser one
    int32_t level;
    IntRect visible;                // the part of the level the clip can show, in level texels
    uint32_t level_width, level_height;
    uint32_t first_column, first_row, column_end, row_end;
    float translation_fraction[2];

    // Fills every field for drawing texture under the context's gstate (and geometry, which places
    // the contents, when given). A zero scale picks the coarsest level and a non-finite one is taken
    // as 1; a clip that cannot be mapped back into the texture (a singular transform) leaves the
    // visible rect empty.
    void choose_level(Render::TiledTexture *texture, Context *context, uint32_t draw_flags, uint32_t min_filter,
                      uint32_t mag_filter, float lod_bias, const ContentsGeometry *geometry);

    // Binds the visible part on unit: the one covering tile of scale 1 itself (through
    // Context::bind_texture, or its lanczos copy from the sub-image cache), else the tiles composed
    // into a surface wrapped in a temporary record. texcoords receives the corners of the whole
    // level. Null when nothing is visible or nothing could be bound; unbind with
    // Context::unbind_texture.
    Image *bind(uint32_t unit, float texcoords[4]);

    // Draws the visible tiles over the clip with the state's colour: tile by tile on unit 0, with
    // the next coarser level on unit 1 when trilinear. Missing tiles leave holes.
    void draw_tiles();

private:
    void choose_from(double r);
    void find_visible();
    const void *transform_in_force() const;
    Render::Texture *prescale_tile(Render::Texture *tile, float texcoords[4], uint32_t *flags);
    Image *compose(uint32_t unit, float texcoords[4]);
    void draw_tile(uint32_t column, uint32_t row);
};

} // namespace OGL
} // namespace TN

#endif
