/*
 * Links a host layer in one context to the context whose tree it shows, and undoes that link. A
 * commit calls attach when the host's handle chain ends at the context's root handle, and detach
 * otherwise; the destructor detaches too. Both change the link pointers under the hosting spin
 * lock and collect displaced contexts in a HostingReleases, whose invalidations and unrefs run
 * once the lock is dropped. The hosted link owns a reference, the hosting link does not.
 */
#include "render/layers/host.h"

#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/model/show.h"
#include "x-log.h"

namespace TN {
namespace Render {

namespace {

x_spin_lock_t layer_hosting_lock_word = 0;

// True when showing candidate inside context would make a context show itself: candidate is
// context, or hosts it through the chain of hosting contexts. Under the hosting lock.
bool layer_host_closes_cycle(Context *candidate, Context *context, LayerHost *(*host_of)(Context *),
                             Context *(*hosting_of)(LayerHost *))
{
    // Walks upwards from context. If A already shows B and a host inside B names A, the walk
    // starts at B, finds B's host, steps to A and matches. A context naming itself matches on the
    // first pass. The walk ends because attach refuses a link that would close a loop.
    for (Context *c = context; c; ) {
        if (c == candidate)
            return true;
        LayerHost *host = host_of(c);
        c = host ? hosting_of(host) : nullptr;
    }
    return false;
}

} // namespace

x_spin_lock_t *layer_hosting_lock()
{
    return &layer_hosting_lock_word;
}

void HostingReleases::add(Context *context, bool invalidate)
{
    if (!context)
        return;
    if (invalidate)
        _invalidate = x_list_prepend(_invalidate, context);
    else
        _release = x_list_prepend(_release, context);
}

void HostingReleases::add_invalidation(Context *context)
{
    // Takes a reference of its own, because run() drops one for each entry of this list.
    if (context && Object::ref(context))
        _invalidate = x_list_prepend(_invalidate, context);
}

void HostingReleases::run()
{
    for (x_list *node = _invalidate; node; node = node->next) {
        auto *context = static_cast<Context *>(node->value);
        context->invalidate_root();
        Object::unref(context);
    }
    for (x_list *node = _release; node; node = node->next)
        Object::unref(static_cast<Context *>(node->value));
    x_list_free(_invalidate);
    x_list_free(_release);
    // With the lists emptied a second run() does nothing: attach calls it directly and the
    // destructor calls it again.
    _invalidate = _release = nullptr;
}

LayerHost::LayerHost(uint32_t hosted_id) : _hosted_id(hosted_id)
{
    live_count_add(type_number, 1);
}

LayerHost::~LayerHost()
{
    // Removes the pointers that both contexts keep to this host, which would otherwise outlive it.
    detach(this);
    if (_handle)
        Object::unref(_handle);
    live_count_add(type_number, -1);
}

Context *LayerHost::copy_hosted_context() const
{
    x_spin_lock(layer_hosting_lock());
    // The reference is taken inside the lock, since a detach on another thread could drop the
    // link's own reference right after it.
    Context *hosted = _hosted ? static_cast<Context *>(Object::ref(_hosted)) : nullptr;
    x_spin_unlock(layer_hosting_lock());
    return hosted;
}

Context *LayerHost::hosting_context() const
{
    x_spin_lock(layer_hosting_lock());
    Context *hosting = _hosting;
    x_spin_unlock(layer_hosting_lock());
    return hosting;
}

void LayerHost::commit(Context *context, Layer *, Handle *handle)
{
    if (handle != _handle) {
        if (handle)
            Object::ref(handle);
        if (_handle)
            Object::unref(_handle);
        _handle = handle;
    }
    // Climbs to the topmost handle: a subtree not joined to the context's root is not live. A null
    // handle also ends in detach.
    Handle *top = handle;
    while (top && top->parent())
        top = top->parent();
    if (top && top == context->root_handle()) {
        // The link keeps its own reference, so the extra one returned is dropped at once.
        if (Context *hosted = attach(this, context))
            Object::unref(hosted);
    } else {
        detach(this);
    }
}

Context *LayerHost::attach(LayerHost *host, Context *context)
{
    HostingReleases releases;
    x_spin_lock_t *lock = layer_hosting_lock();
    x_spin_lock(lock);
    if (!host->_hosting) {
        host->_hosting = context;
        context->_hosts = x_list_prepend(context->_hosts, host);
    }
    // A host bound to another context is left as it is; nothing has been collected to release yet.
    if (host->_hosting != context) {
        x_spin_unlock(lock);
        return nullptr;
    }
    Context *hosted = nullptr;
    if (host->_hosted) {
        hosted = static_cast<Context *>(Object::ref(host->_hosted));
    } else if (Context *found = Context::from_id(host->_hosted_id)) {
        const bool cycle = layer_host_closes_cycle(
            found, context, [](Context *c) { return c->_host; }, [](LayerHost *h) { return h->_hosting; });
        if (cycle) {
            // A context shown inside itself would lock and walk itself without end.
            releases.add(found, false);
        } else {
            // A context has one host at a time, so the former host loses both its links. The
            // reference it held is dropped after the unlock, while the one from from_id passes to
            // the new link.
            if (LayerHost *previous = found->_host) {
                if (previous->_hosting)
                    previous->_hosting->_hosts = x_list_remove(previous->_hosting->_hosts, previous);
                previous->_hosting = nullptr;
                releases.add(previous->_hosted, false);
                previous->_hosted = nullptr;
                found->_host = nullptr;
            }
            releases.add_invalidation(found);
            host->_hosted = found;   // keeps from_id's reference
            found->_host = host;
            hosted = static_cast<Context *>(Object::ref(found));
        }
    }
    x_spin_unlock(lock);
    releases.run();
    return hosted;
}

void LayerHost::detach(LayerHost *host)
{
    // Declared before the lock is taken, so that its destructor runs at the closing brace, after
    // the unlock.
    HostingReleases releases;
    x_spin_lock_t *lock = layer_hosting_lock();
    x_spin_lock(lock);
    if (Context *hosted = host->_hosted) {
        hosted->_host = nullptr;
        host->_hosted = nullptr;
        releases.add(hosted, true);
    }
    if (Context *hosting = host->_hosting) {
        hosting->_hosts = x_list_remove(hosting->_hosts, host);
        host->_hosting = nullptr;
    }
    x_spin_unlock(lock);
}

void LayerHost::show(int level, uint32_t flags)
{
    x_log("(layer-host 0x%x", _hosted_id);
    if (Context *hosted = copy_hosted_context()) {
        hosted->lock_mutex();
        if (Layer *root = hosted->root_layer()) {
            show_indent(level + 1);
            root->show(level + 1, flags);
        }
        hosted->unlock_mutex();
        Object::unref(hosted);
    }
    x_log(")");
}

void detach_layer_host(LayerSubclass *host)
{
    // The type check is what makes the downcast valid; null and other kinds are ignored.
    if (host && host->type() == kTypeLayerHost)
        LayerHost::detach(static_cast<LayerHost *>(host));
}

} // namespace Render
} // namespace TN
