#ifndef ORELITH_D3D9_D3DX9_H
#define ORELITH_D3D9_D3DX9_H

// The D3DX helpers the layer renderer uses: matrix multiplication, the right-handed orthographic
// off-centre projection, and shader compilation with constant tables.
//
// D3DXCompileShader accepts exactly the HLSL subset the renderer's programs are written in (one
// input structure and optionally one output structure, uniforms of float, float2, float4,
// float4x4 and sampler2D, helper functions, and the intrinsics tex2D, lerp, saturate, fwidth, mul,
// abs, max, sqrt, dot, length with swizzles) and translates it to GLSL 3.30. Anything else fails
// with an error text. The compiled buffer is what CreateVertexShader / CreatePixelShader take.
//
// Constant tables map uniform names to registers in declaration order (a float4x4 takes four, a
// sampler none) and set them through the device's Set*ShaderConstantF. Thread-safe: compilation
// touches no shared state.

#include "d3d9/d3d9.h"
#include "d3d9/d3d9-export.h"

#include <cstddef>

struct D3DXMATRIX : D3DMATRIX {
};

X_D3D9_EXPORT D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *out, const D3DXMATRIX *a, const D3DXMATRIX *b);
X_D3D9_EXPORT D3DXMATRIX *D3DXMatrixOrthoOffCenterRH(D3DXMATRIX *out, float left, float right, float bottom,
                                                     float top, float near_z, float far_z);

typedef const char *D3DXHANDLE;

struct ID3DXBuffer : IUnknownLike {
    virtual void *GetBufferPointer() = 0;
    virtual size_t GetBufferSize() = 0;
};

struct ID3DXConstantTable : IUnknownLike {
    // Each is a no-op returning D3DERR_INVALIDCALL for a name the program does not declare.
    virtual HRESULT SetFloat(IDirect3DDevice9 *device, D3DXHANDLE name, float value) = 0;
    virtual HRESULT SetFloatArray(IDirect3DDevice9 *device, D3DXHANDLE name, const float *values, UINT count) = 0;
    virtual HRESULT SetVector(IDirect3DDevice9 *device, D3DXHANDLE name, const float vector[4]) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9 *device, D3DXHANDLE name, const D3DXMATRIX *matrix) = 0;
    // The register of a name, or -1.
    virtual int GetRegister(D3DXHANDLE name) = 0;
};

// Compiles source (length bytes) for the entry function and profile ("vs_2_0", "ps_2_0",
// "vs_3_0", "ps_3_0"). On success *shader and *constants (when not null) get a reference each; on
// failure *errors (when not null) gets the error text as a NUL-terminated buffer.
X_D3D9_EXPORT HRESULT D3DXCompileShader(const char *source, UINT length, const void *defines, void *include,
                                        const char *entry, const char *profile, DWORD flags, ID3DXBuffer **shader,
                                        ID3DXBuffer **errors, ID3DXConstantTable **constants);

#endif
