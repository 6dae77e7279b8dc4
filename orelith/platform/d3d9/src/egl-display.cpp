// Choosing and starting the EGL display of a device.

#define EGL_EGLEXT_PROTOTYPES
#include "egl-display.h"

#include <EGL/eglext.h>

#include <cstring>

namespace TN {
namespace D3D9 {

namespace {

// Whether the space-separated extension list names extension exactly.
bool has_extension(const char *list, const char *extension)
{
    const size_t length = std::strlen(extension);
    // A null list, which eglQueryString returns on failure, skips the loop and counts as not
    // offering the extension.
    for (const char *p = list; p && *p;) {
        while (*p == ' ')
            ++p;
        const char *end = std::strchr(p, ' ');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        // Lengths are compared first, so a longer name that merely begins with the wanted one does
        // not match.
        if (n == length && std::strncmp(p, extension, n) == 0)
            return true;
        p += n;
    }
    return false;
}

// The display, initialised, and whether it is surfaceless.
EglDisplayChoice choose_display(EGLDisplay host_display)
{
    EglDisplayChoice choice;
    if (host_display != EGL_NO_DISPLAY) {
        // Initialising a display that is already initialised has no further effect in EGL, so the
        // host may have done it before. A failure here ends the choice without trying another
        // display.
        if (!eglInitialize(host_display, nullptr, nullptr)) {
            choice.error = "EGL cannot start: the host's display cannot be initialised";
            return choice;
        }
        choice.display = host_display;
        choice.surfaceless =
            has_extension(eglQueryString(host_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
        return choice;
    }
    // Either failure, no such platform or no initialisation, falls through to the default display
    // below.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
        choice.display = display;
        choice.surfaceless = true;
        return choice;
    }
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        choice.error = "EGL cannot start: no display";
        return choice;
    }
    // surfaceless stays false here, so Device::start asks for a pbuffer configuration and makes a
    // 1x1 pbuffer.
    choice.display = display;
    return choice;
}

} // namespace

EglDisplayChoice choose_egl_display(EGLDisplay host_display)
{
    EglDisplayChoice choice = choose_display(host_display);
    // Asked with EGL_NO_DISPLAY, eglQueryString would answer for the client library, not for a
    // display.
    if (choice.display != EGL_NO_DISPLAY)
        choice.release_without_flush =
            has_extension(eglQueryString(choice.display, EGL_EXTENSIONS), "EGL_KHR_context_flush_control");
    return choice;
}

} // namespace D3D9
} // namespace TN
