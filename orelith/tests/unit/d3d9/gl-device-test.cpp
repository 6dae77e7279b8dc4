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
#include <functional>
#include <string>
#include <vector>

using namespace TN::OGL;

namespace {

// Size of each back buffer here. A read-back has the top row first, so pixel (x, y) is p[y *
// kWidth + x].
constexpr uint32_t kWidth = 32, kHeight = 24;

// The layout must agree with kElements: position at 0, three texcoord pairs at 16, 24 and 32,
// colour at 40. pad fills bytes 44 to 47.
struct GLVertex {
    float position[4];
    float texcoord[3][2];
    uint8_t color[4];   // red, green, blue, alpha
    uint32_t pad;
};
// sizeof is passed as the stride of a draw, so a size change would shift each vertex after the
// first.
static_assert(sizeof(GLVertex) == 48, "stride 48");

// Position is declared with four floats, so w is read from the vertex and has to be filled in. The
// colour type takes its bytes in the order blue, green, red, alpha.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1}, {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 40, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},  D3DDECL_END()};

// GoogleTest builds a new fixture for each test, so render states, bound textures and programs
// left by one test do not reach the next. Tests use the device made in SetUp and release whatever
// else they create.
class GLDevice : public ::testing::Test {
protected:
    void SetUp() override { _device = new_device(); }

    // A device with the vertex declaration and a projection for pixel coordinates, or null.
    IDirect3DDevice9 *new_device()
    {
        std::string error;
        IDirect3DDevice9 *device = TN::D3D9::create_gl_device(kWidth, kHeight, &error);
        if (device == nullptr) {
            ADD_FAILURE() << "EGL cannot start here (" << error
                          << "): the GL device is not tested (packages libegl-mesa0 and libgl1-mesa-dri)";
            return nullptr;
        }
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(kElements, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        // Gives up the local reference only. Later draws still read vertices by this declaration,
        // which the device has to keep for itself.
        declaration->Release();
        // Pixels in, clip space out, as the renderer's destination matrix does.
        D3DXMatrixOrthoOffCenterRH(&_projection, 0, kWidth, kHeight, 0, -1, 1);
        // This serves draws without a program; use_program passes the same matrix as
        // worldViewProj. It maps x from 0 .. 32 to -1 .. 1 and y from 0 .. 24 to 1 .. -1, so row 0
        // is at the top.
        device->SetTransform(D3DTS_PROJECTION, &_projection);
        return device;
    }
    void TearDown() override
    {
        if (_device)
            _device->Release();
    }

    // A quad from (x0, y0) to (x1, y1) in Direct3D pixel coordinates, texcoords 0 .. 1.
    void draw_quad(float x0, float y0, float x1, float y1, const uint8_t color[4])
    {
        draw_quad(_device, x0, y0, x1, y1, color);
    }
    // Takes the device as an argument so that a test with two devices can draw on either. A failed
    // ASSERT leaves only this function; the calling test goes on.
    static void draw_quad(IDirect3DDevice9 *device, float x0, float y0, float x1, float y1, const uint8_t color[4])
    {
        GLVertex v[6] = {};
        // Two triangles that share the diagonal from (x1, y0) to (x0, y1). Both run clockwise on
        // the screen, the direction Direct3D keeps under its default culling.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 6; ++i) {
            v[i].position[0] = corners[i][0];
            v[i].position[1] = corners[i][1];
            // z stays 0 from the initialiser, but w must be 1 or the projection's translation
            // would be lost.
            v[i].position[3] = 1;
            // The exact comparison works because each corner is a copy of x0 or x1. Texcoord sets
            // 1 and 2 stay at zero.
            v[i].texcoord[0][0] = corners[i][0] == x0 ? 0.0f : 1.0f;
            v[i].texcoord[0][1] = corners[i][1] == y0 ? 0.0f : 1.0f;
            std::memcpy(v[i].color, color, 4);
        }
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(GLVertex)), D3D_OK);
    }

    // A 1 x 1 managed texture of one B, G, R, A texel.
    IDirect3DTexture9 *texel_texture(uint32_t bgra)
    {
        // The caller owns the returned texture and gets null if creation fails.
        IDirect3DTexture9 *texture = nullptr;
        EXPECT_EQ(_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (texture)
            set_texel(texture, bgra);
        return texture;
    }
    static void set_texel(IDirect3DTexture9 *texture, uint32_t bgra)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The word's low byte is written first and is blue, so 0xffff0000 is an opaque red texel.
        std::memcpy(locked.pBits, &bgra, 4);
        texture->UnlockRect(0);
    }

    // A running total, so callers compare two readings. Gathered draws reach GL late; the second
    // reading therefore follows a read-back, which sends them.
    uint64_t gl_draws()
    {
        TN::D3D9::GLDeviceCalls calls = {};
        EXPECT_TRUE(TN::D3D9::gl_device_calls(_device, &calls));
        return calls.draws;
    }

    std::vector<uint32_t> pixels() { return pixels_of(_device); }
    // Returns words of the form 0xAARRGGBB without padding between rows. Reading back also sends
    // gathered draws, so calling it may change the number of GL draws.
    static std::vector<uint32_t> pixels_of(IDirect3DDevice9 *device)
    {
        std::vector<uint32_t> p(kWidth * kHeight);
        EXPECT_TRUE(TN::D3D9::read_gl_device_pixels(device, p.data(), kWidth * 4));
        return p;
    }

    // Compiles a program pair and installs it with its constants for pixel coordinates; the vertex
    // program's constant table goes to *vertex_table when asked for (the caller releases it).
    bool use_program(const char *vertex_text, const char *pixel_text, std::string *errors,
                     ID3DXConstantTable **vertex_table = nullptr)
    {
        ID3DXBuffer *code[2] = {}, *error = nullptr;
        ID3DXConstantTable *tables[2] = {};
        const char *texts[2] = {vertex_text, pixel_text};
        const char *profiles[2] = {"vs_3_0", "ps_3_0"};
        bool ok = true;
        // Stops at the first text that fails; the slots after it stay null and the clean-up below
        // skips them.
        for (int i = 0; i < 2 && ok; ++i) {
            ok = SUCCEEDED(D3DXCompileShader(texts[i], UINT(std::strlen(texts[i])), nullptr, nullptr, "main",
                                             profiles[i], 0, &code[i], &error, &tables[i]));
            if (error) {
                *errors += static_cast<const char *>(error->GetBufferPointer());
                error->Release();
                // Reset so that a second pass without a message does not release the old buffer
                // again.
                error = nullptr;
            }
        }
        IDirect3DVertexShader9 *vs = nullptr;
        IDirect3DPixelShader9 *ps = nullptr;
        if (ok) {
            // The && matters: if the vertex program is refused the pixel program is not created,
            // and ps stays null.
            ok = _device->CreateVertexShader(static_cast<const DWORD *>(code[0]->GetBufferPointer()), &vs) == D3D_OK &&
                 _device->CreatePixelShader(static_cast<const DWORD *>(code[1]->GetBufferPointer()), &ps) == D3D_OK;
            if (!ok)
                *errors += "device refused a program";
        }
        if (ok) {
            _device->SetVertexShader(vs);
            _device->SetPixelShader(ps);
            tables[0]->SetMatrix(_device, "worldViewProj", &_projection);
            // Zero offset and unit scale let pixel positions and texcoords through unchanged.
            const float offset[4] = {0, 0, 0, 0}, scale[2] = {1, 1};
            tables[0]->SetVector(_device, "positionOffset", offset);
            // The results are not checked, because a program need not declare all three names. The
            // vertex program of blur 8 has only texscale0, and a table refuses a name it does not
            // know.
            for (const char *name : {"texscale0", "texscale1", "texscale2"})
                tables[0]->SetFloatArray(_device, name, scale, 2);
            if (vertex_table) {
                *vertex_table = tables[0];
                // Ownership moves to the caller; without the null, the loop below would release
                // the table it was just given.
                tables[0] = nullptr;
            }
        }
        // Success and failure share this clean-up. The casts give the different interfaces one
        // element type. The installed shaders lose their local references here, so the following
        // draws rely on those the device holds.
        for (IUnknownLike *object : {static_cast<IUnknownLike *>(vs), static_cast<IUnknownLike *>(ps),
                                     static_cast<IUnknownLike *>(code[0]), static_cast<IUnknownLike *>(code[1]),
                                     static_cast<IUnknownLike *>(tables[0]), static_cast<IUnknownLike *>(tables[1])})
            if (object)
                object->Release();
        return ok;
    }

    // Null when no device could be made, which TearDown allows for.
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
    // Last pixel covered: x = 9 lies within 9.5 and y = 3 within 3.5. Its right neighbour at 10
    // and the row below at 4 are outside and keep the initial 0.
    EXPECT_EQ(p[3 * kWidth + 9], 0xff0000ffu);
    EXPECT_EQ(p[3 * kWidth + 10], 0u);
    EXPECT_EQ(p[4 * kWidth + 0], 0u);
}

TEST_F(GLDevice, ClearHonoursTheScissor)
{
    // Right and bottom are exclusive, so this covers x 2 to 4 and y 1 to 2. The checks take the
    // first and last pixel inside, one just right of it and one just above.
    const RECT scissor = {2, 1, 5, 3};
    _device->SetScissorRect(&scissor);
    _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    _device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030u, 0, 0);
    const std::vector<uint32_t> p = pixels();
    // The clear colour comes back unchanged, including its alpha of 0x80; the colour channels are
    // not scaled by it.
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
    // With x limited to 2 .. 7 by the scissor, the first rectangle keeps columns 2 and 3 and the
    // second keeps 6 and 7. The third lies wholly to the right of the scissor and also runs past
    // the back buffer, and must clear nothing.
    const D3DRECT rects[] = {{1, 1, 4, 3}, {6, 2, 9, 5}, {20, 20, 40, 40}};
    ASSERT_EQ(_device->Clear(3, rects, D3DCLEAR_TARGET, 0xff204060u, 0, 0), D3D_OK);
    const std::vector<uint32_t> p = pixels();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            bool inside = false;
            // Only x is compared with the scissor, since the scissor spans the full height.
            for (const D3DRECT &r : rects)
                inside |= long(x) >= std::max(r.x1, scissor.left) && long(x) < std::min(r.x2, scissor.right) &&
                          long(y) >= r.y1 && long(y) < r.y2;
            ASSERT_EQ(p[y * kWidth + x], inside ? 0xff204060u : 0u) << x << ", " << y;
        }
    // A count without an array of rectangles is refused rather than taken as a clear of the whole
    // target.
    EXPECT_EQ(_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 0, 0), D3DERR_INVALIDCALL);
}

TEST_F(GLDevice, EveryProgramOfTheRendererCompilesAndLinks)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    for (uint8_t combiner = 0; combiner < 8; ++combiner)
        for (uint8_t kind = 0; kind < 8; ++kind)
            for (uint8_t mode = 0; mode < 2; ++mode) {
                // One kind and one mode for all three sources, giving 128 pixel programs with the
                // normal vertex program.
                const ShaderKey key = {combiner, {kind, kind, kind}, 0, {mode, mode, mode}};
                char *text = generate_pixel_shader(key, nullptr);
                std::string errors;
                EXPECT_TRUE(use_program(vertex_shader_text(kVertexProgramNormal), text, &errors))
                    << int(combiner) << "/" << int(kind) << "/" << int(mode) << ": " << errors;
                // Freed before the failure check below, so the early return does not lose it.
                std::free(text);
                draw_quad(0, 0, 4, 4, white);   // links the pair
                // Ends the test at the first failure; a common cause would otherwise be reported
                // again for the remaining programs.
                if (::testing::Test::HasFailure())
                    return;
            }
    for (uint32_t combiner = 8; combiner <= 11; ++combiner) {
        std::string errors;
        // Blur programs need the vertex program that goes with their combiner, as the normal one
        // does not declare the blur offsets.
        EXPECT_TRUE(use_program(vertex_shader_text(vertex_program_kind(combiner)), blur_pixel_shader(combiner),
                                &errors))
            << combiner << ": " << errors;
        draw_quad(0, 0, 4, 4, white);
    }
}

TEST_F(GLDevice, EachFormatSamplesAsItsBytesSay)
{
    // The table pairs the bytes of a texture with the pixels seen after sampling. X formats must
    // read as opaque although their spare bits are 0, and D3DFMT_A8 gives black with the byte as
    // alpha. In X1R5G5B5 the bytes 00 7c form 0x7c00, all five red bits, hence 0xffff0000.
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
    // One program serves all the formats: it samples a single texture, so only the texture changes
    // between rows.
    char *text = generate_pixel_shader({kCombinerTexture, {kSourceTexel, 0, 0}, 0, {0, 0, 0}}, nullptr);
    std::string errors;
    ASSERT_TRUE(use_program(vertex_shader_text(kVertexProgramNormal), text, &errors)) << errors;
    std::free(text);
    for (const Case &c : cases) {
        IDirect3DTexture9 *texture = nullptr;
        ASSERT_EQ(_device->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Half the bytes make a row: 8 for the four-byte formats, 4 for the 16-bit and the packed
        // video ones, 2 for the one-byte ones. Rows are copied one at a time because the locked
        // pitch may be larger.
        const size_t row = c.bytes.size() / 2;
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch, c.bytes.data() + y * row, row);
        texture->UnlockRect(0);
        _device->SetTexture(0, texture);
        _device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        // The local reference can go already; the device keeps the bound texture for the draw
        // below.
        texture->Release();
        _device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        const uint8_t white[4] = {255, 255, 255, 255};
        // The quad is exactly two pixels wide and high, so pixels 0 and 1 sample at 0.25 and 0.75.
        // Those are the texel centres, where neighbours add nothing even with linear filtering.
        draw_quad(-0.5f, -0.5f, 1.5f, 1.5f, white);
        const std::vector<uint32_t> p = pixels();
        const uint32_t got[4] = {p[0], p[1], p[kWidth], p[kWidth + 1]};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "format " << c.format << " pixel " << i << std::hex << " got " << got[i];
    }
}

TEST_F(GLDevice, EachProgramKeepsItsOwnConstants)
{
    // The program ignores its input colour and returns tint, so a pixel shows directly which
    // constant was in force.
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
    // The same text is compiled twice to get two separate programs whose tint has the same
    // register number.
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
    // Both values are set before either pixel program is bound. If they shared one register, green
    // would overwrite red and all three pixels would be green.
    tables[0]->SetVector(_device, "tint", red);
    tables[1]->SetVector(_device, "tint", green);   // the same register, in the other program
    const uint8_t white[4] = {255, 255, 255, 255};
    // Pixels use programs 0, 1 and 0. The return to the first one shows that its red outlived a
    // draw with the other. Each quad covers one pixel centre.
    for (int pixel = 0; pixel < 3; ++pixel) {
        _device->SetPixelShader(ps[pixel % 2]);
        draw_quad(pixel - 0.5f, -0.5f, pixel + 0.5f, 0.5f, white);
    }
    const std::vector<uint32_t> p = pixels();
    EXPECT_EQ(p[0], 0xffff0000u);
    EXPECT_EQ(p[1], 0xff00ff00u);
    EXPECT_EQ(p[2], 0xffff0000u);
    // Unbound first, so that the device no longer uses the programs when the references go.
    _device->SetVertexShader(nullptr);
    _device->SetPixelShader(nullptr);
    for (IUnknownLike *object : {static_cast<IUnknownLike *>(vs), static_cast<IUnknownLike *>(ps[0]),
                                 static_cast<IUnknownLike *>(ps[1]), static_cast<IUnknownLike *>(vertex_table),
                                 static_cast<IUnknownLike *>(tables[0]), static_cast<IUnknownLike *>(tables[1])})
        object->Release();
}

// The device sends draws made in one state to GL as one draw. Whatever happens between two draws
// (a state change, new texels, a clear, new constants, another target, a deleted texture, a
// read-back) must still land after the first draw and before the second: each row draws a red
// quad over pixels 0-3 of the top row, does its step, draws a green quad over pixels 2-5 and
// reads the row back.
TEST_F(GLDevice, GatheredDrawsLandInTheOrderTheyWereMade)
{
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    // Read-back values. The vertex program exchanges red and blue, so vertex bytes 255, 0, 0 come
    // back as red here, unlike in the fixed pipeline tests.
    constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kYellow = 0xffffff00u;
    constexpr uint32_t kWhiteTexel = 0xffffffffu, kBlackTexel = 0xff000000u, kBlack = 0xff000000u;
    ID3DXConstantTable *vertex_table = nullptr;
    // Multiplies the texel by the vertex colour: a white texel leaves the quad's colour and a
    // black one turns it black, which makes a change of texels visible.
    char *text = generate_pixel_shader({kCombinerModulate, {kSourceTexel, 0, 0}, 0, {0, 0, 0}}, nullptr);
    std::string errors;
    ASSERT_TRUE(use_program(vertex_shader_text(kVertexProgramNormal), text, &errors, &vertex_table)) << errors;
    std::free(text);
    IDirect3DSurface9 *back_buffer = nullptr;
    // Adds a reference, released at the end. The row that switches targets needs it to return to
    // the back buffer.
    ASSERT_EQ(_device->GetRenderTarget(0, &back_buffer), D3D_OK);
    // Bound to every sampler while a row runs (so that no binding moves when its texels change),
    // and a second texture made before the row's first draw.
    IDirect3DTexture9 *texture = nullptr, *spare = nullptr;
    constexpr DWORD kSamplers = 8;
    auto bind_everywhere = [&](IDirect3DTexture9 *t) {
        for (DWORD s = 0; s < kSamplers; ++s)
            _device->SetTexture(s, t);
    };

    // between runs after the red quad and before the green one. draws includes whatever the step
    // itself draws, so 1 means the two quads were joined and 2 that the step split them.
    struct Case {
        const char *step;
        std::function<void()> between;
        uint64_t draws;             // GL draws for the row's two quads
        uint32_t expected[7];       // pixels 0-6 of the top row
    };
    const float no_offset[4] = {0, 0, 0, 0}, one_right[4] = {1, 0, 0, 0};
    // The steps capture by reference. texture and spare are still null while the table is built,
    // and each step sees the pair its row has made by then.
    const Case cases[] = {
        {"nothing: one state", [] {}, 1, {kRed, kRed, kGreen, kGreen, kGreen, kGreen, 0}},
        {"blending on", [&] {
             // Adding the colours gives red + green = yellow on pixels 2 and 3. Had blending
             // reached the first quad late or been missed by the second, the overlap would show
             // it.
             _device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
             _device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             _device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         }, 2, {kRed, kRed, kYellow, kYellow, kGreen, kGreen, 0}},
        {"scissor", [&] {
             // Columns 0 to 2 remain, so green reaches pixel 2 only. Red on pixel 3 shows that the
             // first quad was drawn without the scissor.
             const RECT scissor = {0, 0, 3, long(kHeight)};
             _device->SetScissorRect(&scissor);
             _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
         }, 2, {kRed, kRed, kGreen, kRed, 0, 0, 0}},
        {"new texels", [&] { set_texel(texture, kBlackTexel); }, 2, {kRed, kRed, kBlack, kBlack, kBlack, kBlack, 0}},
        {"clear", [&] {
             // Clears columns 1 and 2. Blue stays on pixel 1, while the later green quad covers
             // pixel 2 again.
             const D3DRECT rect = {1, 0, 3, long(kHeight)};
             _device->Clear(1, &rect, D3DCLEAR_TARGET, kBlue, 0, 0);
         }, 2, {kRed, kBlue, kGreen, kGreen, kGreen, kGreen, 0}},
        {"new constants", [&] { vertex_table->SetVector(_device, "positionOffset", one_right); },
         2, {kRed, kRed, kRed, kGreen, kGreen, kGreen, kGreen}},
        {"another target", [&] {
             IDirect3DTexture9 *target = nullptr;
             IDirect3DSurface9 *surface = nullptr;
             ASSERT_EQ(_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                              &target, nullptr), D3D_OK);
             target->GetSurfaceLevel(0, &surface);
             _device->SetRenderTarget(0, surface);
             // Covers all of the 8 x 8 target and is the third GL draw. If it went to the back
             // buffer instead, pixel 6 would be green rather than 0.
             draw_quad(-0.5f, -0.5f, 7.5f, 7.5f, green);
             _device->SetRenderTarget(0, back_buffer);
             surface->Release();
             target->Release();
         }, 3, {kRed, kRed, kGreen, kGreen, kGreen, kGreen, 0}},
        {"texture deleted", [&] {
             // The spare takes over the samplers before the old texture is released, while the red
             // quad that used it may still be waiting. Moving spare into texture and nulling it
             // lets the end of the row release each one once.
             bind_everywhere(spare);
             texture->Release();
             texture = spare;
             spare = nullptr;
         }, 2, {kRed, kRed, kGreen, kGreen, kGreen, kGreen, 0}},
        {"read-back", [&] { pixels(); }, 2, {kRed, kRed, kGreen, kGreen, kGreen, kGreen, 0}},
    };
    for (const Case &c : cases) {
        // Fresh white textures for each row, since a step may blacken or release the previous
        // ones.
        texture = texel_texture(kWhiteTexel);
        spare = texel_texture(kWhiteTexel);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(spare, nullptr);
        bind_everywhere(texture);
        _device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        // Undoes what earlier rows switched on. It has to come before the clear, which would
        // otherwise be limited to the old scissor.
        _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        vertex_table->SetVector(_device, "positionOffset", no_offset);
        _device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        // Read after the set-up, so only the quads and the step are counted.
        const uint64_t draws = gl_draws();
        draw_quad(-0.5f, -0.5f, 3.5f, 0.5f, red);
        c.between();
        draw_quad(1.5f, -0.5f, 5.5f, 0.5f, green);
        // Must precede the count below, because the read-back is what sends the green quad.
        const std::vector<uint32_t> p = pixels();
        EXPECT_EQ(gl_draws() - draws, c.draws) << c.step;
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(p[x], c.expected[x]) << c.step << ", pixel " << x << std::hex << " got " << p[x];
        // Frees the samplers before the releases, so that no binding to this row's textures is
        // left for the next row.
        bind_everywhere(nullptr);
        texture->Release();
        // Null after the step that moved it into texture.
        if (spare)
            spare->Release();
    }
    back_buffer->Release();
    vertex_table->Release();
    _device->SetVertexShader(nullptr);
    _device->SetPixelShader(nullptr);
}

// Inside a scene a device does not ask EGL which context is current when it made its own current
// last; devices used in turn on one thread must still each draw into their own back buffer, in
// scenes or not, and a scene cannot begin twice or end without beginning.
TEST_F(GLDevice, DevicesUsedInTurnDrawIntoTheirOwnBackBuffers)
{
    // Writes _projection again, with the same values, as both devices have the same size.
    IDirect3DDevice9 *other = new_device();
    ASSERT_NE(other, nullptr);
    IDirect3DDevice9 *devices[2] = {_device, other};
    const uint8_t colors[2][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    // No program is installed, so red and blue trade places: bytes 255, 0, 0 read as blue, while
    // green stays green.
    const uint32_t read[2] = {0xff0000ffu, 0xff00ff00u};    // as the fixed pipeline delivers them
    struct Case {
        bool scene[2];
    };
    // All four combinations, so that a device inside a scene also alternates with one that is
    // outside.
    const Case cases[] = {{{false, false}}, {{true, true}}, {{true, false}}, {{false, true}}};
    for (const Case &c : cases) {
        for (int d = 0; d < 2; ++d) {
            devices[d]->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
            if (c.scene[d])
                ASSERT_EQ(devices[d]->BeginScene(), D3D_OK);
        }
        // Pixel x of the top row by device x % 2, each draw a device switch.
        for (int x = 0; x < 6; ++x)
            draw_quad(devices[x % 2], x - 0.5f, -0.5f, x + 0.5f, 0.5f, colors[x % 2]);
        for (int d = 0; d < 2; ++d) {
            if (c.scene[d]) {
                // The refused second BeginScene must leave the first scene open, since the
                // EndScene after it still succeeds.
                EXPECT_EQ(devices[d]->BeginScene(), D3DERR_INVALIDCALL);
                EXPECT_EQ(devices[d]->EndScene(), D3D_OK);
            }
            // Holds for both kinds of device: one has just closed its scene, the other never began
            // one.
            EXPECT_EQ(devices[d]->EndScene(), D3DERR_INVALIDCALL);
            const std::vector<uint32_t> p = pixels_of(devices[d]);
            // Device 0 owns the even pixels and device 1 the odd ones. The other device's pixels
            // must be 0, so a draw into the wrong back buffer shows up in both read-backs.
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(p[x], x % 2 == d ? read[d] : 0u)
                    << "device " << d << " scenes " << c.scene[0] << c.scene[1] << " pixel " << x;
        }
    }
    // Only the second device is released here; TearDown releases the first.
    other->Release();
}
