#ifndef ORELITH_OGL_EMITTER_H
#define ORELITH_OGL_EMITTER_H

// Drawing the particles of an emitter layer: the record flags an emitter asks for, and the
// particles of every cell (and of their sub-cells) as textured quads, in the order the emitter's
// render mode gives.
//
// Runs on the renderer's thread during a frame, after the update that simulated the particles;
// the emitter's state is only read here.

#include "ogl/layer.h"

#include <cstdint>

namespace TN {
namespace Render {
class Array;
class EmitterLayer;
struct EmitterCellStates;
struct EmitterParticle;
} // namespace Render
namespace OGL {

class Context;

// Sets the record flags of an emitter: kNoFilters for preservesDepth; kSubclassContent when the
// state has live particles; kOffscreenGroup for "additive" (unless the record already blends with
// plus) and, for the ordered and plain modes, when the record is translucent under group opacity or
// blends outside itself. "cheapAdditive" never asks for a group.
void prepare_emitter(Layer *record, Render::EmitterLayer *emitter, Context *context);

// Draws the live particles of cells over their states under the current gstate, then the
// particles' sub-cells. Nothing when the two counts differ. Leaves the combiner at 0, blending off
// and unit 0 unbound.
void render_emitter(Context *context, Render::EmitterLayer *emitter, const Render::Array *cells,
                    const Render::EmitterCellStates &states);

// What every quad of one cell shares.
struct ParticleQuad {
    float size[2];                  // the quad at scale 1
    float texcoords[4];             // x0 y0 x1 y1 of unit 0
    uint32_t gstate_color;          // vertex order; 0xffffffff leaves the colour alone
    const TNTransform3D *centre_transform;  // centres transformed one by one, or null
    bool preserves_depth;           // keeps the corners' z
};

// Adds the four vertices (and their indices) of one particle's quad: scaled, rotated about its
// centre (a NaN or infinite rotation draws it unrotated), with the particle's clamped,
// premultiplied colour. The caller has made room for them.
void emit_particle_quad(Context *context, const Render::EmitterParticle &particle, const ParticleQuad &quad);

// a wrapped into [-pi, pi] when its magnitude is above pi; smaller angles are returned unchanged.
float wrap_angle(float a);
// Polynomial sine and cosine of an angle in [-pi, pi].
float particle_sin(float a);
float particle_cos(float a);

// An unsigned key that sorts as the float does (negative below positive).
uint32_t float_sort_key(float f);

} // namespace OGL
} // namespace TN

#endif
