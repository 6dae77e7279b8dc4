#ifndef ORELITH_TNRENDEROGL_H
#define ORELITH_TNRENDEROGL_H

/* Renderers: a renderer draws render updates (TNRenderUpdate.h) into the host's Direct3D 9 device or,
   with the software back end, into pixels the host provides. A host chooses the back end by the
   callbacks record it passes to TNRenderOGLNew and never names a class.

   A renderer is used by one thread at a time; TNRenderOGLRender is not re-entrant. No function
   checks for a null renderer. The host's device must stay valid until TNRenderOGLDestroy, and
   TNRenderOGLSetGLContext must be called before the device is replaced. */

#include <Orelith/TNBase.h>
#include <Orelith/TNRenderUpdate.h>
#include <Dravia/DRColor.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef struct TNRenderOGL *TNRenderOGLRef;

/* The back end: create makes a renderer for device (and argument), or gives null. It runs on the
   thread that calls TNRenderOGLNew, with nothing locked; a host's own record may call one of the
   library's create functions and do more around it. It must return normally (TNBase.h): an
   exception that leaves it is reported, and TNRenderOGLNew gives null. */
typedef struct TNRenderCallbacks {
    TNRenderOGLRef (*create)(void *device, void *argument);
} TNRenderCallbacks;

/* Direct3D 9: device is the host's IDirect3DDevice9. TNRenderOGLRender draws inside the host's
   scene (BeginScene .. EndScene) when the host has begun one, else inside one of its own. A frame
   whose scene the device refuses (the OpenGL device of <d3d9/gl-device-c.h> while another thread
   holds it) draws nothing and prints "Tarnel: rendering error %x" with the device's answer: once,
   then at most once a second for each renderer, with how often it came in between. */
TN_EXTERN const TNRenderCallbacks kTNRenderDX9Callbacks;
/* Software: device and argument are ignored; pixels come from TNRenderSoftwareSetDestination. */
TN_EXTERN const TNRenderCallbacks kTNRenderSoftwareCallbacks;

/* Feature flags, ORed with the process-wide ones (TNRenderSetGlobalFeatureFlags). */
enum {
    kTNRenderFeatureTopDown = 0x1,              /* y = 0 is a frame's first row (see below) */
    kTNRenderFeatureFlipContents = 0x2,
    kTNRenderFeatureNoGroupOpacity = 0x4,
    kTNRenderFeatureNoEdgeAntialiasing = 0x8,
    kTNRenderFeatureRectangles = 0x10,          /* regions are simplified to their bounds */
    kTNRenderFeatureTileScaleOne = 0x40,
    kTNRenderFeatureNoColorMatching = 0x80,
    kTNRenderFeatureForceLookupTables = 0x200,
};

/* A new renderer, or null when the back end cannot make one or memory is short (then no flags are
   applied). */
TN_EXPORT TNRenderOGLRef TNRenderOGLNew(const TNRenderCallbacks *callbacks, void *device, uint32_t flags)
    TN_NONNULL(1);
TN_EXPORT TNRenderOGLRef TNRenderOGLNew_(const TNRenderCallbacks *callbacks, void *device, void *argument,
                                         uint32_t flags) TN_NONNULL(1);
/* Releases everything the renderer holds (while the device is still valid), then the renderer. */
TN_EXPORT void TNRenderOGLDestroy(TNRenderOGLRef renderer);
/* Draws the update's region and collects afterwards. The renderer does not clear the destination:
   it draws over what earlier frames left, so a host with translucent layers clears the update's
   region first (its own pixels, or x_d3d9_gl_device_clear of <d3d9/gl-device-c.h>). */
TN_EXPORT void TNRenderOGLRender(TNRenderOGLRef renderer, TNRenderUpdateRef update);
/* Releases what the update no longer uses; null releases everything not in use. */
TN_EXPORT void TNRenderOGLCollect(TNRenderOGLRef renderer, TNRenderUpdateRef update);
TN_EXPORT void TNRenderOGLPurge(TNRenderOGLRef renderer);
TN_EXPORT void *TNRenderOGLGetGLContext(TNRenderOGLRef renderer);
/* A different device drops what belongs to the old one first; the same device does nothing. */
TN_EXPORT void TNRenderOGLSetGLContext(TNRenderOGLRef renderer, void *device);
/* The effective flags as computed at the last flag change or frame start. */
TN_EXPORT uint32_t TNRenderOGLGetFeatureFlags(TNRenderOGLRef renderer);
TN_EXPORT void TNRenderOGLSetFeatureFlags(TNRenderOGLRef renderer, uint32_t flags);
/* The destination colour space (retained); images in other spaces are colour matched into it. */
TN_EXPORT void TNRenderOGLSetColorSpace(TNRenderOGLRef renderer, DRColorSpaceRef space);
/* Replaces a dense update region (covering more than half of its bounds, or any region of several
   rectangles with kTNRenderFeatureRectangles) by its bounding rectangle. */
TN_EXPORT void TNRenderOGLPrepareUpdateShape(TNRenderOGLRef renderer, TNRenderUpdateRef update);
/* Software renderer: the pixels to draw into. bitsPerPixel 32 (premultiplied blue, green, red, alpha
   in memory) or 16 (x1r5g5b5 little-endian, with an optional 8-bit alpha plane); pixels null with a
   plane draws alpha only. Layer space has y upwards; with the feature flags clear the first row in
   memory is the picture's top (the highest y), as a picture is stored; with kTNRenderFeatureTopDown
   it is y = 0. False, and no destination, for anything else; false from the Direct3D 9 renderer. */
TN_EXPORT bool TNRenderSoftwareSetDestination(TNRenderOGLRef renderer, void *pixels, size_t rowBytes,
                                              uint32_t bitsPerPixel, void *plane, size_t planeRowBytes, int32_t x,
                                              int32_t y, int32_t width, int32_t height);

TN_EXTERN_C_END

#endif
