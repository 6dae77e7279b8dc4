// The recording device.

#include "d3d9/recording-device.h"
#include "d3d9/ref-counted.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace TN {
namespace D3D9 {

namespace recording_device {

// Stands in for a graphics device without drawing anything: most calls on it append a line of text
// to a list that a caller can search afterwards. Viewport, transforms and render target are kept
// as state and can be read back, while textures are plain memory that is locked, written and later
// copied out. Textures and surfaces are reference counted, and a surface keeps its texture alive.
// Downcasts from the interfaces are unchecked, so objects passed back in must come from this
// device.
uint32_t bytes_per_pixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2: return 2;
    case D3DFMT_A8:
    case D3DFMT_L8: return 1;
    // Zero marks a format with no storage here, which CreateTexture turns into a failure.
    default: return 0;
    }
}

class Texture;

// Names one level of a texture, or the back buffer, and carries no pixels itself. The reference it
// holds lets a caller release the texture and still use the surface.
class Surface final : public RefCounted<IDirect3DSurface9> {
public:
    Surface(Texture *texture, UINT level);
    ~Surface() override;
    Texture *texture;   // referenced; null for the back buffer
    UINT level;
};

class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t bpp) : width(width), height(height), bpp(bpp)
    {
        for (uint32_t l = 0; l < levels; ++l) {
            // Sizes halve per level and stop at 1. A 5 x 2 texture at 4 bytes a pixel has levels 5
            // x 2, 2 x 1 and 1 x 1; their rows of 20, 8 and 4 bytes get pitches 24, 8 and 8.
            const uint64_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
            // Rows padded to 8 bytes, as a driver may do.
            pitch.push_back(uint32_t((w * bpp + 7) & ~uint64_t(7)));
            // The fill is not zero, so bytes nobody has written, row padding included, do not pass
            // for cleared ones.
            memory.emplace_back(size_t(pitch.back() * h), 0xcd);
        }
    }
    DWORD GetLevelCount() override { return DWORD(memory.size()); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9 **surface) override
    {
        if (level >= memory.size())
            return D3DERR_INVALIDCALL;
        *surface = new Surface(this, level);
        return D3D_OK;
    }
    // One lock at a time for the whole texture, whichever level it is on. The rectangle and flags
    // are ignored: the pointer is to the start of the level, so a caller locking a part must not
    // expect an offset.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *, DWORD) override
    {
        if (level >= memory.size() || locked_level >= 0)
            return D3DERR_INVALIDCALL;
        locked_level = int(level);
        locked->pBits = memory[level].data();
        locked->Pitch = int(pitch[level]);
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (locked_level != int(level))
            return D3DERR_INVALIDCALL;
        locked_level = -1;
        return D3D_OK;
    }

    uint32_t width, height, bpp;
    std::vector<uint32_t> pitch;
    std::vector<std::vector<uint8_t>> memory;
    // The level now locked, or -1 for none; UnlockRect must name this same level.
    int locked_level = -1;
};

// Defined only here because AddRef and Release need the complete Texture type.
Surface::Surface(Texture *texture, UINT level) : texture(texture), level(level)
{
    if (texture)
        texture->AddRef();
}
Surface::~Surface()
{
    if (texture)
        texture->Release();
}

class Object final : public RefCounted<IDirect3DVertexShader9> {};
class PixelObject final : public RefCounted<IDirect3DPixelShader9> {};
class Declaration final : public RefCounted<IDirect3DVertexDeclaration9> {};

// The attribute lets the compiler check arguments against the format string. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *f, ...)
{
    // Longer text is cut to 255 characters, so lines of open length have to be joined from several
    // pieces, as Clear does.
    char buffer[256];
    va_list arguments;
    va_start(arguments, f);
    std::vsnprintf(buffer, sizeof buffer, f, arguments);
    va_end(arguments);
    return buffer;
}

class Device final : public RefCounted<RecordingDevice> {
public:
    Device(const D3DCAPS9 &c, uint32_t width, uint32_t height)
    {
        caps = c;
        _viewport = {0, 0, width, height, 0, 1};
        // The back buffer starts out as the target too, so it has two holders and takes a second
        // reference; the destructor gives back both.
        _back_buffer = new Surface(nullptr, 0);
        _target = _back_buffer;
        _target->AddRef();
        for (D3DMATRIX *m : {&_world, &_view, &_projection}) {
            *m = {};
            for (int i = 0; i < 4; ++i)
                m->m[i][i] = 1;
        }
    }
    ~Device() override
    {
        _target->Release();
        _back_buffer->Release();
    }

    HRESULT GetDeviceCaps(D3DCAPS9 *out) override
    {
        *out = caps;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9 *viewport) override
    {
        *viewport = _viewport;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9 *v) override
    {
        _viewport = *v;
        return log(format("SetViewport %u %u %u %u", v->X, v->Y, v->Width, v->Height));
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *m) override
    {
        *m = state == D3DTS_WORLD ? _world : state == D3DTS_VIEW ? _view : _projection;
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *m) override
    {
        (state == D3DTS_WORLD ? _world : state == D3DTS_VIEW ? _view : _projection) = *m;
        return D3D_OK;
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *, IDirect3DVertexDeclaration9 **out) override
    {
        *out = new Declaration;
        return log("CreateVertexDeclaration");
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *) override { return log("SetVertexDeclaration"); }
    HRESULT SetFVF(DWORD fvf) override { return log(format("SetFVF %u", fvf)); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        return log(format("SetRenderState %u %u", state, value));
    }
    HRESULT SetScissorRect(const RECT *r) override
    {
        return log(format("SetScissorRect %ld %ld %ld %ld", r->left, r->top, r->right, r->bottom));
    }
    HRESULT SetTexture(DWORD sampler, IDirect3DTexture9 *texture) override
    {
        return log(format("SetTexture %u %s", sampler, texture ? "texture" : "null"));
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        return log(format("SetSamplerState %u %u %u", sampler, type, value));
    }
    HRESULT CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **out) override
    {
        // A refused call returns before the log, so it leaves no line.
        if (function == nullptr)
            return D3DERR_INVALIDCALL;
        *out = new Object;
        return log("CreateVertexShader");
    }
    HRESULT CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **out) override
    {
        if (function == nullptr)
            return D3DERR_INVALIDCALL;
        *out = new PixelObject;
        return log("CreatePixelShader");
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override
    {
        return log(shader ? "SetVertexShader program" : "SetVertexShader null");
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override
    {
        return log(shader ? "SetPixelShader program" : "SetPixelShader null");
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float *, UINT count) override
    {
        return log(format("SetVertexShaderConstantF %u %u", start, count));
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float *, UINT count) override
    {
        return log(format("SetPixelShaderConstantF %u %u", start, count));
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                          IDirect3DTexture9 **out, void *) override
    {
        // Logged ahead of the checks, unlike the shader calls, so failed attempts show up in the
        // list as well.
        log(format("CreateTexture %u %u %u %u %u %u", width, height, levels, usage, f, pool));
        const uint32_t bpp = bytes_per_pixel(f);
        // Setting fail_textures makes every creation fail as if video memory had run out; unknown
        // formats, empty sizes and sizes beyond the caps give the same result.
        if (fail_textures || bpp == 0 || width == 0 || height == 0 || width > caps.MaxTextureWidth ||
            height > caps.MaxTextureHeight)
            return D3DERR_OUTOFVIDEOMEMORY;
        *out = new (std::nothrow) Texture(width, height, levels == 0 ? 1 : levels, bpp);
        return *out ? D3D_OK : E_OUTOFMEMORY;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9 **surface) override
    {
        if (index != 0)
            return D3DERR_INVALIDCALL;
        // This reference is for the caller, who has to release the surface.
        _target->AddRef();
        *surface = _target;
        return log("GetRenderTarget");
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9 *surface) override
    {
        // Refusing null keeps _target valid at all times, which GetRenderTarget and the destructor
        // rely on.
        if (index != 0 || surface == nullptr)
            return D3DERR_INVALIDCALL;
        // Taken before the old target is released: if both are the same surface, the other order
        // could destroy it in between.
        surface->AddRef();
        _target->Release();
        _target = static_cast<Surface *>(surface);
        return log(_target == _back_buffer ? "SetRenderTarget back buffer" : "SetRenderTarget surface");
    }
    HRESULT Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float, DWORD) override
    {
        // Depth and stencil values are left out. One rectangle 0, 0, 4, 4 with flags 1 and opaque
        // black gives "Clear 1 1 ff000000 0 0 4 4".
        std::string line = format("Clear %u %u %08x", count, flags, color);
        for (DWORD i = 0; rects != nullptr && i < count; ++i)
            line += format(" %ld %ld %ld %ld", rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        return log(line);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void *, UINT stride) override
    {
        return log(format("DrawPrimitiveUP %u %u %u", type, count, stride));
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT count,
                                   const void *, uint32_t index_format, const void *, UINT stride) override
    {
        return log(format("DrawIndexedPrimitiveUP %u %u %u %u %u %u", type, min_index, vertex_count, count,
                          index_format, stride));
    }
    HRESULT BeginScene() override { return log("BeginScene"); }
    HRESULT EndScene() override { return log("EndScene"); }
    HRESULT Present(const RECT *, const RECT *, void *, void *) override { return log("Present"); }

private:
    // Returns D3D_OK so that a method can record itself and succeed in one statement.
    HRESULT log(const std::string &line)
    {
        calls.push_back(line);
        return D3D_OK;
    }

    D3DVIEWPORT9 _viewport;
    D3DMATRIX _world, _view, _projection;
    Surface *_back_buffer;
    // Holds its own reference, even while it is the back buffer.
    Surface *_target;
};

} // namespace recording_device

RecordingDevice *create_recording_device(const D3DCAPS9 &caps, uint32_t width, uint32_t height)
{
    return new recording_device::Device(caps, width, height);
}

std::vector<std::string> RecordingDevice::calls_starting(const std::string &prefix) const
{
    std::vector<std::string> found;
    // Plain text prefixes: "SetVertexShader" also finds the SetVertexShaderConstantF lines, while
    // "SetVertexShader " with a space does not. An empty prefix returns the whole list.
    for (const std::string &line : calls)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// Copies a level without its row padding: at width 3 and 2 bytes a pixel, 6 bytes are taken from
// each 8-byte row. The level is not checked and must be below GetLevelCount.
std::vector<uint8_t> RecordingDevice::level_bytes(IDirect3DTexture9 *texture, UINT level)
{
    auto *t = static_cast<recording_device::Texture *>(texture);
    std::vector<uint8_t> bytes;
    const uint32_t w = std::max(1u, t->width >> level), h = std::max(1u, t->height >> level);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *row = t->memory[level].data() + size_t(y) * t->pitch[level];
        bytes.insert(bytes.end(), row, row + size_t(w) * t->bpp);
    }
    return bytes;
}

// Bytes from one row to the next, padding included; the level must exist here too.
uint32_t RecordingDevice::level_pitch(IDirect3DTexture9 *texture, UINT level)
{
    return static_cast<recording_device::Texture *>(texture)->pitch[level];
}

} // namespace D3D9
} // namespace TN
