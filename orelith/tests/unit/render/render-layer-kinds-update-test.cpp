/*
 * Runs whole layer trees through commit and update to check an emitter, whose particles ask for
 * more frames, and a host, which shows the tree of another context. Each case attaches a subclass
 * object to a layer, commits layers under numeric ids, makes one id the root and then updates at
 * chosen times. The next frame time, the damage and the handle's bounds are compared with numbers
 * worked out from the setup.
 */
#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/context/handle.h"
#include "render/layers/host.h"
#include "render/layers/layer.h"
#include "render/update/update.h"
#include "render-layer-tree-support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TN;
using namespace TN::Render;

// The layer kinds as the per-frame update meets them on committed layers.

namespace {

TNAtom kinds_atom(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

using KindsTree = RenderTest::LayerTree;

TEST(RenderLayerKindsUpdate, AnEmitterAsksForFramesAndReportsItsParticles)
{
    KindsTree tree;
    auto *emitter = new EmitterLayer;
    emitter->set_identifier(77);
    emitter->set_emitter_shape(kinds_atom("rectangle"));
    emitter->set_emitter_mode(kinds_atom("volume"));
    const struct {
        const char *name;
        std::vector<float> values;
    } settings[] = {
        {"birthRate", {1}}, {"lifetime", {1}}, {"velocity", {1}}, {"scale", {1}},
        {"emitterPosition", {50, 50}}, {"emitterSize", {40, 40}},
    };
    for (const auto &s : settings) {
        const uint32_t key = kinds_atom(s.name);
        emitter->set_float_values(1, &key, 0, uint32_t(s.values.size()), s.values.data());
    }
    auto *cell = new EmitterCell;
    cell->set_value(EmitterCell::kBirthRate, 600);
    cell->set_value(EmitterCell::kLifetime, 10);
    Object *slot = cell;
    Array *cells = Array::new_array(1, &slot, true);
    emitter->set_emitter_cells(cells);
    // The array and the emitter hold references of their own, so the test can drop both of its own
    // here.
    Object::unref(cells);
    Object::unref(cell);

    Layer *root = tree.layer(0, 0, 100, 100, false);
    root->set_subclass(emitter);
    tree.commit(1, root);
    tree.set_root(1);
    ASSERT_NE(emitter->state(), nullptr);   // the commit gave it its state

    double next = 0;
    tree.update(5, &next);
    // The two updates lie 0.05 s apart, in which 600 births a second make about 30 particles, well
    // above the 10 expected below.
    tree.update(5.05, &next);
    EXPECT_LT(next, 5.2);   // the emitter wants more frames
    EXPECT_GT(emitter->state()->cells().live_count, 10u);
    const IntRect &bounds = tree.context->handle_for_id(1, false)->bounds();
    EXPECT_FALSE(bounds.is_empty());
    // A 40 by 40 rectangle centred on 50, 50 reaches from 30 to 70; the limits 29 and 71 leave one
    // pixel on each side.
    EXPECT_GE(bounds.x, 29);
    EXPECT_GE(bounds.y, 29);
    EXPECT_LE(bounds.x + bounds.width, 71);
    EXPECT_LE(bounds.y + bounds.height, 71);
    Object::unref(emitter);
}

TEST(RenderLayerKindsUpdate, AHostedTreeIsDrawnInsideItsHost)
{
    KindsTree hosted;
    hosted.commit(1, hosted.layer(0, 0, 10, 10, true));
    hosted.set_root(1);

    KindsTree hosting;
    auto *host = new LayerHost(hosted.context->id());
    Layer *host_layer = hosting.layer(100, 100, 50, 50, false);
    host_layer->set_subclass(host);
    hosting.commit(2, host_layer);
    hosting.commit(1, hosting.layer(0, 0, 400, 400, false, {2}));
    hosting.set_root(1);
    Layer *again = hosting.layer(100, 100, 50, 50, false);
    again->set_subclass(host);
    hosting.commit(2, again);   // now under the root: attached
    Context *shown = host->copy_hosted_context();
    ASSERT_EQ(shown, hosted.context);
    Object::unref(shown);

    const IntRect damage = hosting.update(1);
    // The hosted 10 by 10 layer is moved by the host's 100, 100; the host's own 50 by 50 area adds
    // no damage.
    EXPECT_EQ(damage, (IntRect{100, 100, 10, 10}));
    Object::unref(host);
}

} // namespace
