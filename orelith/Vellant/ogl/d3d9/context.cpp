// The Direct3D 9 context: parameters, the per-frame device set-up, the filtered state flush, draws,
// present, combiners and device changes.

#include "ogl/d3d9/context.h"

#include "ogl/d3d9/device-state.h"
#include "ogl/d3d9/solid-rect.h"
#include "ogl/backends.h"

#include <algorithm>
#include <new>

namespace TN {
namespace OGL {

namespace dx9_context {

// The vertex of the primitives: one stream of 48 bytes.
const D3DVERTEXELEMENT9 kVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 40, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// The draws pass this size as the stream's stride, so the fields of Vertex and the offsets in
// kVertexElements must change together.
constexpr uint32_t kVertexStride = sizeof(Vertex);

bool same_rect(const IntRect &a, const IntRect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Nulling the pointer makes a second call harmless and lets the code that creates objects on
// demand see that they are gone.
template <class T>
void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace dx9_context

// Only stores the pointer, without adding a reference. The device is first used in a frame, where
// prepare_device reads its capabilities.
DX9Context::DX9Context(IDirect3DDevice9 *device)
{
    _device = device;
    _solid_threshold = float(kSolidThreshold);
}

DX9Context::~DX9Context()
{
    release_device_objects();
}

// Drops what the context itself made or fetched from the device. Each pointer is nulled, so the
// edge textures, the declaration and the shader cache are made again when next needed, and a
// repeated call does nothing more.
void DX9Context::release_device_objects()
{
    for (DX9Texture *&edge : _edge_textures) {
        if (edge == nullptr)
            continue;
        dx9_context::release(edge->texture);
        delete edge;
        edge = nullptr;
    }
    dx9_context::release(_declaration);
    dx9_context::release(_saved_back_buffer);
    _shader_cache.reset();
}

// Limits are clamped to INT32_MAX because the result is signed: a vertex limit of 4294967295 is
// returned as 2147483647, not as -1.
int DX9Context::get_parameter(uint32_t kind)
{
    switch (kind) {
    case kParameterError: {
        const HRESULT error = _pending_error;
        // Reading the error clears it. Until then prepare_device refuses to set up a frame.
        _pending_error = D3D_OK;
        return int(error);
    }
    case kParameterMaxVertexIndex:
        return int(std::min<uint32_t>(_caps.max_vertex_index, INT32_MAX));
    case kParameterMaxVertices:
        return int(std::min<uint32_t>(_caps.max_vertices, INT32_MAX));
    case kParameterTextureUnits:
        return int(_caps.texture_units);
    case kParameterEdgeImages:
        return (_caps.flags & DX9Caps::kProceduralEdges) ? 1 : 0;
    case kParameterLookupTableSize:
        return int(kLookupTableSize);
    default:
        return 0;   // quads are not drawable: the frame draws triangles
    }
}

// Wraps the base class's frame in a scene. BeginScene returns D3DERR_INVALIDCALL when a scene is
// already open, so that result is not recorded as an error and the frame goes on inside the
// existing scene.
void DX9Context::render(Render::Update *update)
{
    IDirect3DDevice9 *d = device();
    const HRESULT began = d != nullptr ? d->BeginScene() : D3DERR_INVALIDCALL;
    if (FAILED(began) && began != D3DERR_INVALIDCALL)
        _pending_error = began;     // prepare_device skips the frame, which prints it
    Context::render(update);
    // Only a scene that was opened here is closed; one that was already open stays open for its
    // owner.
    if (began == D3D_OK)
        d->EndScene();
}

// Reads the destination's viewport and transforms from the device as the frame finds them, and
// makes them current. Returns false, so that nothing is drawn, when there is no device, an error
// is pending or the capabilities are insufficient.
bool DX9Context::prepare_device()
{
    IDirect3DDevice9 *d = device();
    if (d == nullptr || _pending_error != D3D_OK)
        return false;
    if (!_caps_read) {
        dx9_read_caps(d, &_caps);
        _caps_read = true;
        // Whatever was made before the capabilities were known is dropped; the shader cache, for
        // one, is built with the profiles they select.
        purge();
    }
    d->GetViewport(&_destination_viewport);
    D3DXMATRIX world, view, projection, world_view;
    d->GetTransform(D3DTS_WORLD, &world);
    d->GetTransform(D3DTS_VIEW, &view);
    d->GetTransform(D3DTS_PROJECTION, &projection);
    // Direct3D matrices act on row vectors, so world is applied first and stands on the left.
    D3DXMatrixMultiply(&world_view, &world, &view);
    D3DXMatrixMultiply(&_destination_matrix, &world_view, &projection);
    for (auto &row : _destination_matrix.m)
        row[2] = 0;     // no depth: every primitive lands at z 0
    // Direct3D 9 has pixel centres on whole coordinates, hence the half-pixel shift. Its vertical
    // sign follows the direction of y: -0.5 when the frame runs top-down, 0.5 otherwise.
    _destination_offset[0] = -0.5f;
    _destination_offset[1] = (_effective_flags & kFeatureTopDown) ? -0.5f : 0.5f;
    ++_shader_generation;
    use_destination();
    return _caps.usable;
}

// Stores pointers to the destination members, not copies. It does not raise _shader_generation
// itself; both callers do so just before.
void DX9Context::use_destination()
{
    _current_matrix = &_destination_matrix;
    _current_offset = _destination_offset;
    _current_viewport = &_destination_viewport;
}

// The shader state lets go of its programs on the device before the cache that supplied them is
// destroyed.
void DX9Context::purge()
{
    _shaders.reset(device());
    _shader_cache.reset();
    Context::purge();
}

void DX9Context::will_change_device()
{
    // Objects of the old device cannot be used on the new one: drop them all and read the new
    // device's capabilities at its first frame.
    purge();
    release_device_objects();
    _caps_read = false;
    _caps = DX9Caps();
}

// Prepares the device for the frame and sets the records that the flush methods compare against.
// It must run before the first draw, or those comparisons would rest on the state of an earlier
// frame.
void DX9Context::begin_frame()
{
    IDirect3DDevice9 *d = device();
    // The declaration is kept from frame to frame; if it could not be created, the next frame
    // tries again.
    if (_declaration == nullptr && FAILED(d->CreateVertexDeclaration(dx9_context::kVertexElements, &_declaration)))
        _declaration = nullptr;
    d->SetVertexDeclaration(_declaration);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // What the device shows is unknown: everything is applied again at the first draw.
    _shaders = DX9ShaderState();
    // With null recorded, flush_samplers finds a difference for every sampler that wants a texture
    // and sets it again.
    std::fill(std::begin(_applied_textures), std::end(_applied_textures), nullptr);
    _device_state->combiner = 0xff;
    std::fill(std::begin(_device_state->source_kind), std::end(_device_state->source_kind), 0xff);
    _device_state->blend_mode = kBlendCopy;
    _device_state->flags &= ~TextureStageState::kBlendingEnabled;
    _applied_scissor_wanted = 0;
    _applied_scissor = kIntRectZero;
    const RECT empty = {0, 0, 0, 0};
    // The device gets the same empty rectangle that is recorded, so flush_scissor may skip an
    // equal one without leaving a foreign rectangle in force.
    d->SetScissorRect(&empty);
}

// Takes the context's textures, shaders, blending and scissor off the device again. Most steps
// look at the records first, so state that was not touched costs no call.
void DX9Context::end_frame()
{
    IDirect3DDevice9 *d = device();
    // A held reference to the back buffer would make a device Reset fail, so it is not kept
    // between frames.
    dx9_context::release(_saved_back_buffer);
    const uint32_t samplers = std::min<uint32_t>(_caps.texture_units, kMaxSamplers);
    for (uint32_t s = 0; s < samplers; ++s) {
        if (_applied_textures[s] != nullptr)
            dx9_apply_texture(d, s, nullptr);
        _applied_textures[s] = nullptr;
        _device_state->sampler_texture[s] = nullptr;
    }
    _shaders.reset(d);
    // Source one and destination zero are the Direct3D defaults; they are set only when a draw of
    // this frame left other factors behind.
    if ((_device_state->blend_mode & 15) != kBlendCopy) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        _device_state->blend_mode = kBlendCopy;
    }
    if (_device_state->flags & TextureStageState::kBlendingEnabled)
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    _device_state->flags &= ~TextureStageState::kBlendingEnabled;
    if (_applied_scissor_wanted)
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    _applied_scissor_wanted = 0;
    // The scissor again covers the destination's viewport: X 100 and width 800 give the edges 100
    // and 900. The sums are taken in 64 bits because X and Width are unsigned 32-bit values.
    const RECT whole = {long(_destination_viewport.X), long(_destination_viewport.Y),
                        long(uint64_t(_destination_viewport.X) + _destination_viewport.Width),
                        long(uint64_t(_destination_viewport.Y) + _destination_viewport.Height)};
    d->SetScissorRect(&whole);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetFVF(0);
}

// Brings the device into line with the pending state and draws the triangles straight from the
// caller's memory. The order matters: the target switch replaces the matrix, viewport and scissor
// record that the flush uses, and opacity must be known before the blending is flushed.
void DX9Context::draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const Vertex *vertices,
                                 uint32_t first, uint32_t vertex_count)
{
    if (type != kPrimitiveTriangles || count < 3 || _state == nullptr)
        return;     // quads never reach this back end (parameter 4 is 0)
    // The target is switched only when something is drawn to it, so a target that is set and
    // replaced without a draw costs no device calls.
    if (_bound_target != _target) {
        set_target(_target);
        _bound_target = _target;
    }
    // Indexed draws may address any of their vertices.
    const bool opaque = indices != nullptr ? output_is_opaque(vertices, 0, vertex_count)
                                           : output_is_opaque(vertices, first, count);
    flush_state(opaque);
    IDirect3DDevice9 *d = device();
    // A remainder is dropped: a count of 7 draws two triangles.
    const UINT triangles = count / 3;
    // This has to follow flush_state, because it reads the blending recorded as applied, and
    // because the clear is limited by the scissor just set.
    if (clear_instead(indices, vertices, first, count)) {
        // drawn as a clear
    } else if (indices != nullptr) {
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertex_count, triangles, indices + first, D3DFMT_INDEX16,
                                  vertices, dx9_context::kVertexStride);
    } else {
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices + first, dx9_context::kVertexStride);
    }
    // After a draw the surface can no longer be taken for an empty one.
    if (_bound_target != nullptr)
        _bound_target->flags &= ~Surface::kSurfaceCleared;
}

// Clears the pixels of an unblended draw of one colour that fills the whole viewport; false when
// the draw is not one. A rectangle inside the viewport is drawn: a clear of part of a target is a
// draw of its own on the GL device (the driver draws it with a state of its own, set and restored
// around it), dearer than the draw it would replace, while a whole target is filled directly.
bool DX9Context::clear_instead(const uint16_t *indices, const Vertex *vertices, uint32_t first, uint32_t count)
{
    const uint8_t combiner = _state->combiner;
    // Only the plain vertex colour can be replaced by a clear. A model transform rules it out
    // because the rectangle below is computed with the current matrix alone.
    if ((_device_state->flags & TextureStageState::kBlendingEnabled) || _model_transform != nullptr ||
        (combiner != kCombinerColor && combiner != kCombinerNone))
        return false;
    const uint32_t color = vertices[indices ? indices[first] : first].color;
    for (uint32_t i = 0; i < count; ++i)
        if (vertices[indices ? indices[first + i] : first + i].color != color)
            return false;
    D3DRECT rect;
    if (!dx9_solid_rect(vertices, indices, first, count, *_current_matrix, _current_offset, *_current_viewport,
                        &rect))
        return false;
    const D3DVIEWPORT9 &viewport = *_current_viewport;
    // The rectangle may reach beyond the viewport but not fall short of it: in an 800 by 600
    // viewport, 0, 0, 800, 599 is refused and drawn normally.
    if (rect.x1 > long(viewport.X) || rect.y1 > long(viewport.Y) || rect.x2 < long(viewport.X + viewport.Width) ||
        rect.y2 < long(viewport.Y + viewport.Height))
        return false;
    // The vertex colour holds red in its low byte; a clear colour holds blue there.
    const D3DCOLOR clear_color = (color & 0xff00ff00u) | (color & 0xff) << 16 | (color >> 16 & 0xff);
    // If the clear fails, the result is false and the caller draws the triangles instead.
    return SUCCEEDED(device()->Clear(1, &rect, D3DCLEAR_TARGET, clear_color, 0, 0));
}

// Present has to be called outside a scene, so the scene is closed for it and opened again, which
// keeps the EndScene in render balanced. Without present there is nothing to do, since draws go to
// the device at once.
void DX9Context::flush(bool present)
{
    if (!present)
        return;
    IDirect3DDevice9 *d = device();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    d->BeginScene();
}

void DX9Context::flush_state(bool opaque_output)
{
    flush_samplers();
    apply_shader();
    flush_blending(opaque_output);
    flush_scissor();
}

// Sets only the samplers that differ from what was last applied. The record alone is not enough: a
// raised stamp means changed filters on the same texture, and a different texture pointer means
// that the record's texture was replaced.
void DX9Context::flush_samplers()
{
    IDirect3DDevice9 *d = device();
    const uint32_t samplers = std::min<uint32_t>(_caps.texture_units, kMaxSamplers);
    for (uint32_t s = 0; s < samplers; ++s) {
        auto *record = static_cast<const DX9Texture *>(_state->sampler_texture[s]);
        IDirect3DTexture9 *texture = record ? record->texture : nullptr;
        const uint16_t stamp = record ? record->stamp : 0;
        if (record == _device_state->sampler_texture[s] && stamp == _device_state->sampler_stamp[s] &&
            texture == _applied_textures[s])
            continue;
        dx9_apply_texture(d, s, record);
        _device_state->sampler_texture[s] = const_cast<DX9Texture *>(record);
        _device_state->sampler_stamp[s] = stamp;
        _applied_textures[s] = texture;
    }
}

// Selects the program for the pending state and hands it the matrix, offset and texture scales.
// The cache is made at first use, after prepare_device has read the profiles; if its allocation
// fails, the method returns without setting a program.
void DX9Context::apply_shader()
{
    if (!_shader_cache)
        _shader_cache.reset(new (std::nothrow) DX9ShaderCache(_caps.vertex_profile, _caps.pixel_profile));
    if (!_shader_cache)
        return;
    uint64_t key = _state->shader_key();
    // The low byte of the key is the combiner. For kCombinerNone the whole key is replaced, so
    // that draw shares the program of the plain colour.
    if ((key & 0xff) == kCombinerNone)
        key = kCombinerColor;   // the vertex colour in its own byte order, on the current target
    D3DXMATRIX model_matrix;
    const D3DXMATRIX *matrix = _current_matrix;
    if (_model_transform != nullptr) {
        static_assert(sizeof(TNTransform3D) == sizeof(D3DXMATRIX), "row-vector 4 x 4 float matrices");
        // The model transform comes first and the target's matrix second, in row-vector order. The
        // product is a local, as _current_matrix points at a matrix that later draws still need.
        D3DXMatrixMultiply(&model_matrix, reinterpret_cast<const D3DXMATRIX *>(_model_transform), _current_matrix);
        matrix = &model_matrix;
    }
    const DX9ShaderInputs inputs = {key, _state->function_argument, matrix, _current_offset, _state->texcoord_scale};
    _shaders.apply(device(), _shader_cache.get(), inputs, &_shader_generation);
    _device_state->combiner = uint8_t(key);
}

// Whether source unit's alpha is 1 at every sample.
bool DX9Context::source_is_opaque(uint32_t unit) const
{
    // A colour transform may change alpha, so no promise is made for a unit that has one.
    if (_state->color_transform[unit] != nullptr)
        return false;
    const uint8_t kind = _state->source_kind[unit];
    if (kind == kSourceOpaque)
        return true;
    // Unit 0 samples sampler 0; a border-addressed texture reads transparent outside itself.
    const auto *texture = static_cast<const DX9Texture *>(_state->sampler_texture[0]);
    return unit == 0 && kind == kSourceTexel && texture != nullptr && texture->opaque &&
           texture->address != D3DTADDRESS_BORDER;
}

// Whether the program of the current combiner writes alpha 1 for every pixel of a draw of these
// vertices.
bool DX9Context::output_is_opaque(const Vertex *vertices, uint32_t first, uint32_t count) const
{
    const uint32_t combiner = _state->combiner;
    const bool uses_color = combiner == kCombinerColor || combiner == kCombinerNone || combiner == kCombinerModulate;
    const bool uses_s0 = combiner == kCombinerTexture || combiner == kCombinerModulate;
    // Combiners other than these are reported as not opaque, which costs a blend at worst but
    // never a wrong pixel.
    if (!uses_color && !uses_s0)
        return false;
    if (uses_s0 && !source_is_opaque(0))
        return false;
    // One vertex with less than full alpha is enough to fail: 0xff336699 passes, 0x80336699 does
    // not. The corners decide for the pixels between them, because interpolating equal alphas
    // gives the same alpha.
    if (uses_color)
        for (uint32_t v = first; v < first + count; ++v)
            if ((vertices[v].color >> 24) != 0xff)
                return false;
    return true;
}

// Turns blending on only where it can change the result. With an opaque source, source-over
// computes source * 1 + destination * (1 - 1), which is the source itself, so such a draw goes out
// unblended.
void DX9Context::flush_blending(bool opaque_output)
{
    IDirect3DDevice9 *d = device();
    const uint32_t mode = _state->blend_mode & 15;
    DWORD wanted_source, wanted_destination;
    dx9_blend_factors(mode, &wanted_source, &wanted_destination);
    const bool source_over = wanted_source == D3DBLEND_ONE && wanted_destination == D3DBLEND_INVSRCALPHA;
    const bool blending =
        (_state->flags & TextureStageState::kBlendingEnabled) != 0 && !(source_over && opaque_output);
    // The factors have no effect while blending is off, so they are set only when it is on. The
    // recorded mode then stays that of the last factors set.
    if (blending && mode != (_device_state->blend_mode & 15)) {
        DWORD source, destination;
        dx9_blend_factors(mode, &source, &destination);
        d->SetRenderState(D3DRS_SRCBLEND, source);
        d->SetRenderState(D3DRS_DESTBLEND, destination);
        _device_state->blend_mode = mode;
    }
    const bool applied = (_device_state->flags & TextureStageState::kBlendingEnabled) != 0;
    if (blending != applied) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blending ? 1 : 0);
        // Flipping the bit is right only because this branch runs when the applied state differs
        // from the wanted one.
        _device_state->flags ^= TextureStageState::kBlendingEnabled;
    }
}

// The rectangle and the test are tracked apart: a draw without scissor switches the test off but
// keeps the rectangle, which can be used again without setting it.
void DX9Context::flush_scissor()
{
    IDirect3DDevice9 *d = device();
    if (_scissor_wanted && !dx9_context::same_rect(_scissor, _applied_scissor)) {
        // The rectangle is converted relative to the bound surface's origin; for the destination
        // there is none.
        const IntRect *origin = _bound_target != nullptr ? &_bound_target->rect : nullptr;
        const bool flip = !(_effective_flags & kFeatureTopDown);
        const RECT r = dx9_scissor_rect(_scissor, origin, flip, _bounds.height, _current_viewport->Width,
                                        _current_viewport->Height);
        d->SetScissorRect(&r);
        _applied_scissor = _scissor;
    }
    if (_scissor_wanted != _applied_scissor_wanted) {
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, _scissor_wanted ? 1 : 0);
        _applied_scissor_wanted = _scissor_wanted;
    }
}

// The range tests rely on the numeric order of the combiners, so a new one must be placed with
// care. Those after kCombinerAlpha up to kCombinerBlur8 can be drawn only when unit 0 supplies a
// plain texel; others beyond that are refused.
bool DX9Context::can_draw_combiner()
{
    const uint32_t combiner = _state->combiner;
    if (combiner <= kCombinerAlpha || combiner == kCombinerNone)
        return true;
    if (combiner <= kCombinerBlur8)
        return _state->source_kind[0] == kSourceTexel;
    return false;
}

void DX9Context::set_combiner_parameters(uint32_t reg, uint32_t count, const float *values)
{
    if (_state == nullptr)
        return;
    // The program must be applied first, so that the values go to the one selected by the pending
    // state and not to that of an earlier draw.
    apply_shader();
    _shaders.set_parameter(device(), reg, values, count);
}

// Takes a texture off every sampler it is applied to, before it is released or its contents
// replaced. Without this, a new texture created at the same address could match _applied_textures,
// and flush_samplers would skip setting it. The search goes on after a match because one texture
// may sit on several samplers.
void DX9Context::forget_texture(const DX9Texture *record)
{
    if (record == nullptr || record->texture == nullptr)
        return;
    IDirect3DDevice9 *d = device();
    for (uint32_t s = 0; s < kMaxSamplers; ++s) {
        if (_applied_textures[s] != record->texture)
            continue;
        if (d != nullptr)
            d->SetTexture(s, nullptr);
        _applied_textures[s] = nullptr;
        if (_device_state != nullptr)
            _device_state->sampler_texture[s] = nullptr;
    }
}

// The caller owns the returned context. The second argument is ignored, and a null device gives no
// context.
Context *new_dx9_context(void *device, void *)
{
    if (device == nullptr)
        return nullptr;
    return new DX9Context(static_cast<IDirect3DDevice9 *>(device));
}

} // namespace OGL
} // namespace TN
