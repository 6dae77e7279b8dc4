#ifndef ORELITH_OGL_D3D9_CAPS_H
#define ORELITH_OGL_D3D9_CAPS_H

// What the Direct3D 9 back end reads of its device: limits, shader versions, capability flags,
// whether the device is usable and the shader profiles to compile for.
//
// The switches "TN_MAX_TEXTURE_UNITS" and "TN_MAX_TEXTURE_SIZE" are read from the environment the
// first time any context reads capabilities (once per process, thread-safe); each reading then
// lowers the device's limits and prints what it lowered (once per context).

#include "d3d9/d3d9.h"

#include <cstdint>

namespace TN {
namespace OGL {

struct DX9Caps {
    enum : uint32_t {
        kProceduralEdges = 0x1,     // coverage computed in the pixel program (3.0 profiles)
        kNonPowerOfTwo = 0x2,
        kNonPowerOfTwoMipmaps = 0x4,
        kBorderAddressing = 0x8,
    };

    uint32_t max_texture_width = 0;
    uint32_t max_texture_height = 0;
    uint32_t max_anisotropy = 0;
    uint32_t texture_units = 0;
    uint32_t max_vertex_index = 0;
    uint32_t max_vertices = 0;      // per draw: three times the primitive count
    uint32_t vs_major = 0, vs_minor = 0, ps_major = 0, ps_minor = 0;
    uint32_t flags = 0;
    bool usable = false;
    const char *vertex_profile = "vs_2_0";
    const char *pixel_profile = "ps_2_0";
};

// Reads caps from the device, applies the switches, then decides usability (printing
// "Tarnel: unsupported graphics hardware" with each missing piece when it is not) and the profiles.
void dx9_read_caps(IDirect3DDevice9 *device, DX9Caps *caps);

// The same from a caps record (what dx9_read_caps does after GetDeviceCaps).
void dx9_caps_from(const D3DCAPS9 &device_caps, DX9Caps *caps);

// True (after printing "Tarnel: %d by %d image is too large for GPU, ignoring\n") when an image
// of that size cannot be a texture of the device.
bool dx9_image_too_large(const DX9Caps &caps, int32_t width, int32_t height);

} // namespace OGL
} // namespace TN

#endif
