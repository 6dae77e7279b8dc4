#ifndef ORELITH_D3D9_GL_DEVICE_H
#define ORELITH_D3D9_GL_DEVICE_H

// A Direct3D-9-shaped device drawing with OpenGL 3.3 core through EGL (the host's display, or one
// of its own: Mesa's surfaceless platform, else a 1 x 1 pbuffer of the default display), with no window: the back buffer is a
// framebuffer object of the requested size that the host reads back.
//
// Emulated: managed textures keep a copy of each level and upload it at UnlockRect; formats map
// to GL formats with swizzles (X formats read alpha 1, A8 alpha only, L8 replicated), UYVY and
// YUY2 are converted to RGBA on the CPU (BT.601, video range); border addressing has a transparent
// border; D3DCOLOR vertex colours arrive as Direct3D delivers them; pixel centres and row order
// follow Direct3D 9 (rows top-down in memory); programs are linked per vertex / pixel pair; constants
// are kept per program (each program reads what its constant table last set; the device's
// Set*ShaderConstantF registers are accepted but not read); with no shaders set a built-in program
// draws the vertex colour through world x view x projection. Culling is not emulated (the
// renderer draws with culling off). Depth and stencil do not exist.
//
// Draws are gathered while the state they are made in stays the same and reach GL as one draw
// when anything changes, at a clear, a read-back or Present (see gl-draw-batch.h); an error the
// driver would report for a gathered draw is not returned by the call that made it.
//
// Threads: a device and its objects are used by one thread at a time, any thread, as
// d3d9/gl-device-c.h says. Every call of the device and of its objects first takes the device for
// the calling thread, for the call or from BeginScene to EndScene; only AddRef, a Release that does
// not drop the last reference, a vertex declaration's Release, GetDeviceCaps and a texture's
// GetLevelCount, which neither read nor change anything another thread could be changing, take
// nothing. While another thread holds the device, a call does nothing, asks neither EGL nor the
// driver anything and answers E_FAIL (BeginScene too; false from the functions below), and the
// device writes a line on the standard error stream at most once a second. The last Release of a
// texture, surface or shader is the exception: it answers 0, the reference is gone, and the thread
// holding the device deletes the object when it gives the device back. The device's own last
// Release is refused like any call (it keeps its reference and answers 1). Holding the
// device, each call that needs its EGL context makes it current on the calling thread and hands the
// thread back its own binding when it returns; between BeginScene and EndScene (both on one thread)
// the device stays held and the context current there, and the host keeps its own contexts off
// that thread until EndScene (other devices may be used there: they switch and switch back). A call
// whose context cannot be made current does nothing and answers E_FAIL likewise, with one line on
// the standard error stream. BeginScene twice on one thread, or EndScene outside a scene or on
// another thread, is D3DERR_INVALIDCALL. A scene whose thread ends before EndScene is given back when
// that thread ends, as if EndScene had come from there (BeginScene answers E_OUTOFMEMORY where the
// thread's end cannot be watched). A thread cancelled with pthread_cancel inside a scene gives the
// scene back only where it is cancelled at a cancellation point; a loop of device calls may have
// none, and such a thread keeps the device until it ends. A refused thread is not queued: to have
// every call succeed, threads take turns with a lock of their own.
//
// No setting of the process changes: a host drawing frame after frame with Mesa's llvmpipe may
// raise glibc's heap trim threshold itself (d3d9/gl-device-c.h says what it buys).

#include "d3d9/d3d9.h"
#include "d3d9/d3d9-export.h"

#include <string>

namespace TN {
namespace D3D9 {

// Caps reported by the GL device: pixel and vertex shader 3.0, non-power-of-two textures with
// mipmaps, border addressing, 8 texture stages, textures up to the GL limit.
// Returns null with *error set when EGL or an OpenGL 3.3 core context cannot be had.
X_D3D9_EXPORT IDirect3DDevice9 *create_gl_device(uint32_t width, uint32_t height, std::string *error);
// The same on the host's EGL display (an EGLDisplay; null: a display of its own as above), which
// is initialised when it is not yet and never terminated.
X_D3D9_EXPORT IDirect3DDevice9 *create_gl_device(void *egl_display, uint32_t width, uint32_t height,
                                                 std::string *error);

// The OpenGL calls a GL device has made since it was created, and the draws among them: a
// device sends consecutive draws made in one state as one draw, so these tell how much a frame
// asks of the driver. False when device is not a GL device, or another thread holds it.
struct GLDeviceCalls {
    uint64_t calls;
    uint64_t draws;
};
X_D3D9_EXPORT bool gl_device_calls(IDirect3DDevice9 *device, GLDeviceCalls *calls);

// Copies the back buffer (top row first, 32-bit pixels with bytes B, G, R, A in memory) to
// pixels; false when device is not a GL device, or it cannot read (d3d9/gl-device-c.h).
X_D3D9_EXPORT bool read_gl_device_pixels(IDirect3DDevice9 *device, void *pixels, size_t row_bytes);

} // namespace D3D9
} // namespace TN

// For C hosts: d3d9/gl-device-c.h.
#include "d3d9/gl-device-c.h"

#endif
