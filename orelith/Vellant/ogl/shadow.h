#ifndef ORELITH_OGL_SHADOW_H
#define ORELITH_OGL_SHADOW_H

// A rendered surface drawn over its own blurred, tinted shadow: the shadow node's drawing.
//
// Runs on the renderer's thread during a frame. The shadow pass is drawn with blending off, so the
// caller draws into a target of its own (a fresh surface) where nothing lies under the shadow.

#include "ogl/context.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>

namespace TN {
namespace OGL {

struct Surface;

// Draws surface's shadow and then surface itself (combined over its own rectangle) into the current
// target through the current gstate's clip.
//   shadow_color  0xRRGGBBAA, premultiplied once scaled by opacity;
//   radius        blur radius in layer units, scaled by the transform's x and y scale;
//   offset        shadow offset in layer units (x, y), mapped through the transform's 2 x 2 part;
//                 null for none;
//   opacity       clamped to 0..1; not finite counts as 0;
//   transform     the layer's transform to the target (only its scale and linear part are used).
// The surface is not released. A surface that is null draws nothing.
void draw_with_shadow(Context *context, uint32_t shadow_color, float radius, const float *offset, float opacity,
                      Surface *surface, const TNTransform3D &transform);

// The state colour of the shadow pass (vertex byte order): each byte of shadow_color scaled by the
// clamped opacity.
uint32_t shadow_stage_color(uint32_t shadow_color, float opacity);

} // namespace OGL
} // namespace TN

#endif
