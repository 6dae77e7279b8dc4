// Contexts shown inside a layer of another context. The links are made and undone by layer hosts
// (render/layers/host.cpp) under the process-wide hosting lock; this file holds what a context does
// with them: locking and unlocking its hosting chain, undoing every link when it is destroyed, and
// giving its root's area as damage when it starts or stops being shown.

#include "render/context/context.h"

#include "render/context/handle.h"
#include "render/layers/host.h"
#include "render/context/notification.h"
#include "x-log.h"

namespace TN {
namespace Render {

bool Context::is_hosted() const
{
    return __atomic_load_n(&_host, __ATOMIC_RELAXED) != nullptr;
}

// The hosting context, locked (with its own chain) and retained; null when this context is not
// hosted.
Context *Context::lock_host_context()
{
    x_spin_lock(layer_hosting_lock());
    Context *hosting = _host ? _host->_hosting : nullptr;
    if (hosting && !Object::ref(hosting))
        hosting = nullptr;
    x_spin_unlock(layer_hosting_lock());
    if (hosting)
        hosting->lock();
    return hosting;
}

// Unlocks the hosting chain that lock took, innermost first, with the same steps as unlock. The
// layers showing this context are marked changed, so the next update redraws them.
void Context::unlock_host_context(Context *locked, bool committed)
{
    x_spin_lock(layer_hosting_lock());
    if (LayerHost *host = _host) {
        if (host->_hosting != locked)
            x_log("Tarnel: context hosting changed while locked!\n");
        for (Handle *handle = host->_handle; handle; handle = handle->parent())
            handle->add_flag_word(0x8);
    }
    x_spin_unlock(layer_hosting_lock());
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
    HostingReleases releases;
    x_spin_lock(layer_hosting_lock());
    if (LayerHost *shown_by = _host) {
        if (shown_by->_hosted == this) {
            releases.add(shown_by->_hosted, false);
            shown_by->_hosted = nullptr;
            _host = nullptr;
            if (Context *hosting = shown_by->_hosting)
                hosting->_hosts = x_list_remove(hosting->_hosts, shown_by);
            shown_by->_hosting = nullptr;
        }
    }
    for (x_list *node = _hosts; node; node = node->next) {
        auto *host = static_cast<LayerHost *>(node->value);
        host->_hosting = nullptr;
        if (Context *hosted = host->_hosted) {
            hosted->_host = nullptr;
            host->_hosted = nullptr;
            releases.add(hosted, true);
        }
    }
    x_list_free(_hosts);
    _hosts = nullptr;
    x_spin_unlock(layer_hosting_lock());
}

void Context::invalidate_root()
{
    lock_mutex();
    Handle *root = root_handle();
    if (root && root->layer()) {
        add_handle_damage(root->shape(), root->bounds());
        root->add_flag_word(0x13);
    }
    unlock_mutex();
}

} // namespace Render
} // namespace TN
