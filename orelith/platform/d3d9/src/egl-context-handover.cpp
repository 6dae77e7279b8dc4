// Lending a device's EGL context to the thread that uses the device.

#include "egl-context-handover.h"

#include <cstdio>

namespace TN {
namespace D3D9 {

namespace {

std::atomic<uint64_t> next_serial{1};

const char *refusal_reason(EGLint error)
{
    switch (error) {
    case EGL_BAD_ACCESS: return "it is current on another thread (a device is used by one thread at a time)";
    case EGL_CONTEXT_LOST: return "the context was lost";
    case EGL_BAD_ALLOC: return "EGL is out of memory";
    case EGL_NOT_INITIALIZED: return "the EGL display was terminated";
    default: return nullptr;
    }
}

} // namespace

thread_local uint64_t EglContextHandover::t_current = 0;
thread_local uint32_t EglContextHandover::t_uses = 0;
thread_local EglContextHandover::Binding EglContextHandover::t_host;

void EglContextHandover::set(EGLDisplay display, EGLSurface surface, EGLContext context)
{
    _display = display;
    _surface = surface;
    _context = context;
    _serial = next_serial.fetch_add(1, std::memory_order_relaxed);
}

bool EglContextHandover::enter_current()
{
    if (_context == EGL_NO_CONTEXT)
        return false;
    if (t_uses == 0) {
        Binding host;
        host.context = eglGetCurrentContext();
        if (host.context != EGL_NO_CONTEXT) {
            host.display = eglGetCurrentDisplay();
            host.draw = eglGetCurrentSurface(EGL_DRAW);
            host.read = eglGetCurrentSurface(EGL_READ);
        }
        t_host = host;
    }
    // On failure EGL leaves the thread's binding as it was.
    if (!eglMakeCurrent(_display, _surface, _surface, _context)) {
        report(eglGetError(), "the device's OpenGL context cannot be made current on this thread");
        return false;
    }
    _refused.store(false, std::memory_order_relaxed);
    t_current = _serial;
    ++_uses;
    ++t_uses;
    return true;
}

// The context's last use on this thread has ended: it must not stay current here, or no other
// thread could have it.
void EglContextHandover::hand_back()
{
    if (t_uses == 0) {
        const Binding host = t_host;
        t_host = Binding();
        t_current = 0;
        if (host.context != EGL_NO_CONTEXT) {
            if (eglMakeCurrent(host.display, host.draw, host.read, host.context))
                return;
            report(eglGetError(), "the thread's own EGL context cannot be made current again after a device call");
        }
    } else if (t_current == _serial) {
        // Other devices' uses are open here: each makes its own context current at its next call.
        t_current = 0;
    } else {
        return;     // another device's context is current here now
    }
    if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
        report(eglGetError(), "the device's OpenGL context cannot be released on this thread");
}

void EglContextHandover::release_ending_thread()
{
    if (t_uses == 0 && eglGetCurrentContext() == EGL_NO_CONTEXT)
        eglReleaseThread();
}

void EglContextHandover::report(EGLint error, const char *what)
{
    if (_refused.exchange(true, std::memory_order_relaxed))
        return;
    if (const char *reason = refusal_reason(error))
        std::fprintf(stderr, "orelith-d3d9: %s: %s\n", what, reason);
    else
        std::fprintf(stderr, "orelith-d3d9: %s: EGL error 0x%x\n", what, unsigned(error));
}

} // namespace D3D9
} // namespace TN
