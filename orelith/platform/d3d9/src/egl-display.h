#ifndef ORELITH_D3D9_EGL_DISPLAY_H
#define ORELITH_D3D9_EGL_DISPLAY_H

// The EGL display a device draws on: the host's, or one of the process's own.

#include <EGL/egl.h>

namespace TN {
namespace D3D9 {

struct EglDisplayChoice {
    EGLDisplay display = EGL_NO_DISPLAY;  // initialised; never terminated (shared by every device)
    bool surfaceless = false;             // contexts are made current without a surface
    bool release_without_flush = false;   // contexts may be made not to flush when released
    const char *error = nullptr;          // why there is no display
};

// The host's display (initialised here when it is not yet; surfaceless when it offers
// EGL_KHR_surfaceless_context), or for EGL_NO_DISPLAY one of our own: Mesa's surfaceless platform,
// else the default display (with pbuffers). Release without flush where the display offers
// EGL_KHR_context_flush_control.
EglDisplayChoice choose_egl_display(EGLDisplay host_display);

} // namespace D3D9
} // namespace TN

#endif
