#ifndef ORELITH_RENDER_LAYERS_HOST_H
#define ORELITH_RENDER_LAYERS_HOST_H

#include "render/layers/subclass.h"
#include "x-list.h"
#include "x-thread.h"

#include <cstdint>

// The layer kind that shows the layer tree of another context (named by its id) inside a layer of
// this one. While its layer is in the live tree of its context it links the two contexts: the
// hosted context's commits then lock the hosting context first, and the update draws the hosted
// tree as part of the hosting one.
//
// Threads: every hosting link (a host's hosted and hosting contexts, a context's host and hosts
// list) is read and written under one process-wide hosting spin lock; no context mutex is taken
// while it is held. A host belongs to the first context it is attached in.

namespace TN {
namespace Render {

// The spin lock of every hosting link.
x_spin_lock_t *layer_hosting_lock();

// Contexts unlinked under the hosting lock, each with the reference its link held: after the lock
// is released, run() invalidates the roots of those marked so and drops the references (context
// mutexes and finalizers must not run under the spin lock).
class HostingReleases {
public:
    HostingReleases() = default;
    HostingReleases(const HostingReleases &) = delete;
    HostingReleases &operator=(const HostingReleases &) = delete;
    ~HostingReleases() { run(); }

    void add(Context *context, bool invalidate);
    // Only the root invalidated; the context is retained by someone else.
    void add_invalidation(Context *context);
    void run();

private:
    x_list *_release = nullptr;      // contexts to release
    x_list *_invalidate = nullptr;   // contexts whose roots to invalidate, retained here
};

class LayerHost : public LayerSubclass, public ObjectType<kTypeLayerHost>, public X::Allocator {
public:
    explicit LayerHost(uint32_t hosted_id);

    uint32_t type() const override { return type_number; }
    // "(layer-host 0x<id>", the hosted root layer on the next line when linked, then ")".
    void show(int level, uint32_t flags) override;

    // Keeps handle; attaches the host when its layer is reachable from context's root, else
    // detaches it. Runs with context's mutex held.
    void commit(Context *context, Layer *layer, Handle *handle) override;

    // Links the hosted context (when its id names a live context) and gives it retained; null when
    // the host was first attached in another context, the id names no live context, or the link
    // would make a context show itself. Takes the hosted context from any other host showing it.
    static Context *attach(LayerHost *host, Context *context);
    // Undoes both links; the hosted context's root area becomes damage.
    static void detach(LayerHost *host);

    uint32_t hosted_id() const { return _hosted_id; }
    Handle *handle() const { return _handle; }
    // The linked contexts as they are now (read under the hosting lock); the hosted one retained.
    Context *copy_hosted_context() const;
    Context *hosting_context() const;

private:
    friend class Context;
    ~LayerHost() override;

    uint32_t _hosted_id;
    Handle *_handle = nullptr;
    Context *_hosted = nullptr;    // retained
    Context *_hosting = nullptr;   // no reference
};

} // namespace Render
} // namespace TN

#endif
