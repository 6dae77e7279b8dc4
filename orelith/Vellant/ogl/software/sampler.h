#ifndef ORELITH_OGL_SOFTWARE_SAMPLER_H
#define ORELITH_OGL_SOFTWARE_SAMPLER_H

// Samplers of the software back end: for up to 256 pixels of a span they turn texture coordinates
// into 32-bit premultiplied working pixels (alpha in bits 31-24, red 23-16, green 15-8, blue 7-0).

#include "ogl/image.h"

#include <cstdint>

namespace TN {
namespace Render {
class Image;
}
namespace OGL {

enum : uint32_t { kSWChunk = 256 };

// Filter numbers.
enum : uint32_t { kFilterNearest = 0x2600, kFilterLinear = 0x2601, kFilterTrilinear = 0x2703 };

// Sampler stamps of the texture-stage state.
enum : uint16_t { kStampImage = 1, kStampOpaqueImage = 2, kStampSurface = 3, kStampProcedural = 4 };
enum : uintptr_t { kProceduralSquare = 1, kProceduralCircle = 2 };

struct SWSampler;

// Coordinates of a chunk: per pixel normalised u and v (0..1 across the texture), and the pixel's
// footprint in u and v (sum of the absolute steps along the span and across rows).
struct SWCoords {
    const float *u;         // null when affine
    const float *v;
    float footprint_u;
    float footprint_v;
    // Affine runs (no perspective, no radial lookup): pixel i is at (u0 + i du, v0 + i dv).
    bool affine;
    float u0, v0, du, dv;

    float u_at(uint32_t i) const { return affine ? u0 + float(i) * du : u[i]; }
    float v_at(uint32_t i) const { return affine ? v0 + float(i) * dv : v[i]; }
};

typedef void (*SWSampleFunction)(const SWSampler &sampler, const SWCoords &coords, uint32_t count, uint32_t *out);

struct SWSampler {
    const uint8_t *pixels;
    intptr_t row_bytes;
    uint32_t width, height;
    int32_t max_u, max_v;       // 16.16: (width << 16) - 1
    float inv_width, inv_height;
    uint32_t format;
    SWSampleFunction minification, magnification;
    uintptr_t procedural;       // 1 square, 2 circle, 0 texture
};

// The software image record: the render image it samples (its pixels kept in use from the last
// bind, Image::retain_data) and its filters.
class SWImage : public Image {
public:
    ~SWImage() override;

    Render::Image *image = nullptr;
    uint16_t stamp = 0;
    uint8_t flipped = 0;        // the image's rows run the other way
    uint8_t flag16 = 0;
};

// The sampler of a format (0-9) and filter; the white sampler for any other filter or format.
SWSampleFunction sw_sampler_function(uint32_t format, uint32_t filter);
// Fills the sampler for a stamp and texture (an SWImage, an SWSurface, or the procedural edge
// number); true when the draw needs per-pixel derivatives (the two samplers differ or the texture
// is procedural).
bool sw_setup_sampler(uint16_t stamp, void *texture, SWSampler *sampler);
// Writes count pixels, choosing between the two samplers by the footprint (below 0.99 texels:
// magnification).
void sw_sample(const SWSampler &sampler, const SWCoords &coords, uint32_t count, uint32_t *out);

// Procedural samplers on affine coordinates along which v does not change (dv = 0): the stretch
// [begin, end) of the pixels whose coverage is whole by the first test of the per-pixel rule, made on
// the same float values. That test depends on |u| alone, which falls until u's sign changes and
// rises after, so the stretch is one interval, found by walking in from both ends (the pixels
// walked over are the partial ones). False when not such a sampler
// or run (or its numbers are not finite).
bool sw_procedural_whole_span(const SWSampler &sampler, const SWCoords &coords, uint32_t count, uint32_t *begin,
                              uint32_t *end);
// Pixel i of a procedural sampler's coordinates, as sw_sample writes it.
uint32_t sw_procedural_pixel(const SWSampler &sampler, const SWCoords &coords, uint32_t i);

// Coverage of one edge coordinate x with pixel footprint w (procedural edge images).
uint32_t sw_edge_coverage(float x, float w);
// The YCbCr 4:2:2 conversion (BT.601 video range) into a working pixel.
uint32_t sw_ycbcr_to_pixel(int y, int cb, int cr);

} // namespace OGL
} // namespace TN

#endif
