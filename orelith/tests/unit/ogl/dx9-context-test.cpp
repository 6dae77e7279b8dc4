// The Direct3D 9 context on the recording device: capabilities and their messages, the per-frame
// matrix and offset, images per format, mip rules and oversized images, surfaces and targets,
// the scissor, filtered blend and sampler state, edge images, the end of a frame and present.

#include "d3d9/recording-device.h"
#include "dx9-test-support.h"
#include "ogl-test-support.h"
#include "ogl/d3d9/context.h"
#include "ogl/shape.h"
#include "render/images/image.h"

#include "../render/render-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using TN::D3D9::RecordingDevice;

namespace {

constexpr uint32_t kFrame = 100;

using DX9Test::good_caps;

// A context on a recording device of 100 x 100 with the caps, and a frame's state when asked.
struct Rig {
    // Members are initialised in this order: the renderer is created on the device, and c is the
    // same object as the renderer seen as its concrete class, which holds because it was made with
    // the DX9 callbacks.
    RecordingDevice *device;
    TNRenderOGLRef renderer;
    DX9Context *c;
    Shape *clip;
    std::unique_ptr<OglTest::FrameSetup> frame;

    explicit Rig(const D3DCAPS9 &caps = good_caps(), uint32_t flags = 0)
        : device(TN::D3D9::create_recording_device(caps, kFrame, kFrame)),
          renderer(TNRenderOGLNew(&kTNRenderDX9Callbacks, static_cast<IDirect3DDevice9 *>(device), flags)),
          c(static_cast<DX9Context *>(reinterpret_cast<Context *>(renderer))),
          clip(shape_new_rect({0, 0, int32_t(kFrame), int32_t(kFrame)}))
    {
        c->_bounds = {0, 0, int32_t(kFrame), int32_t(kFrame)};
    }
    ~Rig()
    {
        // The frame ends while its context and clip still exist, then the renderer goes, and the
        // device is released last because ending the frame and destroying the renderer may still
        // call it.
        frame.reset();
        TNRenderOGLDestroy(renderer);
        shape_release(clip);
        device->Release();
    }
    // Reads the caps (prepare_device) and begins a frame.
    void begin()
    {
        // A failed ASSERT leaves only this function, not the test that called it, so frame can
        // still be null afterwards. The call list is emptied at the end so that later counts
        // exclude the reading of the caps and the start of the frame.
        ASSERT_TRUE(c->prepare_device());
        frame = std::make_unique<OglTest::FrameSetup>(c, clip);
        device->calls.clear();
    }
    void end() { frame.reset(); }
    // This matches by prefix, so "Draw" covers any line that starts with it, and "SetRenderState
    // 19" would also match a state 190. The has helper compares the entire line.
    size_t count(const std::string &prefix) const { return device->calls_starting(prefix).size(); }
    bool has(const std::string &line) const
    {
        return std::find(device->calls.begin(), device->calls.end(), line) != device->calls.end();
    }
    // One triangle with the current state, its vertices of the colour.
    void draw(uint32_t color = 0xffffffff)
    {
        Vertex v[3] = {};
        const float corners[3][2] = {{0, 0}, {10, 0}, {0, 10}};
        for (int i = 0; i < 3; ++i) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            v[i].w = 1;
            v[i].color = color;
        }
        c->draw_primitives(kPrimitiveTriangles, 3, nullptr, v, 0, 3);
    }
};

// A one-level image of the format over its own bytes.
struct TestImage {
    std::vector<uint8_t> bytes;
    Render::Image *image;
    TestImage(uint32_t format, uint32_t w, uint32_t h, uint32_t bpp, uint32_t levels = 1)
    {
        std::vector<uint32_t> rows(levels);
        size_t total = 0;
        // Levels lie one after another without padding, and a side never falls below 1. A 6 x 4
        // image of 4 bytes per pixel with three levels has rows of 24, 12 and 4 bytes and 4, 2 and
        // 1 of them, so 96 + 24 + 4 = 124 bytes.
        for (uint32_t l = 0; l < levels; ++l) {
            rows[l] = std::max(1u, w >> l) * bpp;
            total += size_t(rows[l]) * std::max(1u, h >> l);
        }
        bytes.resize(total);
        // 37 is odd, so 256 consecutive bytes all differ, and a swapped or shifted byte shows up
        // in a comparison. The first four bytes are 11, 48, 85, 122.
        for (size_t i = 0; i < total; ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        // The image gets a pointer into bytes. A test below rewrites the bytes in place before
        // binding, so the vector must not be resized after this, and the destructor drops the
        // image reference before the vector is freed.
        image = Render::Image::new_image(nullptr, format, w, h, levels, bytes.data(), rows.data(), nullptr, nullptr);
    }
    ~TestImage() { Render::Object::unref(image); }
};

} // namespace

TEST(DX9Context, UnusableDevicesSayWhatIsMissingOnceAndSkipEveryFrame)
{
    for (const DX9Test::UnusableCaps &row : DX9Test::unusable_caps) {
        D3DCAPS9 caps = good_caps();
        row.change(&caps);
        Rig rig(caps);
        RenderTest::StderrCapture capture;
        // Both calls fail, yet the captured text must equal a single message, so the second call
        // refuses without printing again.
        EXPECT_FALSE(rig.c->prepare_device());
        EXPECT_FALSE(rig.c->prepare_device());
        EXPECT_EQ(capture.text(), row.message);
        EXPECT_EQ(rig.count("Draw"), 0u);
    }
}

TEST(DX9Context, ParametersAndProfilesFollowTheDevice)
{
    struct Row {
        uint32_t pixel_shader;
        int edge_images;
        const char *pixel_profile;
    };
    for (const Row &row : {Row{D3DPS_VERSION(3, 0), 1, "ps_3_0"}, Row{D3DPS_VERSION(2, 0), 0, "ps_2_0"}}) {
        D3DCAPS9 caps = good_caps();
        caps.PixelShaderVersion = row.pixel_shader;
        // The limits are distinct numbers so that each parameter can be traced to its source. 1000
        // primitives of three vertices give 3000 for the vertex maximum, which is below the index
        // limit of 5000.
        caps.MaxPrimitiveCount = 1000;
        caps.MaxVertexIndex = 5000;
        caps.MaxTextureBlendStages = 4;
        Rig rig(caps);
        EXPECT_EQ(rig.c->get_parameter(kParameterTextureUnits), 0);     // nothing read before the first frame
        ASSERT_TRUE(rig.c->prepare_device());
        EXPECT_EQ(rig.c->get_parameter(kParameterMaxVertexIndex), 5000);
        EXPECT_EQ(rig.c->get_parameter(kParameterMaxVertices), 3000);
        EXPECT_EQ(rig.c->get_parameter(kParameterTextureUnits), 4);
        EXPECT_EQ(rig.c->get_parameter(kParameterQuads), 0);
        EXPECT_EQ(rig.c->get_parameter(kParameterEdgeImages), row.edge_images);
        EXPECT_EQ(rig.c->get_parameter(kParameterColorLookups), 0);
        EXPECT_EQ(rig.c->get_parameter(kParameterLookupTableSize), 32);
        EXPECT_STREQ(rig.c->caps().pixel_profile, row.pixel_profile);
        EXPECT_EQ(rig.c->_solid_threshold, 10000.0f);
    }
}

TEST(DX9Context, TheDestinationMatrixDropsDepthAndTheOffsetFollowsTheRowOrder)
{
    for (uint32_t flags : {0u, uint32_t(kFeatureTopDown)}) {
        Rig rig(good_caps(), flags);
        D3DXMATRIX world = {}, projection;
        for (int i = 0; i < 4; ++i)
            world.m[i][i] = 1;
        world.m[3][0] = 3;      // moved 3 pixels right
        D3DXMatrixOrthoOffCenterRH(&projection, 0, 100, 100, 0, -1, 1);
        // prepare_device reads both transforms from the device, so they are set first. World times
        // projection scales x by 2 / 100 = 0.02, and the move by 3 pixels gives 3 * 0.02 - 1 =
        // -0.94 in row 3; y has scale -0.02 because row 0 is at the top.
        rig.device->SetTransform(D3DTS_WORLD, &world);
        rig.device->SetTransform(D3DTS_PROJECTION, &projection);
        const uint32_t generation = rig.c->_shader_generation;
        ASSERT_TRUE(rig.c->prepare_device());
        EXPECT_NE(rig.c->_shader_generation, generation);
        const D3DXMATRIX &m = rig.c->current_matrix();
        EXPECT_FLOAT_EQ(m.m[0][0], 0.02f);
        EXPECT_FLOAT_EQ(m.m[3][0], 3 * 0.02f - 1);
        EXPECT_FLOAT_EQ(m.m[1][1], -0.02f);
        // A zero third column gives every vertex depth 0, so the near and far planes cannot clip
        // one.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(m.m[row][2], 0.0f) << row;
        // Direct3D 9 puts pixel centres at whole coordinates, hence the half-pixel shift. Its y
        // part changes sign with the row order.
        EXPECT_EQ(rig.c->current_offset()[0], -0.5f);
        EXPECT_EQ(rig.c->current_offset()[1], flags ? -0.5f : 0.5f);
    }
}

TEST(DX9Context, ImagesUploadWithTheirFormatSwapAndSourceKind)
{
    struct Row {
        uint32_t format, bpp;
        D3DFORMAT texture_format;
        int swap;           // 0, 16 or 32
        uint8_t kind;
    };
    const Row rows[] = {
        {0, 4, D3DFMT_A8R8G8B8, 32, kSourceTexel}, {1, 4, D3DFMT_A8R8G8B8, 0, kSourceTexel},
        {2, 4, D3DFMT_X8R8G8B8, 32, kSourceTexel}, {3, 4, D3DFMT_X8R8G8B8, 0, kSourceTexel},
        {4, 2, D3DFMT_X1R5G5B5, 16, kSourceTexel}, {5, 2, D3DFMT_X1R5G5B5, 0, kSourceTexel},
        {6, 2, D3DFMT_UYVY, 0, kSourceTexel},      {7, 2, D3DFMT_YUY2, 0, kSourceTexel},
        {8, 1, D3DFMT_A8, 0, kSourceTexel},        {9, 1, D3DFMT_L8, 0, kSourceRed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("format " + std::to_string(row.format));
        Rig rig;
        rig.begin();
        TestImage image(row.format, 2, 2, row.bpp);
        float texcoords[4];
        auto *record = static_cast<DX9Image *>(rig.c->bind_image(0, image.image, 0, 0x2600, 0x2600, 0, texcoords));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(rig.has("CreateTexture 2 2 1 0 " + std::to_string(uint32_t(row.texture_format)) + " 1"));
        std::vector<uint8_t> expected = image.bytes;
        const int group = row.swap / 8;
        // A swap of 32 reverses groups of four bytes, so 11, 48, 85, 122 becomes 122, 85, 48, 11;
        // a swap of 16 exchanges pairs. Group 0 means no swap, and testing it in the condition
        // also prevents a loop that never advances.
        for (size_t i = 0; group && i < expected.size(); i += size_t(group))
            std::reverse(expected.begin() + ptrdiff_t(i), expected.begin() + ptrdiff_t(i) + group);
        EXPECT_EQ(RecordingDevice::level_bytes(record->texture.texture, 0), expected);
        EXPECT_EQ(rig.c->_state->source_kind[0], row.kind);
        EXPECT_EQ(record->texture.address, uint32_t(D3DTADDRESS_CLAMP));
        // Rows run bottom-up unless the image says otherwise: the texcoords turn them over.
        EXPECT_EQ(texcoords[1], 1.0f);
        EXPECT_EQ(texcoords[3], 0.0f);
    }
}

TEST(DX9Context, ImagesOfOtherFormatsAreNotUploaded)
{
    Rig rig;
    rig.begin();
    uint16_t half[4] = {};
    const uint32_t row = 8;
    Render::Image *floats = Render::Image::new_image(nullptr, 10, 1, 1, 1, half, &row, nullptr, nullptr);
    if (floats == nullptr)
        GTEST_SKIP() << "no half-float images";
    float texcoords[4];
    EXPECT_EQ(rig.c->bind_image(0, floats, 0, 0x2600, 0x2600, 0, texcoords), nullptr);
    EXPECT_EQ(rig.count("CreateTexture"), 0u);
    Render::Object::unref(floats);
}

TEST(DX9Context, MipmapsFollowTheSizesAndTheDeviceAndChangedContentsUploadAgain)
{
    struct Row {
        uint32_t width, height;
        DWORD texture_caps;
        uint32_t levels;
        uint32_t mip_filter;
    };
    // The image supplies three levels in each row, and the texture takes those three or just one.
    // An 8 x 4 size could go on to a fourth level of 1 x 1, but only the supplied 8 x 4, 4 x 2 and
    // 2 x 1 are created.
    const Row rows[] = {
        {8, 4, 0, 3, D3DTEXF_LINEAR},                           // powers of two
        {6, 4, 0, 1, D3DTEXF_NONE},                             // not, and the device needs them
        {6, 4, D3DPTEXTURECAPS_MIPMAP, 3, D3DTEXF_LINEAR},      // not, and the device takes any size
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        D3DCAPS9 caps = good_caps();
        caps.TextureCaps = row.texture_caps;
        Rig rig(caps);
        rig.begin();
        TestImage image(1, row.width, row.height, 4, 3);
        float texcoords[4];
        auto *record = static_cast<DX9Image *>(rig.c->bind_image(0, image.image, 0, 0x2703, 0x2601, -0.5f, texcoords));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(rig.has("CreateTexture " + std::to_string(row.width) + " " + std::to_string(row.height) + " " +
                            std::to_string(row.levels) + " 0 21 1"));
        EXPECT_EQ(record->texture.min_filter, uint32_t(D3DTEXF_LINEAR));
        EXPECT_EQ(record->texture.mip_filter, row.mip_filter);
        EXPECT_EQ(record->texture.lod_bias, -0.5f);
        const uint16_t stamp = record->texture.stamp;
        // The same filters again change nothing; the image's new contents are uploaded once.
        rig.c->bind_image(0, image.image, 0, 0x2703, 0x2601, -0.5f, texcoords);
        EXPECT_EQ(record->texture.stamp, stamp);
        image.image->raise_content_seed();
        // Raising the seed marks the contents as new. The first bind after it uploads into the
        // existing texture, which is why CreateTexture is still counted once, and the second finds
        // upload_seed equal to the image's seed.
        rig.c->bind_image(0, image.image, 0, 0x2703, 0x2601, -0.5f, texcoords);
        rig.c->bind_image(0, image.image, 0, 0x2703, 0x2601, -0.5f, texcoords);
        EXPECT_EQ(rig.count("CreateTexture"), 1u);
        EXPECT_NE(record->texture.stamp, stamp);
        EXPECT_EQ(record->upload_seed, image.image->content_seed());
    }
}

TEST(DX9Context, ImagesLargerThanTheDeviceAreReportedOnceAndNotBound)
{
    D3DCAPS9 caps = good_caps();
    caps.MaxTextureWidth = caps.MaxTextureHeight = 1024;
    Rig rig(caps);
    rig.begin();
    // Only the width exceeds the limit of 1024, which is enough for a refusal. Both binds return
    // null, but the expected text holds one message, so the refusal has to be remembered between
    // them.
    TestImage image(1, 2000, 10, 4);
    float texcoords[4];
    RenderTest::StderrCapture capture;
    EXPECT_EQ(rig.c->bind_image(0, image.image, 0, 0x2600, 0x2600, 0, texcoords), nullptr);
    EXPECT_EQ(rig.c->bind_image(0, image.image, 0, 0x2600, 0x2600, 0, texcoords), nullptr);
    EXPECT_EQ(capture.text(), "Tarnel: 2000 by 10 image is too large for GPU, ignoring\n");
    EXPECT_EQ(rig.count("CreateTexture"), 0u);
    EXPECT_EQ(rig.c->_state->sampler_texture[0], nullptr);
}

TEST(DX9Context, SurfacesAreAtLeast64SquareAndTheirProjectionCoversTheTexture)
{
    Rig rig;
    rig.begin();
    Surface *s = rig.c->new_surface({5, 7, 10, 10});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(rig.has("CreateTexture 64 64 1 1 21 0"));
    rig.c->bind_surface(s, 1, 0x2703, 0x2600);
    // Texture coordinates on a surface count in pixels, so the scale divides by the texture's real
    // side of 64 and not by the 10 that was asked for.
    EXPECT_EQ(rig.c->_state->texcoord_scale[1][0], 1.0f / 64);
    EXPECT_EQ(rig.c->_state->texcoord_scale[1][1], 1.0f / 64);
    auto *surface = static_cast<DX9Surface *>(s);
    EXPECT_EQ(surface->texture.min_filter, uint32_t(D3DTEXF_LINEAR));     // one level: trilinear is linear
    EXPECT_EQ(surface->texture.mag_filter, uint32_t(D3DTEXF_POINT));
    rig.c->unbind_unit(1);

    rig.device->calls.clear();
    push_target(rig.c, s);
    rig.draw();
    EXPECT_TRUE(rig.has("GetRenderTarget"));
    EXPECT_TRUE(rig.has("SetRenderTarget surface"));
    EXPECT_TRUE(rig.has("SetViewport 0 0 64 64"));
    EXPECT_EQ(rig.count("Clear 0 1 00000000"), 1u);
    // The projection takes (5, 7) .. (69, 71) to the whole clip square, rows top-down.
    const D3DXMATRIX &m = rig.c->current_matrix();
    // The scale is 2 / 64 = 0.03125 and the x offset -1 - 5 * 0.03125 = -1.15625. So x = 5 gives
    // -1 and x = 69 gives 2.15625 - 1.15625 = 1.
    EXPECT_FLOAT_EQ(5 * m.m[0][0] + m.m[3][0], -1);
    EXPECT_FLOAT_EQ(69 * m.m[0][0] + m.m[3][0], 1);
    EXPECT_FLOAT_EQ(7 * m.m[1][1] + m.m[3][1], 1);
    EXPECT_FLOAT_EQ(71 * m.m[1][1] + m.m[3][1], -1);
    // This rig's destination has its rows bottom-up and a y offset of +0.5; the surface is
    // top-down, so the sign changes while it is the target.
    EXPECT_EQ(rig.c->current_offset()[1], -0.5f);
    EXPECT_EQ(s->flags & Surface::kSurfaceCleared, 0u);     // drawn into

    pop_target(rig.c);
    rig.draw();
    EXPECT_TRUE(rig.has("SetRenderTarget back buffer"));
    EXPECT_TRUE(rig.has("SetViewport 0 0 100 100"));
    push_target(rig.c, s);
    rig.draw();
    EXPECT_EQ(rig.count("Clear"), 1u);      // cleared at its first use only
    pop_target(rig.c);

    // A released surface is reused for a request it covers, and cleared again.
    release_surface(rig.c, s);
    rig.device->calls.clear();
    // 30 x 64 fits into the 64 x 64 texture, so the same surface comes back without a new texture.
    // It still holds the earlier drawing, which is why its first use must clear it once more.
    Surface *again = rig.c->new_surface({0, 0, 30, 64});
    EXPECT_EQ(again, s);
    EXPECT_EQ(rig.count("CreateTexture"), 0u);
    push_target(rig.c, again);
    rig.draw();
    EXPECT_EQ(rig.count("Clear"), 1u);
    pop_target(rig.c);
    rig.draw();
    release_surface(rig.c, again);

    // A side of 5000 is above the device's limit and a width of 0 is empty; both give null instead
    // of a surface.
    EXPECT_EQ(rig.c->new_surface({0, 0, 5000, 10}), nullptr);
    EXPECT_EQ(rig.c->new_surface({0, 0, 0, 10}), nullptr);
    Surface *null_surface = rig.c->new_null_surface();
    rig.c->bind_surface(null_surface, 0, 0x2600, 0x2600);
    EXPECT_EQ(rig.c->_state->source_kind[0], kSourceZero);
    EXPECT_EQ(rig.c->_state->sampler_texture[0], nullptr);
    rig.c->unbind_unit(0);
    rig.c->delete_surface(null_surface);
}

TEST(DX9Context, TheScissorIsFlippedOnTheDestinationWithRowsBottomUpAndMovedOnSurfaces)
{
    struct Row {
        uint32_t flags;
        bool on_surface;
        const char *expected;
    };
    // With rows bottom-up the rectangle is mirrored in the height of 100: 0 to 10 becomes 90 to
    // 100. On the surface the origin (5, 7) is subtracted, which gives -5, -7, 5, 3, and the
    // negative edges are cut to 0.
    const Row rows[] = {
        {0, false, "SetScissorRect 0 90 10 100"},
        {kFeatureTopDown, false, "SetScissorRect 0 0 10 10"},
        {0, true, "SetScissorRect 0 0 5 3"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        Rig rig(good_caps(), row.flags);
        rig.begin();
        Surface *s = row.on_surface ? rig.c->new_surface({5, 7, 20, 20}) : nullptr;
        if (s)
            push_target(rig.c, s);
        rig.c->_scissor = {0, 0, 10, 10};
        rig.c->_scissor_wanted = 1;
        rig.draw();
        rig.draw();
        EXPECT_EQ(rig.device->calls_starting("SetScissorRect"), std::vector<std::string>{row.expected});
        EXPECT_EQ(rig.count("SetRenderState 174 1"), 1u);
        rig.c->_scissor_wanted = 0;
        rig.draw();
        EXPECT_EQ(rig.count("SetRenderState 174 0"), 1u);
        if (s) {
            pop_target(rig.c);
            rig.draw();
            release_surface(rig.c, s);
        }
    }
}

TEST(DX9Context, BlendFactorsAndSamplersAreSetOncePerChange)
{
    Rig rig;
    rig.begin();
    TestImage image(1, 4, 4, 4);
    float texcoords[4];
    rig.c->_state->blend_mode = kBlendCopy;
    rig.draw();
    rig.draw();
    EXPECT_EQ(rig.count("SetRenderState 19"), 0u);     // "copy" is what the frame starts from
    rig.c->_state->blend_mode = kBlendSourceOver;
    rig.c->_state->flags |= TextureStageState::kBlendingEnabled;
    rig.c->bind_image(0, image.image, 0, 0x2600, 0x2600, 0, texcoords);
    rig.c->_state->combiner = kCombinerModulate;
    rig.draw();
    rig.draw();
    rig.draw();
    EXPECT_EQ(rig.device->calls_starting("SetRenderState 19"), std::vector<std::string>{"SetRenderState 19 2"});
    EXPECT_EQ(rig.device->calls_starting("SetRenderState 20"), std::vector<std::string>{"SetRenderState 20 6"});
    EXPECT_EQ(rig.count("SetRenderState 27 1"), 1u);
    // begin() emptied the call list and nothing here empties it again, so the counts add up over
    // the test: this one goes from 1 to 2 when the new filters are applied.
    EXPECT_EQ(rig.count("SetTexture 0 texture"), 1u);
    EXPECT_EQ(rig.count("SetPixelShader program"), 2u);   // colour, then modulate
    // New filters re-apply the sampler; the same record again does not.
    rig.c->bind_image(0, image.image, 0, 0x2601, 0x2601, 0, texcoords);
    rig.draw();
    rig.draw();
    EXPECT_EQ(rig.count("SetTexture 0 texture"), 2u);
    EXPECT_EQ(rig.count("SetSamplerState 0 6 2"), 1u);
    rig.c->unbind_unit(0);
    rig.c->_state->combiner = kCombinerColor;
    rig.c->_state->flags &= ~TextureStageState::kBlendingEnabled;
    rig.draw();
    EXPECT_EQ(rig.count("SetRenderState 27 0"), 1u);
    EXPECT_EQ(rig.count("SetTexture 0 null"), 1u);
}

// Blending is left off only where the program writes alpha 1 at every pixel, so that leaving it
// off cannot change a pixel: opaque vertex colours, textures whose every texel reads alpha 1 as
// uploaded (byte order after the swap), never a border-addressed texture, only source-over.
TEST(DX9Context, SourceOverDrawsThatCannotShowTheDestinationAreDrawnWithoutBlending)
{
    // Opaque means 255 in the alpha byte. In kOpaqueOnlyInTheWrongByte an ARGB texel has 0x7f in
    // byte 0, its alpha, and 0xff in byte 3, where a BGRA texel keeps alpha, so looking at byte 3
    // before the swap would take it for opaque.
    enum Texels { kNoImage, kAllOpaque, kOneTranslucent, kOpaqueOnlyInTheWrongByte };
    struct Row {
        const char *name;
        uint8_t combiner;
        uint32_t color;
        uint32_t format;    // of the image when there is one
        Texels texels;
        bool border;
        uint32_t blend_mode;
        bool blends;
    };
    const Row rows[] = {
        {"opaque colours", kCombinerColor, 0xff102030, 0, kNoImage, false, kBlendSourceOver, false},
        {"no program, opaque colours", kCombinerNone, 0xff102030, 0, kNoImage, false, kBlendSourceOver, false},
        {"translucent colours", kCombinerColor, 0xfe102030, 0, kNoImage, false, kBlendSourceOver, true},
        {"opaque BGRA image", kCombinerTexture, 0xffffffff, 1, kAllOpaque, false, kBlendSourceOver, false},
        {"opaque ARGB image (swapped)", kCombinerTexture, 0xffffffff, 0, kAllOpaque, false, kBlendSourceOver, false},
        {"ARGB image, 255 only where BGRA keeps alpha", kCombinerTexture, 0xffffffff, 0, kOpaqueOnlyInTheWrongByte,
         false, kBlendSourceOver, true},
        {"one translucent texel", kCombinerTexture, 0xffffffff, 1, kOneTranslucent, false, kBlendSourceOver, true},
        {"XRGB image, any bytes", kCombinerTexture, 0xffffffff, 3, kOneTranslucent, false, kBlendSourceOver, false},
        {"alpha-only image", kCombinerTexture, 0xffffffff, 8, kAllOpaque, false, kBlendSourceOver, true},
        {"opaque image, border addressing", kCombinerTexture, 0xffffffff, 1, kAllOpaque, true, kBlendSourceOver, true},
        {"opaque image x opaque colour", kCombinerModulate, 0xff808080, 1, kAllOpaque, false, kBlendSourceOver, false},
        {"opaque image x translucent colour", kCombinerModulate, 0x80808080, 1, kAllOpaque, false, kBlendSourceOver,
         true},
        {"opaque image, alpha combiner", kCombinerAlpha, 0xffffffff, 1, kAllOpaque, false, kBlendSourceOver, true},
        {"opaque colours, destination over", kCombinerColor, 0xff102030, 0, kNoImage, false, kBlendDestOver, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.begin();
        const uint32_t bpp = row.format == 8 ? 1 : 4;
        TestImage image(row.format, 4, 4, bpp);
        if (row.texels != kNoImage) {
            // Alpha is byte 3 of a BGRA texel in memory and byte 0 of an ARGB one.
            const size_t alpha = row.format == 0 ? 0 : 3;
            // The texels have to be final before bind_image uploads them. Colour bytes of the
            // opaque images keep their pattern, so values below 255 there must not count as
            // translucent.
            for (size_t i = 0; i < image.bytes.size(); ++i) {
                const size_t byte = bpp == 1 ? alpha : i % bpp;
                if (bpp == 1 || byte == alpha)
                    image.bytes[i] = row.texels == kOpaqueOnlyInTheWrongByte ? 0x7f : 0xff;
                else if (row.texels == kOpaqueOnlyInTheWrongByte && byte == 3)
                    image.bytes[i] = 0xff;
            }
            // Texel 5 of 16 gets alpha 254, one step below opaque, at byte 4 * 5 + 3 = 23 in a
            // BGRA image. A single such texel must keep blending on, except in the XRGB format,
            // where that byte is not read as alpha.
            if (row.texels == kOneTranslucent)
                image.bytes[bpp == 1 ? 5 : 4 * 5 + alpha] = 0xfe;
            float texcoords[4];
            auto *record =
                static_cast<DX9Image *>(rig.c->bind_image(0, image.image, 0, 0x2601, 0x2601, 0, texcoords));
            ASSERT_NE(record, nullptr);
            // bind_image sets clamping, so the row's border addressing is written into the record
            // before the draw reads it. Outside the image such a texture returns the border
            // colour, whose alpha need not be 1.
            if (row.border)
                record->texture.address = D3DTADDRESS_BORDER;
        }
        rig.c->_state->combiner = row.combiner;
        rig.c->_state->blend_mode = row.blend_mode;
        rig.c->_state->flags |= TextureStageState::kBlendingEnabled;
        rig.draw(row.color);
        EXPECT_EQ(rig.count("SetRenderState 27 1"), row.blends ? 1u : 0u);
        // A translucent draw after an opaque one blends again.
        rig.c->_state->combiner = kCombinerColor;
        rig.draw(0x80101010);
        // The total is 1 in all rows: where the first draw blended, state 27 is already 1 and no
        // call is repeated; elsewhere this draw switches it on.
        EXPECT_EQ(rig.count("SetRenderState 27 1"), 1u);
    }
}

// An unblended draw of one colour that fills the whole viewport (100 x 100) as an axis-aligned
// rectangle of whole pixels is a clear of exactly those pixels; any other draw is drawn, a
// rectangle inside the viewport among them.
TEST(DX9Context, UnblendedRectanglesOfOneColourAreClearsOfTheirPixels)
{
    struct Row {
        const char *name;
        float left, top, right, bottom;
        bool other_diagonal;        // the second triangle leaves out a corner beside the first's
        bool diamond;               // corners turned 45 degrees
        bool indexed;
        uint32_t color, second_color;
        uint8_t combiner;
        bool blending;
        const char *expected;       // the Clear line, or null for a draw
    };
    // Vertex colours carry red in the low byte while Clear has blue there, so 0x80402010 becomes
    // 80102040. With the half-pixel offset, pixel centres lie at halves in these coordinates:
    // edges at -0.25 and 0.25 come before the first centre at 0.5, and those at 100.25 and 99.75
    // are past the last at 99.5, so pixels 0 to 100 are covered exactly. An edge at 0.5 runs
    // through centres and is left to a draw.
    const Row rows[] = {
        {"whole pixels", 0, 0, 100, 100, false, false, false, 0xff0000ff, 0xff0000ff, kCombinerColor, false,
         "Clear 1 1 ffff0000 0 0 100 100"},
        {"indexed, no program, translucent colour", 0, 0, 100, 100, false, false, true, 0x80402010, 0x80402010,
         kCombinerNone, false, "Clear 1 1 80102040 0 0 100 100"},
        {"edges between pixel centres", -0.25f, 0.25f, 100.25f, 99.75f, false, false, false, 0xff00ff00, 0xff00ff00,
         kCombinerColor, false, "Clear 1 1 ff00ff00 0 0 100 100"},
        {"inside the viewport", 10, 20, 30, 50, false, false, false, 0xff0000ff, 0xff0000ff, kCombinerColor, false,
         nullptr},
        {"one row short of the viewport", 0, 0, 100, 99, false, false, false, 0xff0000ff, 0xff0000ff, kCombinerColor,
         false, nullptr},
        {"an edge through pixel centres", 0.5f, 0, 100, 100, false, false, false, 0xff0000ff, 0xff0000ff,
         kCombinerColor, false, nullptr},
        {"triangles overlapping", 0, 0, 100, 100, true, false, false, 0xff0000ff, 0xff0000ff, kCombinerColor, false,
         nullptr},
        {"a diamond", -50, -50, 150, 150, false, true, false, 0xff0000ff, 0xff0000ff, kCombinerColor, false, nullptr},
        {"two colours", 0, 0, 100, 100, false, false, false, 0xff0000ff, 0xff00ff00, kCombinerColor, false, nullptr},
        {"blended", 0, 0, 100, 100, false, false, false, 0x80000080, 0x80000080, kCombinerColor, true, nullptr},
        {"a texture", 0, 0, 100, 100, false, false, false, 0xff0000ff, 0xff0000ff, kCombinerTexture, false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(good_caps(), kFeatureTopDown);
        // The projection maps the 100 x 100 viewport one to one, so vertex positions are pixel
        // positions. It is set ahead of begin(), where the caps and transforms are read.
        D3DXMATRIX projection;
        D3DXMatrixOrthoOffCenterRH(&projection, 0, kFrame, kFrame, 0, -1, 1);
        rig.device->SetTransform(D3DTS_PROJECTION, &projection);
        rig.begin();
        rig.c->_state->combiner = row.combiner;
        rig.c->_state->blend_mode = kBlendSourceOver;
        if (row.blending)
            rig.c->_state->flags |= TextureStageState::kBlendingEnabled;
        const float mid_x = (row.left + row.right) / 2, mid_y = (row.top + row.bottom) / 2;
        const float corners[4][2] = {{row.left, row.top}, {row.right, row.top}, {row.right, row.bottom},
                                     {row.left, row.bottom}};
        // For -50 to 150 the corners are (50, -50), (150, 50), (50, 150) and (-50, 50). The
        // sloping sides pass just through the viewport's corners, so the diamond covers it, and
        // yet it is not axis-aligned and has to be drawn.
        const float diamond[4][2] = {{mid_x, row.top}, {row.right, mid_y}, {mid_x, row.bottom}, {row.left, mid_y}};
        Vertex v[4] = {};
        for (int i = 0; i < 4; ++i) {
            v[i].x = row.diamond ? diamond[i][0] : corners[i][0];
            v[i].y = row.diamond ? diamond[i][1] : corners[i][1];
            v[i].w = 1;
            v[i].color = i == 2 ? row.second_color : row.color;
        }
        // The first order splits the rectangle along the diagonal from corner 0 to 2. In the
        // overlapping one both triangles cover the right side, and the quarter at the left edge
        // stays uncovered, although the bounding box is the same.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3}, overlapping[6] = {0, 1, 2, 1, 2, 3};
        const uint16_t *order = row.other_diagonal ? overlapping : indices;
        if (row.indexed) {
            rig.c->draw_primitives(kPrimitiveTriangles, 6, order, v, 0, 4);
        } else {
            Vertex listed[6];
            for (int i = 0; i < 6; ++i)
                listed[i] = v[order[i]];
            rig.c->draw_primitives(kPrimitiveTriangles, 6, nullptr, listed, 0, 6);
        }
        if (row.expected) {
            EXPECT_EQ(rig.device->calls_starting("Clear"), std::vector<std::string>{row.expected});
            EXPECT_EQ(rig.count("Draw"), 0u);
        } else {
            EXPECT_EQ(rig.count("Clear"), 0u);
            EXPECT_EQ(rig.count("Draw"), 1u);
        }
    }
}

TEST(DX9Context, AFrameBeginsWithStaleStateAndEndsWithTheDeviceRestored)
{
    Rig rig;
    ASSERT_TRUE(rig.c->prepare_device());
    rig.device->calls.clear();
    rig.frame = std::make_unique<OglTest::FrameSetup>(rig.c, rig.clip);
    EXPECT_EQ(rig.device->calls_starting("Set"),
              (std::vector<std::string>{"SetVertexDeclaration", "SetRenderState 22 1", "SetScissorRect 0 0 0 0"}));
    EXPECT_EQ(rig.count("CreateVertexDeclaration"), 1u);
    TestImage image(1, 4, 4, 4);
    float texcoords[4];
    rig.c->bind_image(0, image.image, 0, 0x2600, 0x2600, 0, texcoords);
    rig.c->_state->combiner = kCombinerTexture;
    rig.c->_state->blend_mode = kBlendSourceOver;
    rig.c->_state->flags |= TextureStageState::kBlendingEnabled;
    rig.c->_scissor = {1, 2, 3, 4};
    rig.c->_scissor_wanted = 1;
    // Texture, program, blending and scissor are all in use by the time of this draw, so the end
    // of the frame has each of them to undo.
    rig.draw();
    rig.device->calls.clear();
    rig.end();
    // The list is compared whole and in order, so an extra, missing or moved call fails the test.
    // States 27 and 174, which the draw turned on, go back to 0, and the scissor rectangle returns
    // to the full 100 x 100.
    const std::vector<std::string> expected = {
        "SetTexture 0 null",   "SetSamplerState 0 1 1", "SetSamplerState 0 2 1",  "SetSamplerState 0 5 1",
        "SetSamplerState 0 6 1", "SetSamplerState 0 7 0", "SetSamplerState 0 8 0", "SetSamplerState 0 10 1",
        "SetVertexShader null", "SetPixelShader null",   "SetRenderState 19 2",    "SetRenderState 20 1",
        "SetRenderState 27 0", "SetRenderState 174 0",  "SetScissorRect 0 0 100 100", "SetRenderState 22 3",
        "SetFVF 0"};
    EXPECT_EQ(rig.device->calls, expected);
    // The next frame makes no second declaration.
    rig.begin();
    EXPECT_EQ(rig.count("CreateVertexDeclaration"), 0u);
}

TEST(DX9Context, PresentEndsAndBeginsTheScene)
{
    Rig rig;
    // With false nothing reaches the device. With true the scene is closed first, because Direct3D
    // 9 does not allow Present inside a scene, and a new one is opened for the drawing that
    // follows.
    rig.c->flush(false);
    EXPECT_TRUE(rig.device->calls.empty());
    rig.c->flush(true);
    EXPECT_EQ(rig.device->calls, (std::vector<std::string>{"EndScene", "Present", "BeginScene"}));
}

TEST(DX9Context, EdgeImagesAreProceduralOrTexturesWithTheirRange)
{
    struct Row {
        DWORD pixel_shader;
        DWORD address_caps;
        uint8_t kind;
        float range[2];
        size_t textures;
    };
    // With pixel shader 3.0 the edge is computed in the shader, so no texture is made. Pixel
    // shader 2.0 takes a red texture instead; without border addressing the sampler clamps and the
    // coordinates are limited to the middle half, 0.25 to 0.75.
    const Row rows[] = {
        {D3DPS_VERSION(3, 0), D3DPTADDRESSCAPS_BORDER, kSourceCircleEdge, {-1, 1}, 0},
        {D3DPS_VERSION(2, 0), D3DPTADDRESSCAPS_BORDER, kSourceRed, {0, 1}, 1},
        {D3DPS_VERSION(2, 0), 0, kSourceRed, {0.25f, 0.75f}, 1},
    };
    for (const Row &row : rows) {
        D3DCAPS9 caps = good_caps();
        caps.PixelShaderVersion = row.pixel_shader;
        caps.TextureAddressCaps = row.address_caps;
        Rig rig(caps);
        rig.begin();
        float range[2];
        rig.c->bind_circle_image(1, range);
        rig.c->bind_circle_image(1, range);
        EXPECT_EQ(rig.c->_state->source_kind[1], row.kind);
        EXPECT_EQ(range[0], row.range[0]);
        EXPECT_EQ(range[1], row.range[1]);
        EXPECT_EQ(rig.c->_state->texcoord_scale[1][0], 1.0f);
        EXPECT_EQ(rig.count("CreateTexture 256 256 9 0 50 1"), row.textures);
        // Unit 0 (texel kind) takes sampler 0: the edge image is on sampler 1.
        auto *record = static_cast<DX9Texture *>(rig.c->_state->sampler_texture[1]);
        if (row.textures) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->address, row.address_caps ? uint32_t(D3DTADDRESS_BORDER) : uint32_t(D3DTADDRESS_CLAMP));
        } else {
            EXPECT_EQ(record, nullptr);
        }
        rig.c->unbind_unit(1);
    }
}

TEST(DX9Context, CombinerWithoutProgramDrawsTheVertexColourThroughAProgram)
{
    Rig rig;
    rig.begin();
    rig.c->_state->combiner = kCombinerNone;
    ASSERT_TRUE(rig.c->can_draw_combiner());
    rig.draw();
    // The vertex-colour program keeps the colour's byte order and the current target's matrix.
    EXPECT_EQ(rig.count("SetVertexShader program"), 1u);
    ASSERT_NE(rig.c->shader_state().current(), nullptr);
    // The low byte of k0 holds the combiner. The state still says kCombinerNone, so finding
    // kCombinerColor here proves that the vertex-colour program was chosen in its place.
    EXPECT_EQ(rig.c->shader_state().current()->k0 & 0xff, uint32_t(kCombinerColor));
}

TEST(DX9Context, BlurCombinersNeedATexelSourceAndTakeTheirParameters)
{
    Rig rig;
    rig.begin();
    rig.c->_state->combiner = kCombinerBlur7;
    // A blur samples neighbouring texels, so a source that is not made of texels is refused.
    rig.c->_state->source_kind[0] = kSourceSquareEdge;
    EXPECT_FALSE(rig.c->can_draw_combiner());
    rig.c->_state->source_kind[0] = kSourceTexel;
    EXPECT_TRUE(rig.c->can_draw_combiner());
    rig.c->_state->combiner = 13;
    EXPECT_FALSE(rig.c->can_draw_combiner());
    rig.c->_state->combiner = kCombinerBlur8;
    const float offsets[2] = {1.5f, 0};
    const float weights[4] = {0.4f, 0.2f, 0.1f, 0.05f};
    // The first argument is the index of the first parameter and the second the number of values:
    // offsets fill 0 and 1, weights 4 to 7. No draw is made here, so the program and constants
    // have to reach the device before one.
    rig.c->set_combiner_parameters(0, 2, offsets);
    rig.c->set_combiner_parameters(4, 4, weights);
    EXPECT_EQ(rig.count("SetVertexShader program"), 1u);
    EXPECT_GE(rig.count("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(rig.count("SetPixelShaderConstantF"), 1u);
}

TEST(DX9Context, ADeviceChangeDropsTheOldDevicesObjectsAndReadsTheNewCaps)
{
    Rig rig;
    rig.begin();
    float range[2];
    rig.c->bind_square_image(0, range);
    rig.c->_state->combiner = kCombinerColor;
    // The draw makes the context hold a program of the first device, and the frame is ended before
    // the device is changed.
    rig.draw();
    rig.end();
    D3DCAPS9 caps = good_caps();
    // The second device supports only pixel shader 2.0, so the edge image parameter must change to
    // 0; a value kept from the first device would be 1.
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    RecordingDevice *other = TN::D3D9::create_recording_device(caps, kFrame, kFrame);
    TNRenderOGLSetGLContext(rig.renderer, static_cast<IDirect3DDevice9 *>(other));
    EXPECT_EQ(rig.c->shader_cache(), nullptr);
    EXPECT_EQ(rig.c->get_parameter(kParameterTextureUnits), 0);
    ASSERT_TRUE(rig.c->prepare_device());
    EXPECT_EQ(rig.c->get_parameter(kParameterEdgeImages), 0);
    // The first device is put back before the second is released, so the context has let go of the
    // second while it still exists, and the rig is destroyed with the device it began with.
    TNRenderOGLSetGLContext(rig.renderer, static_cast<IDirect3DDevice9 *>(rig.device));
    other->Release();
}
