#ifndef ORELITH_DX9_TEST_SUPPORT_H
#define ORELITH_DX9_TEST_SUPPORT_H

// Device capabilities for the Direct3D 9 tests.

#include "ogl/d3d9/caps.h"

namespace DX9Test {

// Capabilities that satisfy every need of the context (shader model 3, border addressing,
// mipmaps, 8 texture units, 4096-pixel textures); tests change one field from here.
inline D3DCAPS9 good_caps()
{
    D3DCAPS9 d = {};
    d.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    d.TextureAddressCaps = D3DPTADDRESSCAPS_BORDER;
    d.MaxTextureWidth = d.MaxTextureHeight = 4096;
    d.MaxAnisotropy = 16;
    d.MaxTextureBlendStages = 8;
    d.MaxPrimitiveCount = 0xffff;
    d.MaxVertexIndex = 0xffff;
    d.VertexShaderVersion = D3DVS_VERSION(3, 0);
    d.PixelShaderVersion = D3DPS_VERSION(3, 0);
    return d;
}

// Changes of good capabilities that make a device unusable, each with the line it prints.
struct UnusableCaps {
    void (*change)(D3DCAPS9 *);
    const char *message;
};

inline const UnusableCaps unusable_caps[] = {
    {[](D3DCAPS9 *d) { d->MaxTextureBlendStages = 1; },
     "Tarnel: unsupported graphics hardware; need two or more texture units\n"},
    {[](D3DCAPS9 *d) { d->TextureCaps |= D3DPTEXTURECAPS_POW2; },
     "Tarnel: unsupported graphics hardware; need non-power-of-two textures\n"},
    {[](D3DCAPS9 *d) {
         d->VertexShaderVersion = D3DVS_VERSION(1, 1);
         d->PixelShaderVersion = D3DPS_VERSION(1, 4);
     },
     "Tarnel: unsupported graphics hardware; need vertex shader 2.0 or greater; need pixel shader 2.0 or "
     "greater\n"},
    {[](D3DCAPS9 *d) { *d = D3DCAPS9(); },
     "Tarnel: unsupported graphics hardware; need two or more texture units; need vertex shader 2.0 or greater; "
     "need pixel shader 2.0 or greater\n"},
};

} // namespace DX9Test

#endif
