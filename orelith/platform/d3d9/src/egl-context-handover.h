#ifndef ORELITH_D3D9_EGL_CONTEXT_HANDOVER_H
#define ORELITH_D3D9_EGL_CONTEXT_HANDOVER_H

// Lends a device's EGL context to whichever thread uses the device, one thread at a time. EGL lets
// a context be current on one thread only, and a context left current on the thread that used it
// last could never be made current on another. So each use (a device call, or a scene from
// BeginScene to EndScene) makes the context current on the calling thread, unless a use of it is
// open there already, and when the last use open on the thread ends, what was current on the
// thread before the first one began is made current again: the host's own context, or none. The
// device is then free for another thread, and a host keeping its own context current keeps it.
//
// Uses nest (a texture released inside a draw, calls inside a scene). While a use is open, the host
// leaves the thread's current context alone. A use of another device opened on the same thread in
// the meantime switches contexts; each device makes its own current again at its next call.
//
// Only the thread holding the device (device-owner.h) opens uses: every other thread is turned away
// before it gets here, since asking EGL to make current a context that another thread is drawing
// with is not safe with Mesa. A use that cannot make the context current still fails and changes
// nothing on the thread: EGL refuses when the host made the context current on another thread
// itself, or the context was lost. The first refusal after a success writes one line to the
// standard error stream, saying what EGL answered.
//
// Cost: inside an open use, one comparison with a thread-local word. Opening the first use on a
// thread asks EGL what is current and makes the context current; ending it makes the host's context
// current again or releases the thread's (with libglvnd each EGL call makes a system call).
//
// Threads: each thread keeps its own record of the uses open on it; a handover's count of open uses
// is touched only by the thread holding the device, which its context is current on.

#include <EGL/egl.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace D3D9 {

class EglContextHandover {
public:
    // The context to lend, current with surface for drawing and reading (EGL_NO_SURFACE for a
    // surfaceless context), on display.
    void set(EGLDisplay display, EGLSurface surface, EGLContext context);

    // Opens a use on the calling thread, which holds the device (drawing-call.h, BeginScene); false
    // when the context cannot be made current here.
    bool enter()
    {
        if (t_current == _serial) {
            ++_uses;
            ++t_uses;
            return true;
        }
        return enter_current();
    }
    // Ends a use that enter opened on the calling thread.
    void leave()
    {
        --t_uses;
        if (--_uses == 0)
            hand_back();
    }
    // The same on a thread that is ending (thread-end-release.h). EGL's own clean-up of the thread
    // may have run first and forgotten what is current here, and would then let go of nothing: the
    // context is made current again, so that handing it back releases it for other threads.
    void leave_at_thread_end()
    {
        if (t_current == _serial)
            eglMakeCurrent(_display, _surface, _surface, _context);
        leave();
    }
    // Frees what EGL keeps for the ending calling thread once no use is open and nothing is current
    // on it; a context of the host's current there stays.
    static void release_ending_thread();

private:
    // What was current on a thread before its first open use.
    struct Binding {
        EGLDisplay display = EGL_NO_DISPLAY;
        EGLSurface draw = EGL_NO_SURFACE, read = EGL_NO_SURFACE;
        EGLContext context = EGL_NO_CONTEXT;
    };

    bool enter_current();
    void hand_back();
    // One line on the standard error stream: what failed, and why by EGL's error.
    void report(EGLint error, const char *what);

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLSurface _surface = EGL_NO_SURFACE;
    EGLContext _context = EGL_NO_CONTEXT;
    uint64_t _serial = 0;           // never 0 once set: tells handovers apart on a thread
    uint32_t _uses = 0;             // open on the thread the context is current on
    std::atomic<bool> _refused{false};  // a failure was reported and no use has succeeded since

    static thread_local uint64_t t_current;    // serial of the handover whose context is current here
    static thread_local uint32_t t_uses;       // uses open on this thread, of every handover
    static thread_local Binding t_host;        // what to make current when they have all ended
};

} // namespace D3D9
} // namespace TN

#endif
