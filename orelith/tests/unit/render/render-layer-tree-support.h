#ifndef ORELITH_RENDER_LAYER_TREE_SUPPORT_H
#define ORELITH_RENDER_LAYER_TREE_SUPPORT_H

#include "render/model/array.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/host.h"
#include "render/layers/layer.h"
#include "render/update/update.h"

#include <cstdint>
#include <vector>

namespace RenderTest {

// A render context whose layers are committed by id, as the flush commits them, and updated over a
// 400 x 400 view. Single-threaded: each call takes the context's lock itself where it needs it.
struct LayerTree {
    static constexpr DRRect kView = {{0, 0}, {400, 400}};

    TN::Render::Context *context = TN::Render::Context::new_context(nullptr);
    ~LayerTree() { TN::Render::Context::destroy(context); }

    // A layer at (x, y) of size w x h (its frame), an opaque background when colored, sublayers by id.
    TN::Render::Layer *layer(float x, float y, float w, float h, bool colored,
                             std::vector<uint32_t> sublayers = {})
    {
        using namespace TN::Render;
        auto *l = new Layer;
        l->set_bounds({{0, 0}, {w, h}});
        l->set_position({x + w / 2, y + h / 2});
        if (colored)
            l->set_background_color(0xff0000ff);
        if (!sublayers.empty()) {
            std::vector<Object *> ids;
            for (uint32_t id : sublayers)
                ids.push_back(reinterpret_cast<Object *>(uintptr_t(id)));
            Array *raw = Array::new_array(uint32_t(ids.size()), ids.data(), false);
            Object::set_flags(raw, Array::kArrayRawValues);
            l->set_sublayers(raw);
            Object::unref(raw);
            Object::set_flags(l, Layer::kLayerUnresolvedIds);
        }
        return l;
    }
    // Commits `l` (taking its reference) as object `id` with the given change bits.
    void commit(uint32_t id, TN::Render::Layer *l, uint32_t changes = 0x3ffff)
    {
        context->lock_mutex();
        context->commit_object(id, l, changes);
        context->unlock_mutex();
    }
    void set_root(uint32_t id)
    {
        context->lock_mutex();
        context->set_root_layer_id(id);
        context->unlock_mutex();
    }
    TN::Render::Handle *handle(uint32_t id) { return context->handle_for_id(id, false); }

    // What one update's walks went through: layers the layer-tree walk reached, children the bounds
    // pass took one at a time, children whose depth range a depth sort looked at.
    struct Counts {
        uint32_t reached = 0, bounded = 0, depth_sorted = 0;
    };

    // One update at time t: the damage's bounds, the next time and the update's counts.
    TN::IntRect update(double t, double *next = nullptr, Counts *counts = nullptr)
    {
        using namespace TN;
        using namespace TN::Render;
        Update *u = Update::begin(nullptr, 0, t, nullptr, 0, &kView);
        context->lock_mutex();
        u->add_context(context);
        context->unlock_mutex();
        const IntRect damage = shape_get_bounds(u->update_shape());
        if (next)
            *next = u->next_time();
        if (counts)
            *counts = Counts{u->layers_reached(), u->children_bounded(), u->children_depth_sorted()};
        Update::finish(u);
        return damage;
    }
};

// A hosted tree, one red layer of the given frame in a 40 x 40 root, shown by a 50 x 50 host layer
// at (100, 120) of the hosting tree's 400 x 400 root. The host layer is committed before and again
// after the root that holds it: the second commit attaches it.
struct HostedTrees {
    LayerTree hosted, hosting;
    TN::Render::LayerHost *host;

    HostedTrees(float x, float y, float w, float h)
    {
        using namespace TN::Render;
        hosted.commit(2, hosted.layer(x, y, w, h, true));
        hosted.commit(1, hosted.layer(0, 0, 40, 40, false, {2}));
        hosted.set_root(1);
        host = new LayerHost(hosted.context->id());
        Layer *host_layer = hosting.layer(100, 120, 50, 50, false);
        host_layer->set_subclass(host);
        hosting.commit(2, host_layer);
        hosting.commit(1, hosting.layer(0, 0, 400, 400, false, {2}));
        hosting.set_root(1);
        Layer *again = hosting.layer(100, 120, 50, 50, false);
        again->set_subclass(host);
        hosting.commit(2, again);   // under the root now: attached
    }
    ~HostedTrees() { TN::Render::Object::unref(host); }
    HostedTrees(const HostedTrees &) = delete;
    HostedTrees &operator=(const HostedTrees &) = delete;
};

} // namespace RenderTest

#endif
