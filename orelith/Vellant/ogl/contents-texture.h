#ifndef ORELITH_OGL_CONTENTS_TEXTURE_H
#define ORELITH_OGL_CONTENTS_TEXTURE_H

// How a layer's contents texture reaches the device: small images drawn minified with the lanczos
// filter are drawn from a resampled copy (the sub-image cache), unmodulated contents on the pixel
// grid are drawn tile by tile from a tiled texture, anything else is bound on unit 0 through
// Context::bind_texture. Runs on the renderer's thread during a frame.

#include <cstdint>

namespace TN {
namespace Render {
class Texture;
}
namespace OGL {

class Context;
struct ContentsGeometry;

// For a minified render image: the texture to draw instead, a copy resampled to the size it is drawn
// at, with geometry changed to place it (transform scaled back, source size of the copy, texcoord
// sub-rect onto the part of the copy holding the image, combined with the sub-rect already there).
// texture itself, with geometry unchanged, when no copy applies.
Render::Texture *prescale_contents(Context *context, Render::Texture *texture, ContentsGeometry *geometry);

// Draws the contents tile by tile when geometry and the stage colour allow it (no sub-rect, white,
// no nine parts, on the grid or without an edge mask) and the texture has a tiled form; false when
// nothing was drawn this way.
bool draw_contents_tiles(Context *context, Render::Texture *texture, ContentsGeometry *geometry, uint32_t min_filter,
                         uint32_t mag_filter, float lod_bias);

} // namespace OGL
} // namespace TN

#endif
