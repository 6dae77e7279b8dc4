#ifndef ORELITH_D3D9_GL_DEVICE_C_H
#define ORELITH_D3D9_GL_DEVICE_C_H

/* The OpenGL device for C hosts: a device of the given size (null when EGL or OpenGL 3.3 cannot
   start), its set-up for the layer renderer (d3d9/pixel-projection.h), its pixels (top row first,
   bytes B, G, R, A) and its release. One thread at a time. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct IDirect3DDevice9;
extern "C" {
#else
typedef struct IDirect3DDevice9 IDirect3DDevice9;
#endif

IDirect3DDevice9 *x_d3d9_gl_device_new(uint32_t width, uint32_t height);
void x_d3d9_gl_device_set_pixel_projection(IDirect3DDevice9 *device, uint32_t width, uint32_t height, bool top_down);
bool x_d3d9_gl_device_read_pixels(IDirect3DDevice9 *device, void *pixels, size_t row_bytes);
void x_d3d9_gl_device_release(IDirect3DDevice9 *device);

#ifdef __cplusplus
}
#endif

#endif
