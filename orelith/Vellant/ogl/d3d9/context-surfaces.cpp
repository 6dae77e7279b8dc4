// The Direct3D 9 context's offscreen surfaces (render-target textures) and drawing targets.

#include "ogl/d3d9/context.h"

#include <algorithm>
#include <new>

namespace TN {
namespace OGL {

namespace dx9_context_surfaces {

// Creates, recycles, binds and frees the offscreen textures that the context draws into, and
// switches the device between them and the destination. A surface comes from the free list or is
// newly created, and either way it is marked for clearing, which happens when it first becomes the
// target. Allocations may be larger than the requested rectangle, so the projection, viewport and
// texture scale all use the allocated size. Changing the target also replaces the current matrix,
// offset and viewport, and makes the recorded scissor stale.
constexpr uint32_t kFilterTrilinear = 0x2703;
constexpr uint32_t kFilterNearest = 0x2600;

// Surfaces always have rows top-down: half a pixel up and left puts texel centres on pixels.
constexpr float kSurfaceOffset[4] = {-0.5f, -0.5f, 0, 0};

// No wanted rectangle equals this one: the next draw sets the device's scissor again.
constexpr IntRect kStaleScissor = {0, 0, -1, -1};

// The filter values and the Direct3D filters start out in agreement, both linear, so bind_surface
// raises the stamp only for a real change. Returns nullptr when memory runs out.
DX9Surface *new_record()
{
    auto *s = new (std::nothrow) DX9Surface();
    if (s == nullptr)
        return nullptr;
    s->count = 1;
    s->texture.address = D3DTADDRESS_CLAMP;
    s->texture.mag_filter = s->texture.min_filter = D3DTEXF_LINEAR;
    s->min_filter = s->mag_filter = 0x2601;
    return s;
}

} // namespace dx9_context_surfaces

// Takes the first free surface that is large enough in both directions, not the closest fit: a
// request for 100 by 60 accepts a 256 by 256 one. Empty rectangles and sides beyond the device's
// limits give nullptr.
Surface *DX9Context::new_surface(const IntRect &rect)
{
    if (rect.width <= 0 || rect.height <= 0 || uint32_t(rect.width) > _caps.max_texture_width ||
        uint32_t(rect.height) > _caps.max_texture_height)
        return nullptr;
    for (Surface **link = &_free_surfaces; *link != nullptr; link = &(*link)->next) {
        auto *s = static_cast<DX9Surface *>(*link);
        if (s->allocated_width < uint32_t(rect.width) || s->allocated_height < uint32_t(rect.height))
            continue;
        *link = s->next;
        s->next = nullptr;
        s->count = 1;
        s->rect = rect;
        // The recycled texture still holds its former drawing, so it is cleared when it next
        // becomes the target.
        s->needs_clear = 1;
        s->cleared = 0;
        s->flags &= ~Surface::kSurfaceCleared;
        return s;
    }
    DX9Surface *s = dx9_context_surfaces::new_record();
    if (s == nullptr)
        return nullptr;
    s->rect = rect;
    s->allocated_width = std::max<uint32_t>(kMinSurfaceSide, uint32_t(rect.width));
    s->allocated_height = std::max<uint32_t>(kMinSurfaceSide, uint32_t(rect.height));
    s->needs_clear = 1;
    if (FAILED(device()->CreateTexture(s->allocated_width, s->allocated_height, 1, D3DUSAGE_RENDERTARGET,
                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s->texture.texture, nullptr)) ||
        s->texture.texture == nullptr || FAILED(s->texture.texture->GetSurfaceLevel(0, &s->level0))) {
        // The pointer is nulled so that delete_surface releases only what was really obtained; the
        // texture may exist even though its level could not be fetched.
        s->level0 = nullptr;
        delete_surface(s);
        return nullptr;
    }
    s->viewport = {0, 0, s->allocated_width, s->allocated_height, 0.0f, 1.0f};
    return s;
}

// A surface without a texture: bind_surface leaves its sampler empty and passes on kSourceZero as
// the source kind. It counts as cleared from the start, and the size of 1 keeps the texture scale
// finite.
Surface *DX9Context::new_null_surface()
{
    DX9Surface *s = dx9_context_surfaces::new_record();
    if (s == nullptr)
        return nullptr;
    s->rect = IntRect{0, 0, 1, 1};
    s->allocated_width = s->allocated_height = 1;
    s->source_kind = kSourceZero;
    s->flags = Surface::kSurfaceCleared;
    s->cleared = 1;
    return s;
}

// The samplers drop the texture first, then the level and the texture are released and the record
// is freed. Null members are accepted, which new_surface relies on after a failed creation.
void DX9Context::delete_surface(Surface *surface)
{
    auto *s = static_cast<DX9Surface *>(surface);
    forget_texture(&s->texture);
    if (s->level0 != nullptr)
        s->level0->Release();
    if (s->texture.texture != nullptr)
        s->texture.texture->Release();
    delete s;
}

void DX9Context::bind_surface(Surface *surface, uint32_t unit, uint32_t min_filter, uint32_t mag_filter)
{
    auto *s = static_cast<DX9Surface *>(surface);
    uint32_t sampler = 0;
    for (uint32_t u = 0; u < unit; ++u)
        sampler += sampler_count(_state, u);
    if (s->texture.texture != nullptr) {
        if (min_filter == dx9_context_surfaces::kFilterTrilinear)
            min_filter = 0x2601;    // one level: linear
        // The comparison comes after the trilinear filter has been reduced to linear, so asking
        // for it again does not raise the stamp.
        if (min_filter != s->min_filter || mag_filter != s->mag_filter) {
            s->min_filter = uint16_t(min_filter);
            s->mag_filter = uint16_t(mag_filter);
            s->texture.min_filter = min_filter == dx9_context_surfaces::kFilterNearest ? D3DTEXF_POINT : D3DTEXF_LINEAR;
            s->texture.mag_filter = mag_filter == dx9_context_surfaces::kFilterNearest ? D3DTEXF_POINT : D3DTEXF_LINEAR;
            ++s->texture.stamp;
        }
    }
    if (sampler < kMaxSamplers) {
        _state->sampler_texture[sampler] = s->texture.texture != nullptr ? &s->texture : nullptr;
        _state->sampler_stamp[sampler] = s->texture.stamp;
    }
    // The scale divides by the allocated size, not the size of the rectangle: in a surface
    // allocated 256 wide, coordinate 64 becomes 0.25.
    _state->texcoord_scale[unit][0] = 1.0f / float(s->allocated_width);
    _state->texcoord_scale[unit][1] = 1.0f / float(s->allocated_height);
    _state->source_kind[unit] = s->source_kind;
}

// Makes the surface, or the destination when it is null, the device's render target, and points
// the current matrix, offset and viewport at the values that belong to it.
void DX9Context::set_target(Surface *surface)
{
    IDirect3DDevice9 *d = device();
    if (surface != nullptr) {
        auto *s = static_cast<DX9Surface *>(surface);
        const float left = float(s->rect.x), top = float(s->rect.y);
        // Passing the larger y as the bottom makes y run downwards. A surface at 10, 20 allocated
        // 128 by 64 shows x from 10 to 138 and y from 20 at the top to 84 at the bottom.
        D3DXMatrixOrthoOffCenterRH(&s->projection, left, left + float(s->allocated_width),
                                   top + float(s->allocated_height), top, -1, 1);
        for (auto &row : s->projection.m)
            row[2] = 0;
        _current_matrix = &s->projection;
        _current_offset = dx9_context_surfaces::kSurfaceOffset;
        _current_viewport = &s->viewport;
        ++_shader_generation;
        // The destination is fetched only at the first switch of a frame, before it is replaced;
        // later switches would find a surface there instead. The call adds a reference, which
        // end_frame releases.
        if (_saved_back_buffer == nullptr && FAILED(d->GetRenderTarget(0, &_saved_back_buffer)))
            _saved_back_buffer = nullptr;
        d->SetRenderTarget(0, s->level0);
        // Setting render target 0 resets the viewport to the whole target, so the viewport has to
        // follow it.
        d->SetViewport(&s->viewport);
        if (s->needs_clear) {
            // Clear respects the scissor test, so it is turned off to reach the whole surface. The
            // record is changed with it, and flush_scissor turns the test on again if the next
            // draw wants it.
            if (_applied_scissor_wanted) {
                d->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                _applied_scissor_wanted = 0;
            }
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
            s->needs_clear = 0;
            s->cleared = 1;
            s->flags |= Surface::kSurfaceCleared;
        }
    } else {
        if (_saved_back_buffer != nullptr)
            d->SetRenderTarget(0, _saved_back_buffer);
        d->SetViewport(&_destination_viewport);
        ++_shader_generation;
        use_destination();
    }
    // Setting the target also resets the device's scissor rectangle, and the conversion in
    // flush_scissor depends on the target, so the recorded one no longer holds.
    _applied_scissor = dx9_context_surfaces::kStaleScissor;
}

} // namespace OGL
} // namespace TN
