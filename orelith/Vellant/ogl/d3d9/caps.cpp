// Capabilities of the Direct3D 9 device, the environment switches and the usability check.

#include "ogl/d3d9/caps.h"

#include "x-log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace TN {
namespace OGL {

namespace dx9_caps {

// Turns a Direct3D 9 caps record into the DX9Caps that the context works from. Limits, shader
// versions and flags are copied first, then the environment switches lower the limits, and only
// then are usability and the shader profiles decided, so a lowered limit can itself make the
// device unusable. The switches live in one process-wide record filled under a once flag, and the
// usability rules sit in a table that serves both the decision and the printed reasons.
struct Switches {
    int texture_units = 0;
    int texture_size = 0;
};

// An unset variable leaves its field 0, and atoi gives 0 for text without a leading number;
// dx9_caps_from takes 0 or less as no limit.
const Switches &switches()
{
    static std::once_flag once;
    static Switches values;
    std::call_once(once, [] {
        if (const char *units = std::getenv("TN_MAX_TEXTURE_UNITS"))
            values.texture_units = std::atoi(units);
        if (const char *size = std::getenv("TN_MAX_TEXTURE_SIZE"))
            values.texture_size = std::atoi(size);
    });
    return values;
}

struct MissingPiece {
    bool (*missing)(const DX9Caps &);
    const char *text;
};

// Each entry pairs a test that is true when the piece is missing with the text printed for it, so
// a new requirement needs only a new row.
const MissingPiece kMissing[] = {
    {[](const DX9Caps &c) { return c.texture_units < 2; }, "; need two or more texture units"},
    {[](const DX9Caps &c) { return !(c.flags & DX9Caps::kNonPowerOfTwo); }, "; need non-power-of-two textures"},
    {[](const DX9Caps &c) { return c.vs_major < 2; }, "; need vertex shader 2.0 or greater"},
    {[](const DX9Caps &c) { return c.ps_major < 2; }, "; need pixel shader 2.0 or greater"},
};

} // namespace dx9_caps

void dx9_caps_from(const D3DCAPS9 &d, DX9Caps *caps)
{
    *caps = DX9Caps();
    caps->texture_units = d.MaxTextureBlendStages;
    // The product is taken in 64 bits and then clamped: 2,000,000,000 primitives would give
    // 6,000,000,000 vertices and are stored as 4294967295.
    caps->max_vertices = uint32_t(std::min<uint64_t>(uint64_t(d.MaxPrimitiveCount) * 3, UINT32_MAX));
    caps->max_vertex_index = d.MaxVertexIndex;
    caps->max_texture_width = d.MaxTextureWidth;
    caps->max_texture_height = d.MaxTextureHeight;
    caps->max_anisotropy = d.MaxAnisotropy;
    // The low word of a shader version holds major and minor in one byte each: 0xfffe0300 gives
    // major 3, minor 0.
    caps->vs_major = (d.VertexShaderVersion >> 8) & 0xff;
    caps->vs_minor = d.VertexShaderVersion & 0xff;
    caps->ps_major = (d.PixelShaderVersion >> 8) & 0xff;
    caps->ps_minor = d.PixelShaderVersion & 0xff;

    const bool pow2 = d.TextureCaps & D3DPTEXTURECAPS_POW2;
    const bool conditional = d.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // A device with the conditional bit still takes such textures, but without mipmaps, which is
    // why the next test also demands that the bit be clear.
    if (!pow2 || conditional)
        caps->flags |= DX9Caps::kNonPowerOfTwo;
    if ((d.TextureCaps & D3DPTEXTURECAPS_MIPMAP) && !pow2 && !conditional)
        caps->flags |= DX9Caps::kNonPowerOfTwoMipmaps;
    if (d.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER)
        caps->flags |= DX9Caps::kBorderAddressing;

    const dx9_caps::Switches &s = dx9_caps::switches();
    if (s.texture_units > 0 && uint32_t(s.texture_units) < caps->texture_units) {
        caps->texture_units = uint32_t(s.texture_units);
        x_warn("Tarnel: maximum %d texture units\n", s.texture_units);
    }
    if (s.texture_size > 0 && (uint32_t(s.texture_size) < caps->max_texture_width ||
                               uint32_t(s.texture_size) < caps->max_texture_height)) {
        caps->max_texture_width = caps->max_texture_height = uint32_t(s.texture_size);
        x_warn("Tarnel: maximum texture %d pixels\n", s.texture_size);
    }

    caps->usable = true;
    for (const dx9_caps::MissingPiece &piece : dx9_caps::kMissing)
        caps->usable &= !piece.missing(*caps);
    if (!caps->usable) {
        x_warn("Tarnel: unsupported graphics hardware");
        for (const dx9_caps::MissingPiece &piece : dx9_caps::kMissing)
            if (piece.missing(*caps))
                x_warn("%s", piece.text);
        x_warn("\n");
    }
    // Both versions must reach 3, because the two profiles are chosen as a pair.
    const bool three = caps->vs_major >= 3 && caps->ps_major >= 3;
    caps->vertex_profile = three ? "vs_3_0" : "vs_2_0";
    caps->pixel_profile = three ? "ps_3_0" : "ps_2_0";
    // fwidth needs the 3.0 profiles: a pixel-shader-3 device with vertex shader 2 compiles for
    // ps_2_0 and draws its edges through the edge textures.
    if (three)
        caps->flags |= DX9Caps::kProceduralEdges;
}

void dx9_read_caps(IDirect3DDevice9 *device, DX9Caps *caps)
{
    D3DCAPS9 d = {};
    // A failed read falls back to an all-zero record, which fails the texture unit and shader
    // tests, so the device ends up unusable instead of half described.
    if (device == nullptr || FAILED(device->GetDeviceCaps(&d)))
        d = D3DCAPS9();
    dx9_caps_from(d, caps);
}

bool dx9_image_too_large(const DX9Caps &caps, int32_t width, int32_t height)
{
    // Widening to 64 bits keeps the signed size and the unsigned limit comparable; a side equal to
    // the limit still fits.
    if (int64_t(width) <= int64_t(caps.max_texture_width) && int64_t(height) <= int64_t(caps.max_texture_height))
        return false;
    x_warn("Tarnel: %d by %d image is too large for GPU, ignoring\n", int(width), int(height));
    return true;
}

} // namespace OGL
} // namespace TN
