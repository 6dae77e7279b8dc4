// Texture records, the format table, level uploads and edge textures of the Direct3D 9 back end.

#include "ogl/d3d9/texture.h"

#include "ogl/d3d9/edge-chains.h"
#include "ogl/primitive.h"

#include <Dravia/DRBlt.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace TN {
namespace OGL {

namespace dx9_texture {

constexpr float kEdgeLodBias = -0.25f;
constexpr uint32_t kEdgeMaxAnisotropy = 8;

// Indexed by pixel format number. The second value is the width in bits of the units whose bytes
// are reversed on upload, 0 for a plain copy: with 32, bytes A R G B become B G R A, the memory
// order of D3DFMT_A8R8G8B8.
const DX9Format kFormats[] = {
    {D3DFMT_A8R8G8B8, 32, 4, kSourceTexel},     // 0 ARGB8888
    {D3DFMT_A8R8G8B8, 0, 4, kSourceTexel},      // 1 BGRA8888
    {D3DFMT_X8R8G8B8, 32, 4, kSourceTexel},     // 2 XRGB8888
    {D3DFMT_X8R8G8B8, 0, 4, kSourceTexel},      // 3 BRGX8888
    {D3DFMT_X1R5G5B5, 16, 2, kSourceTexel},     // 4 XRGB1555
    {D3DFMT_X1R5G5B5, 0, 2, kSourceTexel},      // 5 BGRX5551
    {D3DFMT_UYVY, 0, 2, kSourceTexel},          // 6 CbYCrY8
    {D3DFMT_YUY2, 0, 2, kSourceTexel},          // 7 YCbYCr8
    {D3DFMT_A8, 0, 1, kSourceTexel},            // 8 S8
    {D3DFMT_L8, 0, 1, kSourceRed},              // 9 A8, red replicated
};

// SetSamplerState takes a DWORD but reads the LOD bias as float bits. -0.25 must arrive as
// 0xBE800000; an ordinary conversion would truncate it to 0.
DWORD float_bits(float value)
{
    DWORD d;
    std::memcpy(&d, &value, sizeof d);
    return d;
}

} // namespace dx9_texture

const DX9Format *dx9_format(uint32_t pixel_format)
{
    constexpr uint32_t count = sizeof dx9_texture::kFormats / sizeof dx9_texture::kFormats[0];
    return pixel_format < count ? &dx9_texture::kFormats[pixel_format] : nullptr;
}

namespace dx9_texture {

// Formats whose texels the device reads with alpha 1 whatever their bytes.
bool reads_opaque(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_UYVY || format == D3DFMT_YUY2;
}

// Whether every A8R8G8B8 texel of the locked level has alpha 255.
bool all_alpha_full(const D3DLOCKED_RECT &locked, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by the pitch, which may exceed width * 4; padding bytes are never
        // examined.
        const auto *row = static_cast<const uint8_t *>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
        // ANDing the row's texels keeps a bit only if every texel has it, so alphas ff and 7f
        // leave 7f and the test fails.
        uint32_t all = 0xffffffffu;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, row + size_t(x) * 4, 4);
            all &= texel;
        }
        if ((all >> 24) != 0xff)
            return false;
    }
    return true;
}

} // namespace dx9_texture

// A texture already in the record is reused without comparing size or format, so they must match
// those it was created with. After a failed lock the texture stays in the record, with earlier
// levels already written.
bool dx9_upload_levels(IDirect3DDevice9 *device, DX9Texture *record, const DX9Format &format, uint32_t width,
                       uint32_t height, uint32_t level_count, const DX9Level *levels)
{
    // Cleared first, so that a failed upload can't leave an old claim of opacity standing.
    record->opaque = false;
    if (width == 0 || height == 0 || level_count == 0)
        return false;
    if (record->texture == nullptr &&
        FAILED(device->CreateTexture(width, height, level_count, 0, format.format, D3DPOOL_MANAGED, &record->texture,
                                     nullptr))) {
        record->texture = nullptr;
        return false;
    }
    // Starts true for formats that read as opaque, and provisionally for A8R8G8B8, whose texels
    // are scanned level by level below.
    bool opaque = dx9_texture::reads_opaque(format.format) || format.format == D3DFMT_A8R8G8B8;
    for (uint32_t level = 0; level < level_count; ++level) {
        D3DLOCKED_RECT locked;
        if (FAILED(record->texture->LockRect(level, &locked, nullptr, 0)))
            return false;
        const uint64_t row = uint64_t(width) * format.bytes_per_pixel;
        // The swap takes its width in pixels, the copy in bytes.
        if (format.swap)
            DRBlt_swapBytes(size_t(width), size_t(height), levels[level].pixels, locked.pBits, levels[level].row_bytes,
                            locked.Pitch, format.swap == 16 ? kDRBltSwap16 : kDRBltSwap32);
        else
            DRBlt_copyBytes(size_t(row), size_t(height), levels[level].pixels, locked.pBits, levels[level].row_bytes,
                            locked.Pitch);
        // Scans the locked copy, where alpha is already in device order, and so must run before
        // UnlockRect ends access to it. One translucent level stops further scans.
        if (opaque && format.format == D3DFMT_A8R8G8B8)
            opaque = dx9_texture::all_alpha_full(locked, width, height);
        record->texture->UnlockRect(level);
        // Each side halves but stays at least 1, as Direct3D sizes its levels: 5x2, 2x1, 1x1.
        width = std::max(1u, width >> 1);
        height = std::max(1u, height >> 1);
    }
    // Advanced only once all levels are in, so a failed upload leaves the stamp as it was.
    ++record->stamp;
    record->opaque = opaque;
    return true;
}

// A null record applies the values of a fresh DX9Texture, so the sampler keeps nothing of the
// previous texture's settings.
void dx9_apply_texture(IDirect3DDevice9 *device, uint32_t sampler, const DX9Texture *record)
{
    static const DX9Texture kDefault;
    const DX9Texture &r = record ? *record : kDefault;
    device->SetTexture(sampler, r.texture);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, r.address);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, r.address);
    device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, r.mag_filter);
    device->SetSamplerState(sampler, D3DSAMP_MINFILTER, r.min_filter);
    device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, r.mip_filter);
    device->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, dx9_texture::float_bits(r.lod_bias));
    device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, r.max_anisotropy);
}

// The chain holds square one-byte levels back to back, largest first, without row padding: a level
// of side 64 takes 4096 bytes and side 32 follows directly. The caller receives a new record, or
// null on failure.
DX9Texture *make_edge_texture(IDirect3DDevice9 *device, const DX9Caps &caps, const uint8_t *chain)
{
    if (chain == nullptr)
        return nullptr;
    auto *record = new (std::nothrow) DX9Texture;
    if (record == nullptr)
        return nullptr;
    DX9Level levels[kEdgeChainLevels];
    const uint8_t *level = chain;
    uint32_t size = kEdgeChainSize;
    for (uint32_t i = 0; i < kEdgeChainLevels; ++i, size >>= 1) {
        levels[i] = {level, ptrdiff_t(size)};
        level += size_t(size) * size;
    }
    static const DX9Format kL8 = {D3DFMT_L8, 0, 1, kSourceRed};
    if (!dx9_upload_levels(device, record, kL8, kEdgeChainSize, kEdgeChainSize, kEdgeChainLevels, levels)) {
        // The upload can fail after creating the texture, so the texture is released before its
        // record goes.
        if (record->texture)
            record->texture->Release();
        delete record;
        return nullptr;
    }
    // With border addressing, reads outside the image give the border colour; clamping repeats the
    // outermost texels instead.
    record->address = (caps.flags & DX9Caps::kBorderAddressing) ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
    record->mag_filter = D3DTEXF_POINT;
    record->min_filter = D3DTEXF_LINEAR;
    record->mip_filter = D3DTEXF_LINEAR;
    record->lod_bias = dx9_texture::kEdgeLodBias;
    // A device limit of 4 stays 4, while 16 is cut to 8.
    record->max_anisotropy = std::min(caps.max_anisotropy, dx9_texture::kEdgeMaxAnisotropy);
    record->stamp = 0;
    return record;
}

} // namespace OGL
} // namespace TN
