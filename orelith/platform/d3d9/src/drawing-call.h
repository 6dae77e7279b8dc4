#ifndef ORELITH_D3D9_DRAWING_CALL_H
#define ORELITH_D3D9_DRAWING_CALL_H

// A call that draws or reads, for its span: the device held by the calling thread first, then its
// context current there. `DrawingCall call(owner, context); if (!call) <refused>`. A thread that
// cannot have the device never asks EGL anything.

#include "device-owner.h"
#include "egl-context-handover.h"
#include "scoped-use.h"

namespace TN {
namespace D3D9 {

class DrawingCall {
public:
    DrawingCall(DeviceOwner &owner, EglContextHandover &context)
        : _hold(owner), _context{bool(_hold), context}, _use(_context)
    {
    }
    explicit operator bool() const { return bool(_use); }

private:
    // The context, lent only to a thread that holds the device.
    struct ContextIfHeld {
        const bool held;
        EglContextHandover &handover;
        bool enter() { return held && handover.enter(); }
        void leave() { handover.leave(); }
    };

    // Made in this order and ended in the reverse: the context goes back before the device.
    DeviceOwner::Hold _hold;
    ContextIfHeld _context;
    ScopedUse<ContextIfHeld> _use;
};

} // namespace D3D9
} // namespace TN

#endif
