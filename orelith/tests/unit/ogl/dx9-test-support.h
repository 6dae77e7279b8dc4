#ifndef ORELITH_DX9_TEST_SUPPORT_H
#define ORELITH_DX9_TEST_SUPPORT_H

// Device capabilities for the Direct3D 9 tests.

#include "ogl/dx9-caps.h"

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

} // namespace DX9Test

#endif
