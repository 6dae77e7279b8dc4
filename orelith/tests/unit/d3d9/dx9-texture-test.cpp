/*
 * Checks how pixels become Direct3D 9 textures, using a recording device whose texture levels can
 * be read back as bytes. One path looks up a pixel format and uploads caller data through
 * dx9_upload_levels; the other builds edge textures from ready-made mip chains. Both depend on the
 * device: DeviceHolder makes one with or without border addressing and derives the renderer's caps
 * from it. The tests release the textures themselves, before the holder releases the device.
 */
#include "d3d9/recording-device.h"
#include "ogl/d3d9/edge-chains.h"
#include "ogl/d3d9/texture.h"
#include "ogl/primitive.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TN::OGL;
using TN::D3D9::RecordingDevice;

namespace {

// Only the border bit varies; the other values are fixed so that edge textures differ by
// addressing alone.
D3DCAPS9 caps9(bool border)
{
    D3DCAPS9 d = {};
    d.TextureAddressCaps = border ? D3DPTADDRESSCAPS_BORDER : 0;
    d.MaxTextureWidth = d.MaxTextureHeight = 4096;
    d.MaxAnisotropy = 16;
    d.MaxTextureBlendStages = 8;
    d.VertexShaderVersion = D3DVS_VERSION(2, 0);
    d.PixelShaderVersion = D3DPS_VERSION(2, 0);
    return d;
}

struct DeviceHolder {
    explicit DeviceHolder(bool border = true) : device(TN::D3D9::create_recording_device(caps9(border), 100, 100))
    {
        // Derived from the device's own caps, so the two descriptions cannot disagree.
        dx9_caps_from(device->caps, &caps);
    }
    ~DeviceHolder() { device->Release(); }
    RecordingDevice *device;
    DX9Caps caps;
};

} // namespace

TEST(DX9Texture, EachPixelFormatLandsAsItsTextureFormatExpects)
{
    // The formats differ mainly in byte order. Format 0 has each four-byte pixel reversed, 1 2 3 4
    // to 4 3 2 1, while format 1 is copied as it is. Format 4 swaps the two bytes of each 16-bit
    // pixel, so 7c 00 is held as 00 7c.
    struct Case {
        uint32_t pixel_format;
        D3DFORMAT format;
        uint8_t source_kind;
        std::vector<uint8_t> source;    // 2 x 2, rows packed
        std::vector<uint8_t> locked;    // as the texture holds them
    };
    const Case cases[] = {
        {0, D3DFMT_A8R8G8B8, kSourceTexel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {1, D3DFMT_A8R8G8B8, kSourceTexel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {2, D3DFMT_X8R8G8B8, kSourceTexel, {0, 2, 3, 4, 0, 6, 7, 8, 0, 10, 11, 12, 0, 14, 15, 16},
         {4, 3, 2, 0, 8, 7, 6, 0, 12, 11, 10, 0, 16, 15, 14, 0}},
        {3, D3DFMT_X8R8G8B8, kSourceTexel, {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 0},
         {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 0}},
        {4, D3DFMT_X1R5G5B5, kSourceTexel, {0x7c, 0x00, 0x03, 0xe0, 0x00, 0x1f, 0x7f, 0xff},
         {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0xff, 0x7f}},
        {5, D3DFMT_X1R5G5B5, kSourceTexel, {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0xff, 0x7f},
         {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0xff, 0x7f}},
        {6, D3DFMT_UYVY, kSourceTexel, {128, 235, 128, 16, 128, 16, 128, 235}, {128, 235, 128, 16, 128, 16, 128, 235}},
        {7, D3DFMT_YUY2, kSourceTexel, {235, 128, 16, 128, 16, 128, 235, 128}, {235, 128, 16, 128, 16, 128, 235, 128}},
        {8, D3DFMT_A8, kSourceTexel, {0, 64, 128, 255}, {0, 64, 128, 255}},
        {9, D3DFMT_L8, kSourceRed, {0, 64, 128, 255}, {0, 64, 128, 255}},
    };
    for (const Case &c : cases) {
        const DX9Format *format = dx9_format(c.pixel_format);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->format, c.format) << c.pixel_format;
        EXPECT_EQ(format->source_kind, c.source_kind) << c.pixel_format;
        DeviceHolder holder;
        DX9Texture record;
        // The pitch is half the data because there are two rows: 16 bytes give 8 per row, and the
        // one-byte formats give 2.
        const DX9Level level = {c.source.data(), ptrdiff_t(c.source.size() / 2)};
        ASSERT_TRUE(dx9_upload_levels(holder.device, &record, *format, 2, 2, 1, &level));
        EXPECT_EQ(RecordingDevice::level_bytes(record.texture, 0), c.locked) << c.pixel_format;
        // An upload leaves the stamp at 1, unlike an edge texture, which keeps 0.
        EXPECT_EQ(record.stamp, 1);
        // The logged arguments are width, height, levels, usage, format and pool; pool 1 is the
        // managed pool.
        EXPECT_EQ(holder.device->calls_starting("CreateTexture").front(),
                  "CreateTexture 2 2 1 0 " + std::to_string(c.format) + " 1");
        record.texture->Release();
    }
    // Pixel formats without an entry give null, so a caller has to test the result before using
    // it.
    for (uint32_t other : {10u, 11u, 13u, 27u})
        EXPECT_EQ(dx9_format(other), nullptr);
}

TEST(DX9Texture, AFailedCreationLeavesNoTexture)
{
    DeviceHolder holder;
    holder.device->fail_textures = true;
    DX9Texture record;
    const uint8_t pixels[4] = {};
    const DX9Level level = {pixels, 2};
    EXPECT_FALSE(dx9_upload_levels(holder.device, &record, *dx9_format(8), 2, 2, 1, &level));
    // The record must hold null after a failure, so its owner does not release or bind a texture
    // that was never made.
    EXPECT_EQ(record.texture, nullptr);
    EXPECT_EQ(make_edge_texture(holder.device, holder.caps, edge_chain(kEdgeImageSquare, kEdgeVariantBorder)),
              nullptr);
}

TEST(DX9Texture, EdgeTexturesFollowTheAddressingOfTheDevice)
{
    for (bool border : {true, false}) {
        DeviceHolder holder(border);
        const EdgeVariant variant = border ? kEdgeVariantBorder : kEdgeVariantClamp;
        // The chain must match the addressing: the border variant goes with a device that has
        // border addressing, the clamp variant with one that lacks it.
        const uint8_t *chain = edge_chain(kEdgeImageCircle, variant);
        DX9Texture *record = make_edge_texture(holder.device, holder.caps, chain);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->address, border ? uint32_t(D3DTADDRESS_BORDER) : uint32_t(D3DTADDRESS_CLAMP));
        EXPECT_EQ(record->mag_filter, uint32_t(D3DTEXF_POINT));
        EXPECT_EQ(record->min_filter, uint32_t(D3DTEXF_LINEAR));
        EXPECT_EQ(record->mip_filter, uint32_t(D3DTEXF_LINEAR));
        EXPECT_EQ(record->lod_bias, -0.25f);
        // The device would allow 16; the edge texture asks for 8.
        EXPECT_EQ(record->max_anisotropy, 8u);
        EXPECT_EQ(record->stamp, 0);
        // Nine levels run from 256 x 256 down to 1 x 1, and format 50 is D3DFMT_L8, one byte per
        // texel.
        EXPECT_EQ(holder.device->calls_starting("CreateTexture").front(), "CreateTexture 256 256 9 0 50 1");
        // Level 3 (32 x 32) holds the chain's bytes for that level.
        size_t offset = 0;
        // Levels lie one after another, largest first. The loop adds 256, 128 and 64 squared,
        // 65536 + 16384 + 4096 = 86016, where level 3 begins.
        for (uint32_t a = 256; a > 32; a >>= 1)
            offset += size_t(a) * a;
        EXPECT_EQ(RecordingDevice::level_bytes(record->texture, 3),
                  std::vector<uint8_t>(chain + offset, chain + offset + 32 * 32));
        // The last level is a single byte, after the 87380 bytes of the eight larger levels.
        EXPECT_EQ(RecordingDevice::level_bytes(record->texture, 8), std::vector<uint8_t>(chain + 87380, chain + 87381));
        record->texture->Release();
        // The record comes from the heap and does not release its texture when deleted here, so
        // both steps are the caller's.
        delete record;
    }
}
