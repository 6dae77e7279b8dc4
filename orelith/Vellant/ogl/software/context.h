#ifndef ORELITH_OGL_SOFTWARE_CONTEXT_H
#define ORELITH_OGL_SOFTWARE_CONTEXT_H

// ogl/software/: the software back end: scan conversion, samplers, blend modes and blur
// combiners writing pixels into host memory or its own surfaces.
// May include ogl/, render/, geometry/, util/ and the public headers.
//
// The software back end: transforms, clips and scan-converts the primitives itself and writes pixels
// into the host's memory (set_destination) or into its own offscreen surfaces. It draws combiners 0-7
// (12 as 0), the blur combiners 8-11 over a surface on unit 0 (ogl/software/blur-combiner.h), all thirteen
// blend modes and images of pixel formats 0-9; it has no mipmaps.
//
// Threads: used by one thread at a time, like every renderer; it touches no shared state but the
// image byte counters.

#include "ogl/context.h"
#include "ogl/surface.h"
#include "ogl/software/blur-combiner.h"

#include <cstddef>
#include <cstdint>

namespace TN {
namespace OGL {

// An offscreen surface of this back end: 32-bit premultiplied pixels, rows of (4 w + 15) & ~15 bytes.
struct SWSurface : Surface {
    uint8_t alpha_only;         // always 0 here
    uint16_t min_filter, mag_filter;
    uint32_t row_bytes;
    uint8_t *pixels;            // 16-byte aligned
    uint32_t allocated;         // counted size from the image allocator; 0 for static pixels
    uint64_t capacity;          // bytes the pixels can hold, for reuse
    uint8_t blurred;            // last written by a blur combiner: read linearly in floating point
};

// The planes being drawn into and their clip.
struct SWTarget {
    uint8_t *plane1;            // first row drawn, or null
    uint8_t *plane2;            // 8-bit alpha plane, or null
    ptrdiff_t row_bytes1, row_bytes2;   // negative for bottom-up storage
    uint32_t bytes_per_pixel;   // 4, 2, or 0 without plane 1
    int32_t x, y, width, height;
};

class SWContext : public Context {
public:
    enum : uint32_t { kMaxImageSide = 32768, kMaxSurfaceSide = 32768 };

    SWContext();
    ~SWContext() override;

    int get_parameter(uint32_t kind) override;
    void draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const Vertex *vertices,
                         uint32_t first, uint32_t vertex_count) override;
    void bind_square_image(uint32_t unit, float range[2]) override;
    void bind_circle_image(uint32_t unit, float range[2]) override;
    Image *bind_image(uint32_t first_sampler, Render::Texture *texture, uint32_t draw_flags, uint32_t min_filter,
                      uint32_t mag_filter, float lod_bias, float texcoords[4]) override;
    Image *new_image() override;
    void delete_image_texture(Image *record) override;
    Surface *new_surface(const IntRect &rect) override;
    Surface *new_null_surface() override;
    void delete_surface(Surface *surface) override;
    void bind_surface(Surface *surface, uint32_t unit, uint32_t min_filter, uint32_t mag_filter) override;
    void set_target(Surface *surface) override;
    bool can_draw_combiner() override;
    void set_combiner_parameters(uint32_t reg, uint32_t count, const float *values) override;
    bool set_destination(void *pixels, size_t row_bytes, uint32_t bits_per_pixel, void *plane,
                         size_t plane_row_bytes, int32_t x, int32_t y, int32_t width, int32_t height) override;

    // What is drawn into now, and the clip in force (x1, y1 exclusive).
    SWTarget _planes = {};
    int32_t _clip_x0 = 0, _clip_x1 = 0, _clip_y0 = 0, _clip_y1 = 0;
    SWTarget _destination = {};
    Surface *_drawn_target = nullptr;   // the target the planes belong to
    float _combiner_registers[kSWBlurRegisters][4] = {};   // of the blur combiners
    uint8_t _has_target = 0;            // planes were set at least once

private:
    void use_planes(const SWTarget &target);
    void bind_edge_image(uint32_t unit, uintptr_t kind, float range[2]);
};

} // namespace OGL
} // namespace TN

#endif
