// Contexts shown inside a layer of another context. The links are made by layer hosts, a layer
// kind that arrives with the layer kinds; until a host links two contexts no context is hosted,
// so there is no hosting chain to lock and no link to undo.

#include "render/render-context.h"

#include "render/render-notification.h"

namespace TN {
namespace Render {

bool Context::is_hosted() const
{
    return _host != nullptr;
}

// The hosting context, locked and retained; null when this context is not hosted.
Context *Context::lock_host_context()
{
    return nullptr;
}

// Unlocks the hosting chain that lock took, innermost first, with the same steps as unlock.
void Context::unlock_host_context(Context *locked, bool committed)
{
    if (!locked)
        return;
    ++locked->_commit_seed;
    Context *outer = locked->_locked_host_ctx;
    locked->_locked_host_ctx = nullptr;
    locked->unlock_mutex();
    if (committed)
        post_notification(kNotificationContextCommitted, locked, nullptr, false);
    if (locked->is_hosted() || outer)
        locked->unlock_host_context(outer, committed);
    Object::unref(locked);
}

void Context::unlink_hosting()
{
    x_list_free(_hosts);
    _hosts = nullptr;
}

} // namespace Render
} // namespace TN
