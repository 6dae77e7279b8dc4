#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/update/update.h"
#include "render-test-support.h"
#include "x-log.h"

#include <Orelith/TNRenderContext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

using namespace TN::Render;
using RenderTest::TestObject;

namespace {

const DRRect kBounds = {{0, 0}, {100, 100}};

TEST(RenderUpdate, ReferenceSeedZeroIsTheSeedBefore)
{
    Update *update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->reference_seed(), update->seed() - 1);
    Update *given = Update::begin(nullptr, 0, 0, nullptr, 77, &kBounds);
    EXPECT_EQ(given->seed(), update->seed() + 1);
    EXPECT_EQ(given->reference_seed(), 77u);
    EXPECT_EQ(given->result_flags(), 0u);
    Update::finish(given);
    Update::finish(update);
}

TEST(RenderUpdate, ReleaseListKeepsObjectsUntilFinish)
{
    int destroyed = 0;
    Update *update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    for (int i = 0; i < 600; ++i) // more cells than one arena block holds
        update->defer_release(new TestObject(kTypeTiming, &destroyed));
    EXPECT_EQ(destroyed, 0);
    update->release_objects();
    EXPECT_EQ(destroyed, 600);
    update->defer_release(new TestObject(kTypeTiming, &destroyed));
    update->defer_release(nullptr);
    EXPECT_EQ(destroyed, 600);
    Update::finish(update);
    EXPECT_EQ(destroyed, 601);
}

TEST(RenderUpdate, SetShapeKeepsTheSameShape)
{
    Update *update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    TN::Shape *shape = TN::shape_new_rect(TN::IntRect{1, 2, 3, 4});
    update->set_shape(shape);
    update->set_shape(shape);
    EXPECT_EQ(update->update_shape(), shape);
    TN::shape_release(shape);
    EXPECT_EQ(TN::shape_get_bounds(update->update_shape()), (TN::IntRect{1, 2, 3, 4}));
    Update::finish(update);
}

// A context whose root layer (id 1) lies at 0 0 100 100 in the view, drawing only a thin border
// there (so that it has bounds but covers nothing with opaque pixels).
struct RootContext {
    Context *context = Context::new_context(nullptr);
    Layer *layer = new Layer();
    RootContext()
    {
        layer->set_position({50, 50});
        layer->set_bounds({{0, 0}, {100, 100}});
        layer->set_border_width(1);
        context->lock_mutex();
        context->commit_object(1, layer, 0x3ffff);
        context->set_root_layer_id(1);
        context->unlock_mutex();
    }
    ~RootContext() { Context::destroy(context); }
    TNRenderContextRef ref() const { return reinterpret_cast<TNRenderContextRef>(context); }
};

int listed(const Update *update)
{
    int count = 0;
    for (const NodeLinks *l = update->root_nodes().next; l != &update->root_nodes(); l = l->next)
        ++count;
    return count;
}

TEST(RenderUpdate, AddContextListsTheRootNodeAndHitTestFindsItsLayer)
{
    RootContext root;
    EXPECT_EQ(TNRenderContextHitTest(root.ref(), 10, 10, 0), nullptr); // no update yet
    Update *update = Update::begin(nullptr, 0, 1.5, nullptr, 0, &kBounds);
    update->add_context(root.context);
    LayerNode *node = root.context->root_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->layer, root.layer);
    EXPECT_TRUE(node->flags & LayerNode::kMayTranslate);
    EXPECT_EQ(listed(update), 1);
    EXPECT_EQ(node->count.load(), 2);
    EXPECT_EQ(update->next_time(), HUGE_VAL);
    EXPECT_EQ(TNRenderContextHitTest(root.ref(), 10, 10, 0), root.layer);
    EXPECT_EQ(TNRenderContextHitTest(root.ref(), 10, 10, 0x1), nullptr); // draws nothing there
    EXPECT_EQ(TNRenderContextHitTest(root.ref(), 150, 10, 0), nullptr);
    Update::finish(update);
    EXPECT_EQ(node->count.load(), 1);
}

TEST(RenderUpdate, RootNodeIsListedByOneUpdateAtATime)
{
    RootContext root;
    Update *first = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    Update *second = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    first->add_context(root.context);
    std::string warnings;
    {
        RenderTest::StderrCapture capture;
        first->add_context(root.context);
        second->add_context(root.context);
        warnings = capture.text();
    }
    EXPECT_EQ(listed(first), 1);
    EXPECT_EQ(listed(second), 0);
    EXPECT_NE(warnings.find("already listed"), std::string::npos) << warnings;
    Update::finish(second);
    Update::finish(first);
    // Once the first update finished, the node may be listed again.
    Update *third = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    third->add_context(root.context);
    EXPECT_EQ(listed(third), 1);
    Update::finish(third);
}

// Two threads drawing one context take turns at its root node: one lists it under the context's
// lock while the other, done drawing, unlists it outside that lock. Neither list is corrupted, and
// at the end the node is unlisted and held by the context alone.
TEST(RenderUpdate, UpdatesOnTwoThreadsTakeTurnsAtOneRootNode)
{
    RootContext root;
    FILE *quiet = std::fopen("/dev/null", "w");
    FILE *previous = x_log_set_stream(quiet);   // the one line of every frame left out
    std::atomic<int> drawn{0};
    auto draw_frames = [&] {
        for (int i = 0; i < 20000; ++i) {
            Update *update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
            root.context->lock_mutex();
            update->add_context(root.context);
            root.context->unlock_mutex();
            drawn += listed(update);
            Update::finish(update);
        }
    };
    std::thread first(draw_frames), second(draw_frames);
    first.join();
    second.join();
    x_log_set_stream(previous);
    std::fclose(quiet);

    EXPECT_GT(drawn.load(), 0);
    LayerNode *node = root.context->root_node();
    EXPECT_FALSE(LayerNode::is_linked(node));
    EXPECT_EQ(node->count.load(), 1);
}

// A context in front whose tree covers the bounds with opaque pixels leaves nothing visible for
// the contexts behind it: their root nodes are not drawn.
TEST(RenderUpdate, OpaqueFrontContextHidesTheOnesBehind)
{
    RootContext front, back;
    Update *first = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    first->add_context(front.context);
    Update::finish(first);
    LayerNode *node = front.context->root_node();
    node->opaque_shape = TN::shape_new_rect(TN::IntRect{0, 0, 100, 100});

    Update *update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    update->add_context(front.context);
    update->add_context(back.context);
    EXPECT_EQ(listed(update), 1);
    EXPECT_EQ(LayerNode::of(update->root_nodes().next), node);
    Update::finish(update);

    // Half covered: the context behind is still drawn.
    TN::shape_release(node->opaque_shape);
    node->opaque_shape = TN::shape_new_rect(TN::IntRect{0, 0, 100, 50});
    update = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    update->add_context(front.context);
    update->add_context(back.context);
    EXPECT_EQ(listed(update), 2);
    Update::finish(update);
}

TEST(RenderUpdate, ReplacedRootLayerIsReleasedWithTheUpdate)
{
    RootContext root;
    Update *first = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    first->add_context(root.context);
    Update::finish(first);

    Layer *replacement = new Layer();
    replacement->set_bounds({{0, 0}, {100, 100}});
    root.context->lock_mutex();
    root.context->commit_object(1, replacement, 0x3ffff);
    root.context->unlock_mutex();
    Update *second = Update::begin(nullptr, 0, 0, nullptr, 0, &kBounds);
    Object::ref(root.layer);
    second->add_context(root.context);
    EXPECT_EQ(root.context->root_node()->layer, replacement);
    // The old layer is still held by the update's release list.
    EXPECT_EQ(Object::ref_count(root.layer), 2u);
    Update::finish(second);
    EXPECT_EQ(Object::ref_count(root.layer), 1u);
    Object::unref(root.layer);
}

} // namespace
