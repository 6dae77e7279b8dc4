#ifndef ORELITH_OGL_D3D9_TEXTURE_H
#define ORELITH_OGL_D3D9_TEXTURE_H

// Texture records of the Direct3D 9 back end (one per bound image, one inside every surface, one
// per edge image), the pixel-format table, level uploads and the edge textures.
//
// Used on the thread that renders with the device.

#include "d3d9/d3d9.h"
#include "ogl/d3d9/caps.h"

#include <cstddef>
#include <cstdint>

namespace TN {
namespace OGL {

struct DX9Texture {
    IDirect3DTexture9 *texture = nullptr;       // one reference, or null
    uint32_t address = D3DTADDRESS_WRAP;        // for u and v
    uint32_t mag_filter = D3DTEXF_POINT;
    uint32_t min_filter = D3DTEXF_POINT;
    uint32_t mip_filter = D3DTEXF_NONE;
    float lod_bias = 0;
    uint32_t max_anisotropy = 1;
    uint16_t stamp = 0;                         // bumped whenever the filters change
    bool opaque = false;                        // every texel as uploaded reads alpha 1
};

// How a pixel format (0-9) becomes a texture: its format, the byte swap of its rows (0, 16 or 32)
// and the source kind it is read with. Null for other formats (not uploaded).
struct DX9Format {
    D3DFORMAT format;
    uint8_t swap;
    uint8_t bytes_per_pixel;
    uint8_t source_kind;
};
const DX9Format *dx9_format(uint32_t pixel_format);

// One source level: its first row and row bytes.
struct DX9Level {
    const uint8_t *pixels;
    ptrdiff_t row_bytes;
};

// Creates the record's texture on first upload (levels as given, managed pool) and copies each
// level (sizes halving, not below 1) into it. Sizes are computed in 64 bits. False when the
// texture cannot be made or a level cannot be locked. Notes in the record whether every texel of
// every level reads alpha 1 (a format without alpha, or A8R8G8B8 texels all of alpha 255).
bool dx9_upload_levels(IDirect3DDevice9 *device, DX9Texture *record, const DX9Format &format, uint32_t width,
                       uint32_t height, uint32_t level_count, const DX9Level *levels);

// Sets the record as the sampler's texture with its seven sampler states (null: unbinds with the
// default states).
void dx9_apply_texture(IDirect3DDevice9 *device, uint32_t sampler, const DX9Texture *record);

// A 256 x 256 L8 texture of nine levels from a decoded edge chain: border addressing when the
// device has it, else clamp; point magnification, linear minification and mip filter, bias -0.25,
// anisotropy the device's at most 8. Null when the chain is null or the texture cannot be made;
// the caller deletes the record after releasing its texture.
DX9Texture *make_edge_texture(IDirect3DDevice9 *device, const DX9Caps &caps, const uint8_t *chain);

} // namespace OGL
} // namespace TN

#endif
