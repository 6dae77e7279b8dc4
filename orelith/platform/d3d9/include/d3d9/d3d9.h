#ifndef ORELITH_D3D9_D3D9_H
#define ORELITH_D3D9_D3D9_H

// A C++ interface shaped like the Direct3D 9 calls the layer renderer's device back end makes:
// the device, textures and their level surfaces, shaders and the vertex declaration, and the
// capability record. Only the members the renderer uses exist. Objects are reference-counted:
// each creation returns one reference the caller gives back with Release.
//
// Implementations: a recording device for tests (d3d9/recording-device.h) and a device drawing
// with OpenGL 3.3 through EGL (d3d9/gl-device.h). A device and its objects are used on one thread
// at a time (the OpenGL device refuses the calls of a second thread: d3d9/gl-device.h).

#include <cstdint>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t D3DCOLOR;

enum : HRESULT {
    D3D_OK = 0,
    D3DERR_INVALIDCALL = HRESULT(0x8876086cu),
    D3DERR_OUTOFVIDEOMEMORY = HRESULT(0x8876017cu),
    E_OUTOFMEMORY = HRESULT(0x8007000eu),
    E_FAIL = HRESULT(0x80004005u),
};
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A8 = 28,
    D3DFMT_L8 = 50,
    D3DFMT_UYVY = 0x59565955,   // 'UYVY'
    D3DFMT_YUY2 = 0x32595559,   // 'YUY2'
};

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };
enum : DWORD { D3DUSAGE_RENDERTARGET = 0x1 };

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_SCISSORTESTENABLE = 174,
};
enum : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
};

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXANISOTROPY = 10,
};
enum : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4 };
enum : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

enum D3DTRANSFORMSTATETYPE : uint32_t { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };
enum D3DPRIMITIVETYPE : uint32_t { D3DPT_TRIANGLELIST = 4 };
enum : DWORD { D3DCLEAR_TARGET = 0x1 };
enum : uint32_t { D3DFMT_INDEX16 = 101 };

// Capability bits the renderer reads.
enum : DWORD {
    D3DPTEXTURECAPS_POW2 = 0x2,
    D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
    D3DPTEXTURECAPS_MIPMAP = 0x4000,
    D3DPTADDRESSCAPS_BORDER = 0x8,
};
inline DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xfffe0000u | (major << 8) | minor; }
inline DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xffff0000u | (major << 8) | minor; }

struct D3DCAPS9 {
    DWORD TextureCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD MaxTextureBlendStages;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD VertexShaderVersion;
    DWORD PixelShaderVersion;
};

struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DMATRIX {
    float m[4][4];
};

struct D3DRECT {
    long x1, y1, x2, y2;
};
struct RECT {
    long left, top, right, bottom;
};

struct D3DLOCKED_RECT {
    int Pitch;
    void *pBits;
};

// Vertex declaration elements.
enum : uint8_t {
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UNUSED = 17,
};
enum : uint8_t { D3DDECLUSAGE_POSITION = 0, D3DDECLUSAGE_TEXCOORD = 5, D3DDECLUSAGE_COLOR = 10 };
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
#define D3DDECL_END() {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}

struct IUnknownLike {
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    virtual ~IUnknownLike() = default;
};

struct IDirect3DSurface9 : IUnknownLike {
};

struct IDirect3DTexture9 : IUnknownLike {
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9 **surface) = 0;
    // Locks a level for writing (rect null: the whole level); the pitch is the locked row bytes.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DVertexShader9 : IUnknownLike {
};
struct IDirect3DPixelShader9 : IUnknownLike {
};
struct IDirect3DVertexDeclaration9 : IUnknownLike {
};

struct IDirect3DDevice9 : IUnknownLike {
    virtual HRESULT GetDeviceCaps(D3DCAPS9 *caps) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9 *viewport) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9 *viewport) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                            IDirect3DVertexDeclaration9 **declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetScissorRect(const RECT *rect) = 0;
    virtual HRESULT SetTexture(DWORD sampler, IDirect3DTexture9 *texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **shader) = 0;
    virtual HRESULT CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) = 0;
    // Uniform uploads of a constant table (see d3dx9.h): registers of four floats.
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float *data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float *data, UINT count) = 0;
    // levels 0 means a full chain. Sizes are checked in 64 bits.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9 **texture, void *shared) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9 *surface) = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void *vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                           UINT primitive_count, const void *indices, uint32_t index_format,
                                           const void *vertices, UINT stride) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Present(const RECT *source, const RECT *dest, void *window, void *dirty) = 0;
};

#endif
