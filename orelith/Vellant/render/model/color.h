#ifndef ORELITH_RENDER_MODEL_COLOR_H
#define ORELITH_RENDER_MODEL_COLOR_H

#include <Dravia/DRColor.h>

#include <cstdint>

// Packed colours: 0xRRGGBBAA, red in the top byte and alpha in the lowest, each channel 0..255.
// Whether red, green and blue are premultiplied is up to the writer (layers premultiply).

namespace TN {
namespace Render {

class Pattern;

// Each component c becomes c x 255 + 0.5 truncated and kept within 0..255 (not a number gives
// 0). With premultiply, red, green and blue are first multiplied by alpha.
uint32_t pack_color(float r, float g, float b, float a, bool premultiply);

// Each byte times 1/255 as a float; nothing is divided by alpha.
void unpack_color(uint32_t packed, float out[4]);

// A graphics-library colour with alpha above 0 as a packed colour premultiplied in space.
// Anything else (null, not a colour, alpha 0, negative or not a number) and pattern colours
// give 0; pattern, when given, receives the render pattern of a pattern colour (a reference
// the caller owns; null when it cannot be made) and null otherwise.
uint32_t color_from_dr_color(const void *value, DRColorSpaceRef space, Pattern **pattern);

} // namespace Render
} // namespace TN

#endif
