// The D3DX helpers: matrices, compiled-shader and error buffers, constant tables over the
// translator's register layout, and compilation through the translator.

#include "d3d9/d3dx9.h"
#include "d3d9/ref-counted.h"

#include "hlsl-translator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using TN::D3D9::TranslatedShader;
using TN::D3D9::TranslatedUniform;

namespace d3dx9_impl {

using TN::D3D9::RefCounted;

// Error text, NUL-terminated.
class TextBuffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit TextBuffer(std::string text) : _text(std::move(text)) {}
    // For an empty text this still points at a valid byte, the terminating NUL, which
    // GetBufferSize counts too.
    void *GetBufferPointer() override { return &_text[0]; }
    size_t GetBufferSize() override { return _text.size() + 1; }

private:
    std::string _text;
};

// A compiled program: its pointer is the TranslatedShader the devices read.
class ShaderBuffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit ShaderBuffer(TranslatedShader shader) : _shader(std::move(shader)) {}
    // The pointer leads into this buffer, so it is good only while a reference to the buffer is
    // held.
    void *GetBufferPointer() override { return &_shader; }
    // The size of the object itself; storage that its members hold elsewhere is not counted.
    size_t GetBufferSize() override { return sizeof _shader; }

private:
    TranslatedShader _shader;
};

// Sets a program's constants by name. It copies the uniform list but shares the register store
// with the TranslatedShader it was made from, so it can outlive the shader buffer and values set
// here show up in the program's own store.
class ConstantTable final : public RefCounted<ID3DXConstantTable> {
public:
    explicit ConstantTable(const TranslatedShader &shader)
        : _vertex(shader.vertex), _uniforms(shader.uniforms), _registers(shader.registers)
    {
    }

    HRESULT SetFloat(IDirect3DDevice9 *device, D3DXHANDLE name, float value) override
    {
        return set(device, name, &value, 1);
    }
    HRESULT SetFloatArray(IDirect3DDevice9 *device, D3DXHANDLE name, const float *values, UINT count) override
    {
        return set(device, name, values, count);
    }
    HRESULT SetVector(IDirect3DDevice9 *device, D3DXHANDLE name, const float vector[4]) override
    {
        return set(device, name, vector, 4);
    }
    // Column-major packing: register i holds column i.
    HRESULT SetMatrix(IDirect3DDevice9 *device, D3DXHANDLE name, const D3DXMATRIX *m) override
    {
        float columns[16];
        // The element at row 3, column 0 goes to columns[3], the w of the uniform's first
        // register. A uniform of three registers takes only the first 12 floats, which drops
        // column 3.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                columns[c * 4 + r] = m->m[r][c];
        return set(device, name, columns, 16);
    }
    // Answers -1 for a name that find does not know, which includes a uniform that occupies no
    // register.
    int GetRegister(D3DXHANDLE name) override
    {
        const TranslatedUniform *u = find(name);
        return u ? int(u->reg) : -1;
    }

private:
    // A null name matches nothing, and a uniform with a register count of 0 counts as absent, so
    // set never writes an empty range.
    const TranslatedUniform *find(D3DXHANDLE name) const
    {
        for (const TranslatedUniform &u : _uniforms)
            if (name && u.name == name && u.register_count > 0)
                return &u;
        return nullptr;
    }
    HRESULT set(IDirect3DDevice9 *device, D3DXHANDLE name, const float *values, UINT count)
    {
        const TranslatedUniform *u = find(name);
        if (u == nullptr || device == nullptr)
            return D3DERR_INVALIDCALL;
        // Zeroed first because whole registers are written below: SetFloat on a uniform of one
        // register stores (value, 0, 0, 0).
        float registers[16] = {};
        std::memcpy(registers, values, sizeof(float) * std::min<UINT>(count, u->register_count * 4));
        // The store holds four floats a register, so a uniform at register 5 starts at float 20.
        std::memcpy(_registers->data() + size_t(u->reg) * 4, registers, sizeof(float) * 4 * u->register_count);
        return _vertex ? device->SetVertexShaderConstantF(u->reg, registers, u->register_count)
                       : device->SetPixelShaderConstantF(u->reg, registers, u->register_count);
    }

    bool _vertex;
    std::vector<TranslatedUniform> _uniforms;
    std::shared_ptr<std::vector<float>> _registers;
};

} // namespace d3dx9_impl

D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *out, const D3DXMATRIX *a, const D3DXMATRIX *b)
{
    // Built in a local so that out may be the same matrix as a or b.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// Made for row vectors, with the translation in row 3. With l = 0 and r = 200, x = 50 gives 50 *
// 0.01 - 1 = -0.5. Depth looks down negative z: z = -zn maps to 0 and z = -zf to 1. Each pair of
// bounds must differ, or the divisions are by zero.
D3DXMATRIX *D3DXMatrixOrthoOffCenterRH(D3DXMATRIX *out, float l, float r, float b, float t, float zn, float zf)
{
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = 2.0f / (r - l);
    out->m[1][1] = 2.0f / (t - b);
    out->m[2][2] = 1.0f / (zn - zf);
    out->m[3][0] = (l + r) / (l - r);
    out->m[3][1] = (t + b) / (b - t);
    out->m[3][2] = zn / (zn - zf);
    out->m[3][3] = 1.0f;
    return out;
}

// The two unnamed pointers and the flags are ignored. Each output is optional and is nulled before
// the arguments are checked, so a rejected call leaves no stale pointer. The source is read by
// length and needs no terminating NUL.
HRESULT D3DXCompileShader(const char *source, UINT length, const void *, void *, const char *entry,
                          const char *profile, DWORD, ID3DXBuffer **shader, ID3DXBuffer **errors,
                          ID3DXConstantTable **constants)
{
    using namespace d3dx9_impl;
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    if (constants)
        *constants = nullptr;
    if (source == nullptr || entry == nullptr || profile == nullptr)
        return D3DERR_INVALIDCALL;
    TranslatedShader translated;
    std::string error;
    if (!TN::D3D9::translate_hlsl(std::string(source, length), entry, profile, &translated, &error)) {
        // The text buffer may itself fail to allocate, so a caller can get E_FAIL with *errors
        // still null.
        if (errors)
            *errors = new (std::nothrow) TextBuffer(error);
        return E_FAIL;
    }
    // The table must be made before the shader buffer, which moves translated away and would leave
    // no uniforms to copy.
    if (constants)
        *constants = new (std::nothrow) ConstantTable(translated);
    if (shader)
        *shader = new (std::nothrow) ShaderBuffer(std::move(translated));
    if ((shader && !*shader) || (constants && !*constants)) {
        if (shader && *shader)
            (*shader)->Release();
        if (constants && *constants)
            (*constants)->Release();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
