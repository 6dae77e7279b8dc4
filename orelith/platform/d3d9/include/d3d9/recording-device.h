#ifndef ORELITH_D3D9_RECORDING_DEVICE_H
#define ORELITH_D3D9_RECORDING_DEVICE_H

// A device for tests: it draws nothing, reports the caps it is given, keeps textures in memory
// (every level lockable, render targets included) and records each call as a line of text, e.g.
// "SetRenderState 27 1", "SetScissorRect 0 90 10 100", "Clear 0 1 00000000", "CreateTexture 64 64 1 1 21 0",
// "DrawPrimitiveUP 4 2 48" (a Clear with rectangles adds each: "Clear 1 1 ff204060 10 20 30 50").
// Shaders are accepted from D3DXCompileShader buffers.
//
// Used on one thread.

#include "d3d9/d3d9.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TN {
namespace D3D9 {

class RecordingDevice;

// A new device with one reference; caps are what GetDeviceCaps reports.
RecordingDevice *create_recording_device(const D3DCAPS9 &caps, uint32_t width, uint32_t height);

class RecordingDevice : public IDirect3DDevice9 {
public:
    std::vector<std::string> calls;
    D3DCAPS9 caps = {};
    // Makes CreateTexture fail (out of video memory) while set.
    bool fail_textures = false;

    // Lines of calls whose text starts with prefix.
    std::vector<std::string> calls_starting(const std::string &prefix) const;
    // The bytes of a texture level as last unlocked, row by row without padding.
    static std::vector<uint8_t> level_bytes(IDirect3DTexture9 *texture, UINT level);
    static uint32_t level_pitch(IDirect3DTexture9 *texture, UINT level);
};

} // namespace D3D9
} // namespace TN

#endif
