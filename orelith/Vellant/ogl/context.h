#ifndef ORELITH_OGL_CONTEXT_H
#define ORELITH_OGL_CONTEXT_H

// ogl/: the shared renderer over render/: layer records, their imaging graph and nodes, surfaces
// and the surface cache, blur and shadow, shapes, primitives and clip planes, tiled drawing,
// patterns, gradients, emitters and image records; the back ends live in software/ and d3d9/.
// May include render/, geometry/, util/, the platform libraries and the public headers; never
// objects/, markup/, software/ or d3d9/.
//
// The abstract renderer: everything that does not depend on the drawing back end (the frame, the
// drawing state, the queues of image records, colour matching, user clip planes) and the forty
// operations a back end fills in. The back ends (the Direct3D 9 device context and the software
// rasteriser) derive from it; hosts reach it through the renderer exports (TNRenderOGL.h).
//
// Threads: a renderer is used by one thread at a time and render is not re-entrant. The two
// notification observers run on whichever thread finalizes a render object; they touch only the
// image cache and the queues, under the queue lock, which collect also takes.
//
// Storage is zero-filled on creation (X::Allocator0).

#include "geometry/int-rect.h"
#include "ogl/gstate.h"
#include "ogl/primitive.h"
#include "x-alloc.h"
#include "x-arena.h"
#include "x-hash.h"
#include "x-log-repeat.h"
#include "x-thread.h"

#include <Dravia/DRColor.h>

#include <cstdint>
#include <memory>

namespace TN {
struct ColorProgram;
struct ColorProgramCache;
namespace Render {
class Image;
class SubimageCache;
class Texture;
class Update;
} // namespace Render
namespace OGL {

class Image;
struct ContentsGeometry;
struct Surface;
struct PoolSurface;
struct SurfaceCacheEntry;
struct Layer;

// get_parameter kinds.
enum ContextParameter : uint32_t {
    kParameterError = 0,            // pending error code, 0 = none
    kParameterMaxVertexIndex = 1,
    kParameterMaxVertices = 2,
    kParameterTextureUnits = 3,
    kParameterQuads = 4,            // quads are drawable directly
    kParameterEdgeImages = 9,
    kParameterColorLookups = 11,    // colour programs may use lookup tables
    kParameterColorLookupsForced = 12,
    kParameterLookupTableSize = 13,
};

// Renderer feature flags (own flags OR the process-wide ones).
enum FeatureFlag : uint32_t {
    kFeatureTopDown = 0x1,
    kFeatureFlipContents = 0x2,
    kFeatureNoGroupOpacity = 0x4,
    kFeatureNoEdgeAntialiasing = 0x8,
    kFeatureRectangles = 0x10,
    kFeatureTileScaleOne = 0x40,
    kFeatureNoColorMatching = 0x80,
    kFeatureForceLookupTables = 0x200,
};

// One node of the released-records and stale-records queues and of the refresh list.
struct ImageQueueNode {
    Image *record;
    ImageQueueNode *next;
};

struct FrameStorage;

class Context : public X::Allocator0, X::Uncopyable {
public:
    enum : uint32_t {
        kFrameVertices = 128,
        kFrameIndices = 384,
        kFrameArenaBytes = 8192,
        kFrameArenaBlock = 0x4000,
        kSurfaceBudget = 0x800000,
    };

    // Base construction: the image cache, the two observers, the display colour space.
    Context();

    // Slots in order; the base behaviour is given where there is one.
    virtual ~Context();                                             // 0
    virtual int get_parameter(uint32_t kind);                       // 1: 13 -> 32, else 0
    virtual bool prepare_device();                                  // 2: true
    virtual void collect(Render::Update *update);                   // 3
    virtual void purge();                                           // 4
    virtual void begin_frame();                                     // 5
    virtual void end_frame();                                       // 6
    // 7: draws count elements from first: indices into vertices when indices is given (vertex_count
    // vertices are in the buffer), else vertices themselves (count = vertex_count).
    virtual void draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const Vertex *vertices,
                                 uint32_t first, uint32_t vertex_count) = 0;
    // 8: the same; with planes, the model transform is applied here, the geometry is cut against
    // the planes and the pieces are drawn as triangles through draw_primitives.
    virtual void draw_clipped_primitives(uint32_t type, uint32_t count, const uint16_t *indices,
                                         const Vertex *vertices, uint32_t first, uint32_t vertex_count,
                                         const ClipPlane *planes);
    virtual void reserved_9();
    virtual void flush(bool present);                               // 10
    virtual void reserved_11();
    // 12, 13: procedural edge images on unit; range receives the texcoord range (-1 .. 1).
    virtual void bind_square_image(uint32_t unit, float range[2]);
    virtual void bind_circle_image(uint32_t unit, float range[2]);
    virtual void bind_color_transform(uint32_t unit, Render::Image *lookup);  // 14
    virtual void unbind_color_transform(uint32_t unit);             // 15
    virtual bool can_bind_natively(Render::Texture *texture);       // 16: false
    virtual Image *bind_image(uint32_t first_sampler, Render::Texture *texture, uint32_t draw_flags,
                              uint32_t min_filter, uint32_t mag_filter, float lod_bias, float texcoords[4]) = 0; // 17
    virtual Image *new_image();                                     // 18
    virtual void invalidate_image(Image *record);                   // 19
    virtual void delete_image_texture(Image *record);               // 20
    virtual Surface *new_surface(const IntRect &rect) = 0;          // 21
    virtual Surface *new_null_surface() = 0;                        // 22
    virtual void delete_surface(Surface *surface) = 0;              // 23
    virtual void bind_surface(Surface *surface, uint32_t unit, uint32_t min_filter, uint32_t mag_filter) = 0; // 24
    virtual void unbind_unit(uint32_t unit);                        // 25
    virtual void set_target(Surface *surface) = 0;                  // 26
    virtual bool surface_purge_hint(Surface *surface, uint32_t level); // 27: true
    virtual void blur_surface(Surface *surface, float radius_x, float radius_y, const float *offset); // 28
    virtual void reserved_29();
    virtual void reserved_30();
    virtual void render(Render::Update *update);                    // 31: the frame
    virtual bool can_draw_combiner() = 0;                           // 32
    virtual void set_combiner_parameters(uint32_t reg, uint32_t count, const float *values) = 0; // 33
    virtual bool set_destination(void *pixels, size_t row_bytes, uint32_t bits_per_pixel, void *plane,
                                 size_t plane_row_bytes, int32_t x, int32_t y, int32_t width, int32_t height); // 34
    virtual int reserved_35();
    virtual void will_change_device();                              // 36
    virtual Surface *new_pool_surface(uint32_t width, uint32_t height); // 37: null
    virtual void delete_pool_surface(Surface *surface);             // 38
    virtual void recycle_pool_surface(Surface *surface);            // 39

    // Renderer settings (the exports).
    void set_feature_flags(uint32_t flags);
    void set_color_space(DRColorSpaceRef space);
    // Copies the parameters 11-13 into the colour-program cache, when there is one.
    void refresh_color_matching();
    // The cache, made for the destination space on first need; null when the space has no transform.
    ColorProgramCache *color_program_cache();

    // Image records and texture binding (ogl/image-cache.cpp).
    //
    // The record of texture in the image cache, made (through new_image) when absent and create is
    // set; null without an image cache. A render image whose source is a shared-memory block holding
    // an image is keyed by that source: images made from one block share a record. Any thread (the
    // cache is changed under the queue lock).
    Image *image_record(Render::Texture *texture, bool create);
    // Binds texture on unit for the next draws: a tiled texture (or, where the back end binds it
    // natively, a tiled view) through TiledDraw, anything else through bind_image with the filters
    // (nearest for both when draw_flags have none of the alignment, scale and sub-rect bits; lanczos
    // minification as trilinear), then a colour program for its colour space unless feature flag
    // 0x80 is set. texcoords receives the texture's corners, mapped into the geometry's sub-rect with
    // draw flag 0x80. Stamps the record with the frame's seed. Null when it cannot be bound: the
    // caller skips the draw. During a frame only.
    Image *bind_texture(uint32_t unit, Render::Texture *texture, uint32_t draw_flags, uint32_t min_filter,
                        uint32_t mag_filter, float lod_bias, const ContentsGeometry *geometry, float texcoords[4]);
    // Undoes bind_texture: a temporary record of composed tiles gives its surface back and is
    // deleted; otherwise the unit is cleared (record may be null).
    void unbind_texture(Image *record, uint32_t unit);
    // The program converting space into the destination for this renderer, or null (no conversion,
    // or no destination transform).
    const ColorProgram *color_program_for(DRColorSpaceRef space, bool opaque, bool lookup);
    // Attaches program (may be null) to unit, binding its lookup image where it has one.
    void set_unit_color_program(uint32_t unit, const ColorProgram *program);
    // The renderer's sub-image cache, made on first use; collect and destruction drop its images.
    Render::SubimageCache *subimage_cache();

    // Samplers unit uses in state: one for the kinds that read a texture, one more for a colour
    // program with a lookup image.
    static uint32_t sampler_count(const TextureStageState *state, uint32_t unit);

    // Vertex capacity of the frame buffer.
    uint32_t vertex_count() const { return _vertex_capacity; }

    // Members, in the order the frame and the primitives use them.
    void *_backend[2] = {nullptr, nullptr};
    TextureStageState *_state = nullptr;            // wanted for the next draw
    TextureStageState *_device_state = nullptr;     // last given to the device
    // Drawing state of the primitives.
    IntRect _scissor = {0, 0, 0, 0};
    IntRect _applied_scissor = {0, 0, 0, 0};
    uint8_t _scissor_wanted = 0;
    uint8_t _applied_scissor_wanted = 0;
    uint8_t _primitive_type = 0;
    uint8_t _primitive_flags = 0;
    const TNTransform3D *_model_transform = nullptr;
    float _solid_threshold = 0;
    uint32_t _shader_generation = 0;
    Surface *_free_surfaces = nullptr;
    uint32_t _texture_units = 0;
    uint8_t _quads_need_indices = 0;
    uint16_t *_indices = nullptr;
    uint32_t _index_count = 0;
    uint32_t _index_capacity = 0;
    Vertex *_vertices = nullptr;
    uint32_t _vertices_used = 0;
    uint32_t _vertex_capacity = 0;
    DRColorSpaceRef _color_space = nullptr;
    ColorProgramCache *_color_programs = nullptr;
    void *_device = nullptr;
    Render::Update *_update = nullptr;
    IntRect _bounds = {0, 0, 0, 0};
    uint32_t _feature_flags = 0;                    // as set by the host
    Gstate *_gstate = nullptr;
    uint32_t _state_generation = 0;
    Surface *_target = nullptr;                     // top of the target stack; null = destination
    Surface *_bound_target = nullptr;
    Surface *_null_surface = nullptr;
    PoolSurface *_pool_surfaces = nullptr;
    x_spin_lock_t _queue_lock = 0;
    x_hash_table *_image_cache = nullptr;
    ImageQueueNode *_released = nullptr;
    ImageQueueNode *_stale = nullptr;
    ImageQueueNode *_refresh = nullptr;
    SurfaceCacheEntry *_surface_cache = nullptr;     // circular, oldest use first
    uint64_t _surface_cache_bytes = 0;
    uint64_t _surface_budget = kSurfaceBudget;
    Render::SubimageCache *_subimage_cache = nullptr;   // made on first use (subimage_cache)
    x_arena *_arena = nullptr;
    // The frame's buffers and arena (16 KB), made at the first frame drawn and kept.
    std::unique_ptr<FrameStorage> _frame_storage;
    Layer *_free_layers = nullptr;
    void *_free_nodes = nullptr;
    uint32_t _effective_flags = 0;
    uint32_t _debug_flags = 0;
    double _drawn_pixels = 0;
    // Draws flushed so far, and the count right after the last edge-and-interior shape whose
    // interior came last (see draw_grid_passes).
    uint64_t _draw_serial = 0;
    uint64_t _interior_serial = UINT64_MAX;
    uint32_t _uploaded_bytes = 0;
    uint32_t _collected_seed = 0;
    const TNTransform3D *_pending_transform = nullptr;
    // A frame's error line, which a device refusing every frame would repeat at each.
    x_log_repeat _error_lines = {};

    // Queue operations (the observers and collect).
    static void push_queue(ImageQueueNode **queue, Image *record);
    // Removes the record from the image cache onto the released-records queue (under the queue lock).
    void release_record(Render::Texture *texture);
    // Puts a record on the refresh list and sets its flag 0x8.
    void mark_for_refresh(Image *record);

private:
    static void pixels_finalized(void *object, void *context, void *value);
    static void object_invalidated(void *object, void *context, void *value);
    static void subimage_released(void *context, Render::Image *image);
    void collect_queues(ImageQueueNode *stale, ImageQueueNode *released, uint32_t seed, uint32_t reference_seed,
                        bool everything);
    void unlink_refresh(Image *record);
};

// Storage for the frame routine's buffers and arena, kept by the context between frames: too large
// for a host's stack.
struct FrameStorage {
    TextureStageState states[2];
    Vertex vertices[Context::kFrameVertices];
    uint16_t indices[Context::kFrameIndices];
    alignas(16) uint8_t arena[Context::kFrameArenaBytes];
};

} // namespace OGL
} // namespace TN

#endif
