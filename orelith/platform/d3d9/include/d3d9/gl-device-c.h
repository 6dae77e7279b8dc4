#ifndef ORELITH_D3D9_GL_DEVICE_C_H
#define ORELITH_D3D9_GL_DEVICE_C_H

/* The OpenGL device for C hosts (liborelith-d3d9): the Direct3D-9-shaped device that a host hands
   to TNRenderOGLNew with kTNRenderDX9Callbacks. It draws into an offscreen back buffer of the given
   size through EGL and OpenGL 3.3 core; the host reads the pixels back.

   Threads: a device, with every renderer drawing on it, is used by one thread at a time, and by
   any thread: made on one, drawn into on another, read back on a third. The device keeps to that
   itself: each of its calls, and each call on its textures, surfaces and shaders, first takes the
   device for the calling thread, for the span of the call, or from BeginScene to EndScene of the
   device's C++ interface (<d3d9/d3d9.h>). While one thread holds it, a call from any other thread
   is refused before it reaches EGL, the driver or the device's state: it draws, reads and changes
   nothing and fails (false below, E_FAIL from the device's own calls; a renderer skips the frame
   and prints "Tarnel: rendering error 80004005", at most once a second with how often it repeated
   in between). The device then writes a line to the standard
   error stream, "orelith-d3d9: the device is in use on another thread ...", at most once a second,
   with how often calls were refused since the line before (which may be up to two seconds back,
   or longer: the line says so). Two threads that call one device without taking turns thus see
   some of their calls fail, and nothing worse. A refused call waits for nothing and queues for
   nothing: a thread that keeps calling can take the device again each time it is free and keep
   the other out for as long as it calls (every call of the other refused), so a host that needs
   every call to succeed makes its threads take turns with a lock of its own (a mutex around the
   calls, or around each scene).

   A scene whose thread ends inside it (the thread returns, or calls pthread_exit, before
   EndScene) is given back when that thread ends: its deferred objects are deleted then, and the
   device is free for any thread and ends at its last release as usual. A thread cancelled with
   pthread_cancel inside a scene gives the scene back only where it is cancelled at a cancellation
   point; a loop of device calls may have none, and such a thread keeps the device until it ends.
   liborelith-d3d9, and the EGL library it loaded, must stay loaded while any of its devices exists
   or any thread is inside a scene: unloading it earlier (dlclose) crashes the process when that
   thread ends.

   Each call that draws or reads makes the device's EGL context current on the calling thread and,
   before it returns, makes current again what was current there before: the host's own EGL
   context, or none. The next call may then come from any thread, and a host that keeps a context
   of its own current on the thread keeps it. Taking the device costs one atomic compare-and-swap;
   the hand-over of the context three EGL calls, six when the host has a context current (with
   libglvnd each makes a system call), and what the driver does to take a context over
   (bench/bench_d3d9_handover.cpp measures it). Between BeginScene and EndScene the device stays
   taken and the context current on the thread that began the scene, with no hand-over at each
   call; the host then leaves that thread's EGL binding alone until EndScene, which must come from
   the same thread. A renderer draws each frame in a scene of its own unless the host has begun one.

   A call on the thread holding the device that still cannot make the context current, because the
   host made it current on another thread with its own eglMakeCurrent, or because EGL fails, draws
   and reads nothing: it writes one line to the standard error stream, beginning "orelith-d3d9: ",
   and fails as above. Those lines are not repeated until a call has succeeded again.

   The device changes no setting of the process. Mesa's llvmpipe takes a few megabytes for each
   frame and frees them once the frame is drawn; glibc hands them back to the system and the next
   frame faults every page in again, which can cost more than the drawing. A host drawing frame
   after frame may keep them by raising glibc's heap trim threshold before its first frame:
   mallopt(M_TRIM_THRESHOLD, 64 << 20) from <malloc.h>, or the environment variable
   GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864. That is the host's choice: the process then
   keeps up to 64 MB of freed memory, and glibc no longer adjusts its thresholds by itself
   (README.md, "Drawing frame after frame"). */

#include <d3d9/d3d9-export.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct IDirect3DDevice9;
extern "C" {
#else
typedef struct IDirect3DDevice9 IDirect3DDevice9;
#endif

/* A device with a back buffer of width x height on an EGL display of its own: Mesa's surfaceless
   platform when it starts, else the default display with a 1 x 1 pbuffer. Null when either side
   is 0, larger than the largest texture, or EGL or OpenGL 3.3 core cannot start. Set up on the
   calling thread, which has its own EGL binding (context and client API) back when this returns.
   No setting of the process changes (allocator settings: above). */
X_D3D9_EXPORT IDirect3DDevice9 *x_d3d9_gl_device_new(uint32_t width, uint32_t height);

/* The same on the host's EGL display (an EGLDisplay; null: as x_d3d9_gl_device_new). The display
   is initialised when it is not yet and never terminated: it stays the host's. The device's
   context is current without a surface when the display offers EGL_KHR_surfaceless_context,
   else on a 1 x 1 pbuffer of its own. */
X_D3D9_EXPORT IDirect3DDevice9 *x_d3d9_gl_device_new_with_display(void *egl_display, uint32_t width,
                                                                  uint32_t height);

/* The host's set-up the renderer reads every frame: world and view identity, a projection mapping
   the back buffer's pixels (0 .. width, 0 .. height) to clip space with y growing downwards
   (top_down) or upwards, and the viewport over the whole back buffer. A renderer drawing into a
   top_down device is made with kTNRenderFeatureTopDown, one drawing into a y-up device without.
   Only the device's state changes: its context is not made current. Each of the settings is a call
   of its own: while another thread holds the device, those refused are not made. */
X_D3D9_EXPORT void x_d3d9_gl_device_set_pixel_projection(IDirect3DDevice9 *device, uint32_t width, uint32_t height,
                                                         bool top_down);

/* A rectangle of the device's target in pixels, x1 <= x < x2 and y1 <= y < y2, with y = 0 the top
   row (the first row x_d3d9_gl_device_read_pixels gives), whichever way the projection runs. */
typedef struct x_d3d9_rect {
    int32_t x1, y1, x2, y2;
} x_d3d9_rect;

/* Sets the pixels of the rectangles (count 0: the whole target) of the device's current target to
   color (0xAARRGGBB, premultiplied), inside the viewport and, when the scissor test is on, the
   scissor rectangle: the device's Clear of the target. The renderer never clears what it draws
   into; a host whose layers are not opaque everywhere clears the update's region with this before
   each frame, or earlier frames show through. Works on any Direct3D 9 device. False for a null
   device, rects null with a count, or an error of the device (another thread holds it, or its
   context cannot be made current on this thread: nothing is cleared). */
X_D3D9_EXPORT bool x_d3d9_gl_device_clear(IDirect3DDevice9 *device, uint32_t count, const x_d3d9_rect *rects,
                                          uint32_t color);

/* Copies the back buffer to pixels: top row first, 32-bit pixels with bytes B, G, R, A in memory
   (premultiplied), row_bytes apart (at least 4 x width; the buffer holds height rows). False for
   null pixels, a device that is not an OpenGL device, a device another thread holds or a context
   that cannot be made current on this thread (pixels unchanged), or an OpenGL error. */
X_D3D9_EXPORT bool x_d3d9_gl_device_read_pixels(IDirect3DDevice9 *device, void *pixels, size_t row_bytes);

/* Releases the device; null is ignored. Renderers do not hold a reference: destroy every renderer
   drawing with the device (TNRenderOGLDestroy) first. A scene the calling thread left open ends.
   While another thread holds the device, the release is refused like any call: the device stays,
   and the host releases it once that thread is done with it. On a thread that cannot have the
   context (the host made it current elsewhere), the context and its objects are left for EGL to
   destroy once the thread holding it lets it go. */
X_D3D9_EXPORT void x_d3d9_gl_device_release(IDirect3DDevice9 *device);

#ifdef __cplusplus
}
#endif

#endif
