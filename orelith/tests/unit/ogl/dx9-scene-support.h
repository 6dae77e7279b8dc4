#ifndef ORELITH_DX9_SCENE_SUPPORT_H
#define ORELITH_DX9_SCENE_SUPPORT_H

// The same scene drawn by the software back end into memory and by the Direct3D 9 back end on the
// OpenGL device, and the comparison of both away from antialiased edges. A device may report other
// capabilities than the GL device's (edge textures with or without border addressing instead of
// procedural edges).

#include "d3d9/d3d9.h"
#include "d3d9/gl-device.h"
#include "d3d9/pixel-projection.h"
#include "d3d9/ref-counted.h"
#include "ogl/d3d9/context.h"

#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXTNMLParser.h>

#include <Obrion/OBBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace DX9Scene {

// Which capabilities the device reports.
enum EdgeCaps {
    kProceduralEdges,       // the GL device's own: shader model 3, coverage in the pixel program
    kBorderEdgeTextures,    // shader model 2 with border addressing: edge textures 0 .. 1
    kClampEdgeTextures,     // shader model 2 without border addressing: edge textures 0.25 .. 0.75
};

inline const char *edge_caps_name(EdgeCaps caps)
{
    static const char *const kNames[] = {"procedural edges", "edge textures with border", "edge textures clamped"};
    return kNames[caps];
}

// A device that forwards every call to another and reports changed capabilities.
class CapsDevice : public TN::D3D9::RefCounted<IDirect3DDevice9> {
public:
    CapsDevice(IDirect3DDevice9 *inner, EdgeCaps edges) : _inner(inner)
    {
        _inner->GetDeviceCaps(&_caps);
        if (edges == kProceduralEdges)
            return;
        _caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
        _caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
        if (edges == kClampEdgeTextures)
            _caps.TextureAddressCaps &= ~DWORD(D3DPTADDRESSCAPS_BORDER);
        else
            _caps.TextureAddressCaps |= D3DPTADDRESSCAPS_BORDER;
    }
    HRESULT GetDeviceCaps(D3DCAPS9 *caps) override
    {
        *caps = _caps;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9 *v) override { return _inner->GetViewport(v); }
    HRESULT SetViewport(const D3DVIEWPORT9 *v) override { return _inner->SetViewport(v); }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX *m) override { return _inner->GetTransform(s, m); }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX *m) override { return _inner->SetTransform(s, m); }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *e, IDirect3DVertexDeclaration9 **d) override
    {
        return _inner->CreateVertexDeclaration(e, d);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *d) override { return _inner->SetVertexDeclaration(d); }
    HRESULT SetFVF(DWORD f) override { return _inner->SetFVF(f); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override { return _inner->SetRenderState(s, v); }
    HRESULT SetScissorRect(const RECT *r) override { return _inner->SetScissorRect(r); }
    HRESULT SetTexture(DWORD s, IDirect3DTexture9 *t) override { return _inner->SetTexture(s, t); }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override
    {
        return _inner->SetSamplerState(s, t, v);
    }
    HRESULT CreateVertexShader(const DWORD *f, IDirect3DVertexShader9 **s) override
    {
        return _inner->CreateVertexShader(f, s);
    }
    HRESULT CreatePixelShader(const DWORD *f, IDirect3DPixelShader9 **s) override
    {
        return _inner->CreatePixelShader(f, s);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9 *s) override { return _inner->SetVertexShader(s); }
    HRESULT SetPixelShader(IDirect3DPixelShader9 *s) override { return _inner->SetPixelShader(s); }
    HRESULT SetVertexShaderConstantF(UINT s, const float *d, UINT c) override
    {
        return _inner->SetVertexShaderConstantF(s, d, c);
    }
    HRESULT SetPixelShaderConstantF(UINT s, const float *d, UINT c) override
    {
        return _inner->SetPixelShaderConstantF(s, d, c);
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL p, IDirect3DTexture9 **t,
                          void *s) override
    {
        return _inner->CreateTexture(w, h, l, u, f, p, t, s);
    }
    HRESULT GetRenderTarget(DWORD i, IDirect3DSurface9 **s) override { return _inner->GetRenderTarget(i, s); }
    HRESULT SetRenderTarget(DWORD i, IDirect3DSurface9 *s) override { return _inner->SetRenderTarget(i, s); }
    HRESULT Clear(DWORD n, const D3DRECT *r, DWORD f, D3DCOLOR c, float z, DWORD s) override
    {
        return _inner->Clear(n, r, f, c, z, s);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void *v, UINT s) override
    {
        return _inner->DrawPrimitiveUP(t, n, v, s);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, UINT m, UINT vc, UINT n, const void *i, uint32_t f,
                                   const void *v, UINT s) override
    {
        return _inner->DrawIndexedPrimitiveUP(t, m, vc, n, i, f, v, s);
    }
    HRESULT BeginScene() override { return _inner->BeginScene(); }
    HRESULT EndScene() override { return _inner->EndScene(); }
    HRESULT Present(const RECT *a, const RECT *b, void *w, void *d) override { return _inner->Present(a, b, w, d); }

private:
    ~CapsDevice() override { _inner->Release(); }

    IDirect3DDevice9 *_inner;
    D3DCAPS9 _caps = {};
};

// A GL device of the size (null, with the reason, when EGL cannot start) and the device the
// renderer is given (the GL device itself or a CapsDevice over it). Pixels read top row first.
struct Device {
    IDirect3DDevice9 *gl = nullptr;
    IDirect3DDevice9 *renderer_device = nullptr;
    std::string error;
    uint32_t width, height;

    Device(uint32_t w, uint32_t h, EdgeCaps edges, bool top_down) : width(w), height(h)
    {
        gl = TN::D3D9::create_gl_device(w, h, &error);
        if (gl == nullptr)
            return;
        TN::D3D9::set_pixel_projection(gl, w, h, top_down);
        if (edges == kProceduralEdges) {
            gl->AddRef();
            renderer_device = gl;
        } else {
            gl->AddRef();
            renderer_device = new CapsDevice(gl, edges);
        }
    }
    ~Device()
    {
        if (renderer_device)
            renderer_device->Release();
        if (gl)
            gl->Release();
    }
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> p(size_t(width) * height);
        EXPECT_TRUE(TN::D3D9::read_gl_device_pixels(gl, p.data(), size_t(width) * 4));
        return p;
    }
};

// Renders one update of the context's layers over bounds (update shape: the rectangle) into pixels
// of width x height, rows top-down in memory whatever the renderer's row order.
inline void render_update(TNRenderOGLRef renderer, TNXContextRef context, const DRRect &bounds, const DRRect &rect)
{
    static uint8_t buffer[64 * 1024];
    TNRenderUpdateRef update = TNRenderUpdateBegin(buffer, sizeof buffer, TNXContextGetLastCommitTime(context),
                                                   nullptr, 0, &bounds);
    TNRenderContextRef render_context = TNXContextGetRenderContext(context);
    TNRenderContextLock(render_context);
    TNRenderUpdateAddContext(update, render_context);
    TNRenderContextUnlock(render_context);
    TNRenderUpdateSetRect(update, &rect);
    TNRenderOGLRender(renderer, update);
    TNRenderUpdateFinish(update);
}

// A context holding the document's root layer, flushed; null when the document does not parse.
inline TNXContextRef context_of_document(const std::string &text)
{
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    const bool read = TNXTNMLParserParseBytes(parser, text.data(), uint32_t(text.size()));
    OBTypeRef result = read ? TNXTNMLParserGetResult(parser) : nullptr;
    TNXContextRef context = nullptr;
    if (result != nullptr && OBGetTypeID(result) == TNXLayerGetTypeID()) {
        context = TNXContextCreate(nullptr);
        TNXContextSetLayer(context, static_cast<TNXLayerRef>(const_cast<void *>(result)));
        TNXContextFlush(context);
    }
    OBRelease(parser);
    return context;
}

// How two renderings differ where both are flat (no neighbour differs by more than the tolerance
// in either): antialiased edges and texel boundaries are left out.
struct Comparison {
    size_t compared = 0;
    size_t mismatched = 0;
    int worst = 0;
    std::string first;
};

inline int channel_distance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return worst;
}

inline bool is_flat(const std::vector<uint32_t> &p, uint32_t w, uint32_t h, uint32_t x, uint32_t y, int tolerance)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
            if (nx < 0 || ny < 0 || nx >= int64_t(w) || ny >= int64_t(h))
                continue;
            if (channel_distance(p[size_t(ny) * w + size_t(nx)], p[size_t(y) * w + x]) > tolerance)
                return false;
        }
    return true;
}

inline Comparison compare(const std::vector<uint32_t> &software, const std::vector<uint32_t> &device, uint32_t w,
                          uint32_t h, int tolerance)
{
    Comparison c;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (!is_flat(software, w, h, x, y, tolerance) || !is_flat(device, w, h, x, y, tolerance))
                continue;
            ++c.compared;
            const uint32_t a = software[size_t(y) * w + x], b = device[size_t(y) * w + x];
            const int d = channel_distance(a, b);
            c.worst = std::max(c.worst, d);
            if (d <= tolerance)
                continue;
            if (c.mismatched++ == 0) {
                std::ostringstream text;
                text << "at (" << x << ", " << y << ") software " << std::hex << a << " device " << b;
                c.first = text.str();
            }
        }
    return c;
}

} // namespace DX9Scene

#endif
