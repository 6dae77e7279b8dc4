#ifndef ORELITH_OGL_D3D9_SOLID_RECT_H
#define ORELITH_OGL_D3D9_SOLID_RECT_H

// Recognises a draw of two triangles that together cover exactly an axis-aligned rectangle, so
// that an unblended draw of one colour can be a clear of that rectangle (a clear costs a software
// rasteriser a fill, a draw a shaded pixel each).
//
// Pure function; any thread.

#include "d3d9/d3dx9.h"
#include "ogl/primitive.h"

#include <cstdint>

namespace TN {
namespace OGL {

// The pixels a draw of the count (six) vertices covers, as a rectangle in the target's pixels
// (Direct3D 9 pixel centres, the viewport's window mapping), when the vertices (through indices
// when not null, else from first) are the corners of one axis-aligned rectangle split along a
// diagonal, positioned by (position + offset) x matrix with w 1 and no rotation. False, so that
// the caller draws, for any other geometry and when an edge lies within 1/64 pixel of a row or
// column of pixel centres (whether those pixels are covered is the rasteriser's rounding).
bool dx9_solid_rect(const Vertex *vertices, const uint16_t *indices, uint32_t first, uint32_t count,
                    const D3DXMATRIX &matrix, const float offset[4], const D3DVIEWPORT9 &viewport, D3DRECT *rect);

} // namespace OGL
} // namespace TN

#endif
