#ifndef ORELITH_OGL_D3D9_CONTEXT_H
#define ORELITH_OGL_D3D9_CONTEXT_H

// ogl/d3d9/: the Direct3D-9-shaped back end over the host's device: capabilities, device state,
// textures, edge chains, generated shader texts and the compiled program cache.
// May include ogl/, render/, geometry/, util/, the d3d9 platform library and the public headers.
//
// The Direct3D 9 back end: draws the renderer's primitives on an IDirect3DDevice9 the host creates,
// owns and hands in (the renderer's device pointer). The host sets up the device (back buffer,
// viewport, world, view and projection transforms, BeginScene); each frame the context reads the
// viewport and transforms, draws triangle lists of 48-byte vertices through the generated programs,
// uploads render images as managed textures, renders offscreen surfaces into render-target
// textures of at least 64 x 64 and, when asked to present, ends the scene and presents.
//
// Every device state change is filtered against what was last applied: samplers by record, stamp
// and texture, programs by key, blend factors by mode, the scissor by rectangle.
//
// A source-over draw whose program provably writes alpha 1 everywhere (vertex colours all opaque,
// textures uploaded without a transparent texel and not border-addressed) is drawn with blending
// off: the result is the same pixels, and blending is the dearest part of a draw on a software
// rasteriser. An unblended draw of one vertex colour whose two triangles fill an axis-aligned
// rectangle of whole pixels (a backdrop, an opaque fill) is a clear of that rectangle instead.
//
// Differences from a plain reading of the device model, kept on purpose:
// - combiner 12 (no program) draws with the vertex-colour program, so the colour keeps its byte
//   order and the current target's projection (the device's fixed pipeline would exchange red and
//   blue and draw with the destination's transforms even on a surface);
// - a device change drops every object made on the old device (programs, textures, surfaces,
//   edge textures, the vertex declaration) and reads the new device's capabilities;
// - samplers still showing a texture that is released are unbound first.
//
// Each frame is drawn inside a scene: the host's when it has begun one (BeginScene then answers
// D3DERR_INVALIDCALL), else one the frame begins and ends itself. The OpenGL device keeps its
// context current on the thread for the span of a scene, rather than making it current and letting
// it go at each call. A device that refuses the scene for another reason (the OpenGL device when
// its context cannot be made current on this thread) draws nothing: the frame is skipped and its
// answer is the pending error (parameter 0), which the frame prints ("Tarnel: rendering error").
//
// Threads: the device is used only on the thread that renders, which may be another thread at
// each frame; the host must not use the device at the same time.

#include "d3d9/d3dx9.h"
#include "ogl/d3d9/caps.h"
#include "ogl/d3d9/shader-cache.h"
#include "ogl/d3d9/texture.h"
#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/surface.h"

#include <cstdint>
#include <memory>

namespace TN {
namespace Render {
class Image;
}
namespace OGL {

// An offscreen surface: a render-target texture of at least 64 x 64 whose level 0 is drawn into.
struct DX9Surface : Surface {
    uint8_t source_kind;            // 0; kSourceZero for the placeholder (no texture, transparent)
    uint32_t allocated_width, allocated_height;
    DX9Texture texture;             // linear filters, clamp
    IDirect3DSurface9 *level0;      // one reference, or null
    D3DVIEWPORT9 viewport;
    D3DXMATRIX projection;
    uint16_t min_filter, mag_filter;    // GL filter codes last bound with
};

// The record of a render image drawn by this back end: its texture and what it was made from. It
// keeps no reference to the image (the texture holds the pixels), so the image can be finalised and
// the record collected; images made from one shared-memory block share a record.
class DX9Image : public Image {
public:
    ~DX9Image() override;     // releases the texture

    DX9Texture texture;
    const void *uploaded_from = nullptr;    // the image last uploaded (compared, never followed)
    uint32_t upload_seed = 0;               // its content seed then
    uint32_t width = 0, height = 0, format = 0, levels = 0;   // of the texture
    float bias = 0;
    uint8_t refused = 0;                    // too large for the device: never bound
};

class DX9Context : public Context {
public:
    enum : uint32_t {
        kMinSurfaceSide = 64,
        kMaxSamplers = 6,
        kLookupTableSize = 32,
    };
    static constexpr double kSolidThreshold = 10000.0;

    explicit DX9Context(IDirect3DDevice9 *device);
    ~DX9Context() override;

    int get_parameter(uint32_t kind) override;
    bool prepare_device() override;
    void render(Render::Update *update) override;
    void purge() override;
    void begin_frame() override;
    void end_frame() override;
    void draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const Vertex *vertices,
                         uint32_t first, uint32_t vertex_count) override;
    void flush(bool present) override;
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
    void will_change_device() override;

    IDirect3DDevice9 *device() const { return static_cast<IDirect3DDevice9 *>(_device); }
    const DX9Caps &caps() const { return _caps; }
    DX9ShaderCache *shader_cache() const { return _shader_cache.get(); }
    const DX9ShaderState &shader_state() const { return _shaders; }
    const D3DXMATRIX &current_matrix() const { return *_current_matrix; }
    const float *current_offset() const { return _current_offset; }

private:
    void flush_state(bool opaque_output);
    void flush_samplers();
    void flush_blending(bool opaque_output);
    bool source_is_opaque(uint32_t unit) const;
    bool output_is_opaque(const Vertex *vertices, uint32_t first, uint32_t count) const;
    bool clear_instead(const uint16_t *indices, const Vertex *vertices, uint32_t first, uint32_t count);
    void flush_scissor();
    void apply_shader();
    void bind_edge_image(uint32_t image, uint32_t unit, float range[2]);
    bool upload_image(DX9Image *record, Render::Image *image);
    void set_image_filters(DX9Image *record, uint32_t min_filter, uint32_t mag_filter, float bias);
    void use_destination();
    // Unbinds any sampler still showing texture (about to be released).
    void forget_texture(const DX9Texture *record);
    void release_device_objects();

    DX9Caps _caps;
    bool _caps_read = false;
    HRESULT _pending_error = D3D_OK;        // the device refused this frame's scene
    D3DVIEWPORT9 _destination_viewport = {};
    D3DXMATRIX _destination_matrix = {};
    float _destination_offset[4] = {-0.5f, -0.5f, 0, 0};
    const D3DXMATRIX *_current_matrix = &_destination_matrix;
    const float *_current_offset = _destination_offset;
    const D3DVIEWPORT9 *_current_viewport = &_destination_viewport;
    IDirect3DSurface9 *_saved_back_buffer = nullptr;
    IDirect3DVertexDeclaration9 *_declaration = nullptr;
    DX9Texture *_edge_textures[2] = {nullptr, nullptr};   // square, circle
    std::unique_ptr<DX9ShaderCache> _shader_cache;
    DX9ShaderState _shaders;
    IDirect3DTexture9 *_applied_textures[kMaxSamplers] = {};
};

} // namespace OGL
} // namespace TN

#endif
