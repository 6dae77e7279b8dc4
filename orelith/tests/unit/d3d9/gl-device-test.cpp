// The OpenGL device through EGL: programs of the renderer compile and link, and draws land on the
// pixels Direct3D 9 would give (pixel centres, row order, vertex colours, texture formats).

#include "d3d9/d3dx9.h"
#include "d3d9/gl-device.h"
#include "ogl/d3d9/shader-text.h"
#include "ogl/primitive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace TN::OGL;

namespace {

constexpr uint32_t kWidth = 32, kHeight = 24;

struct GLVertex {
    float position[4];
    float texcoord[3][2];
    uint8_t color[4];   // red, green, blue, alpha
    uint32_t pad;
};
static_assert(sizeof(GLVertex) == 48, "stride 48");

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1}, {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 40, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},  D3DDECL_END()};

class GLDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        _device = TN::D3D9::create_gl_device(kWidth, kHeight, &error);
        if (_device == nullptr)
            GTEST_FAIL() << "EGL cannot start here (" << error
                         << "): the GL device is not tested (packages libegl-mesa0 and libgl1-mesa-dri)";
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        ASSERT_EQ(_device->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
        _device->SetVertexDeclaration(declaration);
        declaration->Release();
        // Pixels in, clip space out, as the renderer's destination matrix does.
        D3DXMATRIX projection;
        D3DXMatrixOrthoOffCenterRH(&projection, 0, kWidth, kHeight, 0, -1, 1);
        _device->SetTransform(D3DTS_PROJECTION, &projection);
        _projection = projection;
    }
    void TearDown() override
    {
        if (_device)
            _device->Release();
    }

    // A quad from (x0, y0) to (x1, y1) in Direct3D pixel coordinates, texcoords 0 .. 1.
    void draw_quad(float x0, float y0, float x1, float y1, const uint8_t color[4])
    {
        GLVertex v[6] = {};
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 6; ++i) {
            v[i].position[0] = corners[i][0];
            v[i].position[1] = corners[i][1];
            v[i].position[3] = 1;
            v[i].texcoord[0][0] = corners[i][0] == x0 ? 0.0f : 1.0f;
            v[i].texcoord[0][1] = corners[i][1] == y0 ? 0.0f : 1.0f;
            std::memcpy(v[i].color, color, 4);
        }
        ASSERT_EQ(_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(GLVertex)), D3D_OK);
    }

    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> p(kWidth * kHeight);
        EXPECT_TRUE(TN::D3D9::read_gl_device_pixels(_device, p.data(), kWidth * 4));
        return p;
    }

    // Compiles a program pair and installs it with its constants for pixel coordinates.
    bool use_program(const char *vertex_text, const char *pixel_text, std::string *errors)
    {
        ID3DXBuffer *code[2] = {}, *error = nullptr;
        ID3DXConstantTable *tables[2] = {};
        const char *texts[2] = {vertex_text, pixel_text};
        const char *profiles[2] = {"vs_3_0", "ps_3_0"};
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i) {
            ok = SUCCEEDED(D3DXCompileShader(texts[i], UINT(std::strlen(texts[i])), nullptr, nullptr, "main",
                                             profiles[i], 0, &code[i], &error, &tables[i]));
            if (error) {
                *errors += static_cast<const char *>(error->GetBufferPointer());
                error->Release();
                error = nullptr;
            }
        }
        IDirect3DVertexShader9 *vs = nullptr;
        IDirect3DPixelShader9 *ps = nullptr;
        if (ok) {
            ok = _device->CreateVertexShader(static_cast<const DWORD *>(code[0]->GetBufferPointer()), &vs) == D3D_OK &&
                 _device->CreatePixelShader(static_cast<const DWORD *>(code[1]->GetBufferPointer()), &ps) == D3D_OK;
            if (!ok)
                *errors += "device refused a program";
        }
        if (ok) {
            _device->SetVertexShader(vs);
            _device->SetPixelShader(ps);
            tables[0]->SetMatrix(_device, "worldViewProj", &_projection);
            const float offset[4] = {0, 0, 0, 0}, scale[2] = {1, 1};
            tables[0]->SetVector(_device, "positionOffset", offset);
            for (const char *name : {"texscale0", "texscale1", "texscale2"})
                tables[0]->SetFloatArray(_device, name, scale, 2);
        }
        for (IUnknownLike *object : {static_cast<IUnknownLike *>(vs), static_cast<IUnknownLike *>(ps),
                                     static_cast<IUnknownLike *>(code[0]), static_cast<IUnknownLike *>(code[1]),
                                     static_cast<IUnknownLike *>(tables[0]), static_cast<IUnknownLike *>(tables[1])})
            if (object)
                object->Release();
        return ok;
    }

    IDirect3DDevice9 *_device = nullptr;
    D3DXMATRIX _projection;
};

const uint8_t kRed[4] = {255, 0, 0, 255};

} // namespace

TEST_F(GLDevice, FixedPipelineFillsDirect3DPixelCentresTopDown)
{
    // Direct3D 9 samples at integer coordinates: -0.5 .. 9.5 covers pixels 0 .. 9 exactly.
    draw_quad(-0.5f, -0.5f, 9.5f, 3.5f, kRed);
    const std::vector<uint32_t> p = pixels();
    // The colour is a D3DCOLOR: bytes 255, 0, 0, 255 are the word 0xff0000ff (blue), as Direct3D
    // reads them; the renderer's vertex programs exchange red and blue back.
    EXPECT_EQ(p[0], 0xff0000ffu);
    EXPECT_EQ(p[3 * kWidth + 9], 0xff0000ffu);
    EXPECT_EQ(p[3 * kWidth + 10], 0u);
    EXPECT_EQ(p[4 * kWidth + 0], 0u);
}

TEST_F(GLDevice, ClearHonoursTheScissor)
{
    const RECT scissor = {2, 1, 5, 3};
    _device->SetScissorRect(&scissor);
    _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    _device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030u, 0, 0);
    const std::vector<uint32_t> p = pixels();
    EXPECT_EQ(p[1 * kWidth + 2], 0x80102030u);
    EXPECT_EQ(p[2 * kWidth + 4], 0x80102030u);
    EXPECT_EQ(p[1 * kWidth + 5], 0u);
    EXPECT_EQ(p[0 * kWidth + 2], 0u);
}

// Direct3D clears only the rectangles given, each within the viewport and the scissor.
TEST_F(GLDevice, ClearWithRectanglesClearsExactlyTheirPixelsInsideTheScissor)
{
    const RECT scissor = {2, 0, 8, int(kHeight)};
    _device->SetScissorRect(&scissor);
    _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    const D3DRECT rects[] = {{1, 1, 4, 3}, {6, 2, 9, 5}, {20, 20, 40, 40}};
    ASSERT_EQ(_device->Clear(3, rects, D3DCLEAR_TARGET, 0xff204060u, 0, 0), D3D_OK);
    const std::vector<uint32_t> p = pixels();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool inside = false;
            for (const D3DRECT &r : rects)
                inside |= long(x) >= std::max(r.x1, scissor.left) && long(x) < std::min(r.x2, scissor.right) &&
                          long(y) >= r.y1 && long(y) < r.y2;
            ASSERT_EQ(p[y * kWidth + x], inside ? 0xff204060u : 0u) << x << ", " << y;
        }
    EXPECT_EQ(_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 0, 0), D3DERR_INVALIDCALL);
}

TEST_F(GLDevice, EveryProgramOfTheRendererCompilesAndLinks)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    for (uint8_t combiner = 0; combiner < 8; ++combiner)
        for (uint8_t kind = 0; kind < 8; ++kind)
            for (uint8_t mode = 0; mode < 2; ++mode) {
                const ShaderKey key = {combiner, {kind, kind, kind}, 0, {mode, mode, mode}};
                char *text = generate_pixel_shader(key, nullptr);
                std::string errors;
                EXPECT_TRUE(use_program(vertex_shader_text(kVertexProgramNormal), text, &errors))
                    << int(combiner) << "/" << int(kind) << "/" << int(mode) << ": " << errors;
                std::free(text);
                draw_quad(0, 0, 4, 4, white);   // links the pair
                if (::testing::Test::HasFailure())
                    return;
            }
    for (uint32_t combiner = 8; combiner <= 11; ++combiner) {
        std::string errors;
        EXPECT_TRUE(use_program(vertex_shader_text(vertex_program_kind(combiner)), blur_pixel_shader(combiner),
                                &errors))
            << combiner << ": " << errors;
        draw_quad(0, 0, 4, 4, white);
    }
}

TEST_F(GLDevice, EachFormatSamplesAsItsBytesSay)
{
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> bytes;     // a 2 x 2 level, rows packed
        uint32_t expected[4];           // B, G, R, A pixels read back
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255},
         {0xff030201u, 0xff060504u, 0xff090807u, 0xff0c0b0au}},
        {D3DFMT_X8R8G8B8, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         {0xff030201u, 0xff060504u, 0xff090807u, 0xff0c0b0au}},
        {D3DFMT_X1R5G5B5, {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0xff, 0x7f},
         {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu}},
        {D3DFMT_L8, {0, 64, 128, 255}, {0xff000000u, 0xff404040u, 0xff808080u, 0xffffffffu}},
        {D3DFMT_A8, {0, 64, 128, 255}, {0x00000000u, 0x40000000u, 0x80000000u, 0xff000000u}},
        // Cb Y0 Cr Y1: white and black of video range, neutral chroma.
        {D3DFMT_UYVY, {128, 235, 128, 16, 128, 16, 128, 235}, {0xffffffffu, 0xff000000u, 0xff000000u, 0xffffffffu}},
        {D3DFMT_YUY2, {235, 128, 16, 128, 16, 128, 235, 128}, {0xffffffffu, 0xff000000u, 0xff000000u, 0xffffffffu}},
    };
    char *text = generate_pixel_shader({kCombinerTexture, {kSourceTexel, 0, 0}, 0, {0, 0, 0}}, nullptr);
    std::string errors;
    ASSERT_TRUE(use_program(vertex_shader_text(kVertexProgramNormal), text, &errors)) << errors;
    std::free(text);
    for (const Case &c : cases) {
        IDirect3DTexture9 *texture = nullptr;
        ASSERT_EQ(_device->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const size_t row = c.bytes.size() / 2;
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch, c.bytes.data() + y * row, row);
        texture->UnlockRect(0);
        _device->SetTexture(0, texture);
        _device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        texture->Release();
        _device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        const uint8_t white[4] = {255, 255, 255, 255};
        draw_quad(-0.5f, -0.5f, 1.5f, 1.5f, white);
        const std::vector<uint32_t> p = pixels();
        const uint32_t got[4] = {p[0], p[1], p[kWidth], p[kWidth + 1]};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "format " << c.format << " pixel " << i << std::hex << " got " << got[i];
    }
}

TEST_F(GLDevice, EachProgramKeepsItsOwnConstants)
{
    const char kTint[] = "struct PS_INPUT {\n  float4 color : COLOR0;\n};\nuniform float4 tint;\n"
                         "float4 main (in PS_INPUT arg) :COLOR0 { return tint; }\n";
    const char *vertex = vertex_shader_text(kVertexProgramNormal);
    ID3DXBuffer *code = nullptr;
    ID3DXConstantTable *vertex_table = nullptr, *tables[2] = {};
    IDirect3DVertexShader9 *vs = nullptr;
    IDirect3DPixelShader9 *ps[2] = {};
    ASSERT_EQ(D3DXCompileShader(vertex, UINT(std::strlen(vertex)), nullptr, nullptr, "main", "vs_3_0", 0, &code,
                                nullptr, &vertex_table),
              D3D_OK);
    ASSERT_EQ(_device->CreateVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &vs), D3D_OK);
    code->Release();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(D3DXCompileShader(kTint, UINT(sizeof kTint - 1), nullptr, nullptr, "main", "ps_3_0", 0, &code,
                                    nullptr, &tables[i]),
                  D3D_OK);
        ASSERT_EQ(_device->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &ps[i]), D3D_OK);
        code->Release();
    }
    _device->SetVertexShader(vs);
    vertex_table->SetMatrix(_device, "worldViewProj", &_projection);
    const float zero[4] = {}, one[2] = {1, 1};
    vertex_table->SetVector(_device, "positionOffset", zero);
    vertex_table->SetFloatArray(_device, "texscale0", one, 2);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    tables[0]->SetVector(_device, "tint", red);
    tables[1]->SetVector(_device, "tint", green);   // the same register, in the other program
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int pixel = 0; pixel < 3; ++pixel) {
        _device->SetPixelShader(ps[pixel % 2]);
        draw_quad(pixel - 0.5f, -0.5f, pixel + 0.5f, 0.5f, white);
    }
    const std::vector<uint32_t> p = pixels();
    EXPECT_EQ(p[0], 0xffff0000u);
    EXPECT_EQ(p[1], 0xff00ff00u);
    EXPECT_EQ(p[2], 0xffff0000u);
    _device->SetVertexShader(nullptr);
    _device->SetPixelShader(nullptr);
    for (IUnknownLike *object : {static_cast<IUnknownLike *>(vs), static_cast<IUnknownLike *>(ps[0]),
                                 static_cast<IUnknownLike *>(ps[1]), static_cast<IUnknownLike *>(vertex_table),
                                 static_cast<IUnknownLike *>(tables[0]), static_cast<IUnknownLike *>(tables[1])})
        object->Release();
}
