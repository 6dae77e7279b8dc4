/*
 * Exercises the D3DX layer without a graphics device: matrix helpers, the shader compiler and the
 * constant tables it returns. The shader tests hand a text and a profile to compile(), which
 * leaves the result code, the message, the shader and the table in one Compiled. The constants
 * test then lets a table write into a ConstantRecorder and reads the registers back from its
 * arrays. Generated pixel shader texts come from the C heap, so each one is given back with
 * std::free after its last use.
 */
#include "d3d9/d3dx9.h"
#include "ogl/d3d9/shader-text.h"
#include "ogl/primitive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace TN::OGL;

namespace {

// Owns one reference each to shader and constants and drops them at the end of its scope. It is
// passed by pointer because a copy would hold the same pointers and release them a second time.
struct Compiled {
    HRESULT result;
    std::string errors;
    ID3DXBuffer *shader = nullptr;
    ID3DXConstantTable *constants = nullptr;

    ~Compiled()
    {
        if (shader)
            shader->Release();
        if (constants)
            constants->Release();
    }
};

// Expects a fresh Compiled: the two out pointers are overwritten without releasing what they held.
// Taking a std::string means the text must not be null, so callers check generated texts first.
void compile(const std::string &text, const char *profile, Compiled *c)
{
    ID3DXBuffer *errors = nullptr;
    // The length excludes the terminating zero.
    c->result = D3DXCompileShader(text.c_str(), UINT(text.size()), nullptr, nullptr, "main", profile, 0, &c->shader,
                                  &errors, &c->constants);
    if (errors) {
        // The message is copied out as a C string because its buffer is released on the next line.
        // Without an error buffer c->errors stays empty.
        c->errors = static_cast<const char *>(errors->GetBufferPointer());
        errors->Release();
    }
}

// A device that only records the constant registers written.
struct ConstantRecorder : IDirect3DDevice9 {
    // One row per register, x to w. Nothing checks the range, so start + count must stay within
    // 16.
    float vertex[16][4] = {};
    float pixel[16][4] = {};
    // The test keeps the recorder on the stack, so the count is a constant and Release destroys
    // nothing.
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    HRESULT GetDeviceCaps(D3DCAPS9 *) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT9 *) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9 *) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX *) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX *) override { return D3D_OK; }
    // Calls that would hand out an object fail, so a caller is not told to use an out pointer that
    // was left unset.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *, IDirect3DVertexDeclaration9 **) override { return E_FAIL; }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *) override { return D3D_OK; }
    HRESULT SetFVF(DWORD) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT SetScissorRect(const RECT *) override { return D3D_OK; }
    HRESULT SetTexture(DWORD, IDirect3DTexture9 *) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT CreateVertexShader(const DWORD *, IDirect3DVertexShader9 **) override { return E_FAIL; }
    HRESULT CreatePixelShader(const DWORD *, IDirect3DPixelShader9 **) override { return E_FAIL; }
    HRESULT SetVertexShader(IDirect3DVertexShader9 *) override { return D3D_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9 *) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantF(UINT start, const float *data, UINT count) override
    {
        // A register is four floats, 16 bytes. A matrix set with start 0 and count 4 copies 64
        // bytes and fills rows 0 to 3.
        std::memcpy(vertex[start], data, 16 * count);
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float *data, UINT count) override
    {
        std::memcpy(pixel[start], data, 16 * count);
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9 **, void *) override
    {
        return E_FAIL;
    }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9 **) override { return E_FAIL; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9 *) override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT *, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void *, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void *, uint32_t, const void *,
                                   UINT) override
    {
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Present(const RECT *, const RECT *, void *, void *) override { return D3D_OK; }
};

} // namespace

TEST(D3DX, MatrixProductAndOrthographicProjection)
{
    D3DXMATRIX a = {}, b = {}, r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // a holds 0 to 15 row by row. b is twice the identity, plus the 1 set below in row 3,
            // column 0, which adds column 3 of a to column 0 of the product.
            a.m[i][j] = float(i * 4 + j);
            b.m[i][j] = i == j ? 2.0f : 0.0f;
        }
    b.m[3][0] = 1;
    D3DXMatrixMultiply(&r, &a, &b);
    // 4 * 2 + 7 * 1 = 15 holds only for a times b; the reverse order would give 8 here.
    EXPECT_EQ(r.m[1][0], 4 * 2 + 7 * 1);
    EXPECT_EQ(r.m[2][3], 11 * 2);

    // x from 10 .. 74 to -1 .. 1, y from 80 (bottom) .. 16 (top) to -1 .. 1.
    D3DXMATRIX p;
    D3DXMatrixOrthoOffCenterRH(&p, 10, 74, 80, 16, -1, 1);
    // Row vector times matrix for the point (x, y, 0, 1): row 2 drops out because z is 0, and row
    // 3 is the translation. c picks the output, 0 for x and 1 for y.
    auto apply = [&](float x, float y, int c) { return x * p.m[0][c] + y * p.m[1][c] + p.m[3][c]; };
    // The x scale is 2 / 64 and the shift -84 / 64, so 10 gives 0.3125 - 1.3125 = -1. For y the
    // bottom, 80, exceeds the top, 16, which makes the scale negative and turns the axis over.
    EXPECT_FLOAT_EQ(apply(10, 16, 0), -1);
    EXPECT_FLOAT_EQ(apply(74, 16, 0), 1);
    EXPECT_FLOAT_EQ(apply(10, 16, 1), 1);
    EXPECT_FLOAT_EQ(apply(10, 80, 1), -1);
}

TEST(D3DX, EveryProgramOfTheRendererTranslates)
{
    for (uint32_t kind = 0; kind < kVertexProgramKinds; ++kind) {
        Compiled c;
        compile(vertex_shader_text(VertexProgramKind(kind)), "vs_2_0", &c);
        EXPECT_EQ(c.result, D3D_OK) << c.errors;
    }
    for (uint32_t combiner = 8; combiner <= 11; ++combiner) {
        Compiled c;
        compile(blur_pixel_shader(combiner), "ps_2_0", &c);
        EXPECT_EQ(c.result, D3D_OK) << c.errors;
    }
    for (uint8_t combiner = 0; combiner < 8; ++combiner)
        for (uint8_t kind = 0; kind < 8; ++kind)
            for (uint8_t mode = 0; mode < 2; ++mode) {
                // The three sources share one kind and one mode, which keeps this to 8 * 8 * 2 =
                // 128 texts instead of every mixture.
                ShaderKey key = {combiner, {kind, kind, kind}, 0, {mode, mode, mode}};
                char *text = generate_pixel_shader(key, nullptr);
                // Must stop here on null, since compile() builds a std::string from the pointer.
                ASSERT_NE(text, nullptr);
                Compiled c;
                compile(text, "ps_3_0", &c);
                EXPECT_EQ(c.result, D3D_OK) << c.errors << text;
                // Freed only now because a failure message above prints the text.
                std::free(text);
            }
}

TEST(D3DX, ConstantsGoToTheirRegisters)
{
    Compiled vs;
    compile(vertex_shader_text(kVertexProgramNormal), "vs_3_0", &vs);
    ASSERT_EQ(vs.result, D3D_OK) << vs.errors;
    ConstantRecorder device;
    // worldViewProj takes registers 0-3 (columns), positionOffset 4, texscale0-2 5-7.
    EXPECT_EQ(vs.constants->GetRegister("worldViewProj"), 0);
    EXPECT_EQ(vs.constants->GetRegister("positionOffset"), 4);
    EXPECT_EQ(vs.constants->GetRegister("texscale2"), 7);
    // A name the program does not declare gives -1, which cannot be confused with register 0.
    EXPECT_EQ(vs.constants->GetRegister("weight"), -1);
    D3DXMATRIX m = {};
    m.m[3][0] = 5;  // translation x: row 3, column 0
    EXPECT_EQ(vs.constants->SetMatrix(&device, "worldViewProj", &m), D3D_OK);
    // The matrix is stored by columns: register 0 holds column 0, and row 3 is its fourth
    // component.
    EXPECT_EQ(device.vertex[0][3], 5);
    const float scale[2] = {0.25f, 0.5f};
    EXPECT_EQ(vs.constants->SetFloatArray(&device, "texscale1", scale, 2), D3D_OK);
    // texscale1 lies between texscale0 in 5 and texscale2 in 7, so its two floats are the x and y
    // of register 6.
    EXPECT_EQ(device.vertex[6][0], 0.25f);
    EXPECT_EQ(device.vertex[6][1], 0.5f);
    EXPECT_EQ(vs.constants->SetFloat(&device, "nothing", 1), D3DERR_INVALIDCALL);

    Compiled ps;
    char *text = generate_pixel_shader({kCombinerCrossFade, {0, 0, 0}, 0, {0, 0, 0}}, nullptr);
    compile(text, "ps_2_0", &ps);
    std::free(text);
    ASSERT_EQ(ps.result, D3D_OK) << ps.errors;
    EXPECT_EQ(ps.constants->SetFloat(&device, "function_arg", 0.75f), D3D_OK);
    // Vertex and pixel registers are separate sets, so this register 0 is not the one the matrix
    // went to.
    EXPECT_EQ(device.pixel[0][0], 0.75f);
}

// Each row breaks one rule of the accepted language. The expected text is searched for anywhere in
// the message, so wording around it may change freely.
TEST(D3DX, TextOutsideTheSubsetIsRefusedWithAnError)
{
    const struct {
        const char *text;
        const char *profile;
        const char *error;
    } cases[] = {
        {"float4 main () :COLOR0 { return float4 (1, 1, 1, 1); }", "ps_2_0", "input structure"},
        {"struct I { float4 c : COLOR0; };\nfloat4 main (in I arg) :COLOR0 { return frac (arg.c); }", "ps_2_0",
         "undeclared identifier 'frac'"},
        {"struct I { float4 c : COLOR0; };\nfloat4 main (in I arg) :COLOR0 { return arg.c.q; }", "ps_2_0",
         "unknown member or swizzle 'q'"},
        {"struct I { float4 c : COLOR0; };\nfloat4 main (in I arg) :COLOR0 { return arg.c; }", "ps_4_0",
         "unsupported profile"},
        {"#define X 1\n", "ps_2_0", "unexpected character '#'"},
        {"struct I { float4 c : COLOR0; };\nfloat4 other (in I arg) :COLOR0 { return arg.c; }", "ps_2_0",
         "entry point 'main' not found"},
        {"uniform int n;", "ps_2_0", "unsupported uniform type 'int'"},
    };
    for (const auto &c : cases) {
        Compiled compiled;
        compile(c.text, c.profile, &compiled);
        EXPECT_TRUE(FAILED(compiled.result)) << c.text;
        // A refusal must leave both out pointers null, so the caller has nothing to release.
        EXPECT_EQ(compiled.shader, nullptr);
        EXPECT_EQ(compiled.constants, nullptr);
        EXPECT_NE(compiled.errors.find(c.error), std::string::npos) << compiled.errors;
    }
}
