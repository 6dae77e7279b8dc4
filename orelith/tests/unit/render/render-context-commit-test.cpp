/*
 * Follows objects committed to a context under numeric ids. Committing a layer finds or makes the
 * handle for its id, fills fields not marked as changed from the previous layer, turns ids into
 * layers, links parents, and leaves the handle holding the layer. Further tests cover what happens
 * when an id is removed, taken over by another object or made the root, and when the context is
 * destroyed. The fixture keeps the context locked while a test body runs, and reference counts
 * show who owns what.
 */
#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render-test-support.h"

#include <Orelith/TNRenderContext.h>
#include <gtest/gtest.h>

#include <vector>

using namespace TN::Render;
using RenderTest::TestObject;

namespace {

// A context locked for the length of a test, destroyed at its end.
class RenderContextCommit : public testing::Test {
protected:
    void SetUp() override
    {
        context = Context::new_context(nullptr);
        context->lock_mutex();
    }
    // The mutex is released before destroy, the reverse of SetUp.
    void TearDown() override
    {
        context->unlock_mutex();
        Context::destroy(context);
    }

    // Commits a new layer for id and returns it (the handle holds it).
    Layer *commit(uint32_t id, uint32_t changes = 0x3ffff, Layer *layer = nullptr)
    {
        if (!layer)
            layer = new Layer;
        // The commit takes over the caller's reference. The returned pointer is therefore good
        // only until the id is committed again or removed, unless the test takes a reference of
        // its own.
        context->commit_object(id, layer, changes);
        return layer;
    }

    Context *context;
};

// An animation that comes with a Timing of its own. set_timing keeps a reference, so the
// constructor gives up the one from new.
class Animated : public Animation, public X::Allocator {
public:
    Animated()
    {
        auto *timing = new Timing;
        set_timing(timing);
        Object::unref(timing);
    }
    uint32_t type() const override { return kTypeBasicAnimation; }
};

// Records what commit was called with. The handle's layer is copied during the call because it
// changes soon afterwards, and reading it later would show the new layer.
class CommitHook : public LayerSubclass, public X::Allocator {
public:
    uint32_t type() const override { return kTypeGradient; }
    void commit(Context *context, Layer *layer, Handle *handle) override
    {
        seen_context = context;
        seen_layer = layer;
        seen_handle = handle;
        handle_layer_then = handle->layer();
    }
    Context *seen_context = nullptr;
    Layer *seen_layer = nullptr;
    Handle *seen_handle = nullptr;
    Layer *handle_layer_then = nullptr;
};

// The count goes 1, 2 with our reference, and stays 2 when the first commit takes one over. The
// second ref makes 3, and committing the layer the handle already holds must give the surplus
// back.
TEST_F(RenderContextCommit, ALayerCommittedTwiceKeepsOneReference)
{
    auto *layer = new Layer;
    Object::ref(layer);
    context->commit_object(7, layer, 0x3ffff);
    Object::ref(layer);
    context->commit_object(7, layer, 0x3ffff);
    EXPECT_EQ(Object::ref_count(layer), 2u);   // the handle's and ours
    Handle *handle = context->handle_for_id(7, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->layer(), layer);
    EXPECT_EQ(layer->handle(), handle);
    EXPECT_EQ(context->lookup_object(7, kTypeLayer), layer);
    // The lookup filters by type: the id is registered, but what it yields is a layer. A type of
    // 0, used further down, does not filter.
    EXPECT_EQ(context->lookup_object(7, kTypeHandle), nullptr);
    Object::unref(layer);
}

TEST_F(RenderContextCommit, HandlesAreFoundOrMadeById)
{
    EXPECT_EQ(context->handle_for_id(3, false), nullptr);
    Handle *handle = context->handle_for_id(3, true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->context(), context);
    EXPECT_EQ(context->handle_for_id(3, true), handle);
    context->commit_object(4, new TestObject(kTypeTiming), 0);
    EXPECT_EQ(context->handle_for_id(4, true), nullptr);   // another object is registered there
    // This thread already holds the context's mutex through the fixture, so lock_context has to
    // work while it is held. It needs its own unlock_context all the same.
    Context *locked = handle->lock_context();
    EXPECT_EQ(locked, context);
    Handle::unlock_context(locked);
}

TEST_F(RenderContextCommit, UnresolvedIdsBecomeTheirLayers)
{
    Layer *a = commit(10), *b = commit(11), *mask = commit(12);
    auto *parent = new Layer;
    // The slots carry ids in place of pointers, 99 being one that was never committed.
    Object *ids[] = {reinterpret_cast<Object *>(uintptr_t(10)), reinterpret_cast<Object *>(uintptr_t(99)),
                     reinterpret_cast<Object *>(uintptr_t(11))};
    Array *raw = Array::new_array(3, ids, false);
    // Set before the array is handed on, because the slots must not be retained or released as
    // objects.
    Object::set_flags(raw, Array::kArrayRawValues);
    parent->set_mask_id(12);
    parent->set_sublayers(raw);
    Object::unref(raw);
    commit(20, 0x3ffff, parent);
    EXPECT_FALSE(parent->has_flags(Layer::kLayerUnresolvedIds));
    ASSERT_NE(parent->sublayers(), nullptr);
    // The unknown id is dropped and the rest close up, so 11 moves from index 2 to index 1.
    ASSERT_EQ(parent->sublayers()->count(), 2u);   // 99 has no entry
    EXPECT_EQ(parent->sublayers()->get(0), a);
    EXPECT_EQ(parent->sublayers()->get(1), b);
    EXPECT_EQ(parent->mask(), mask);
    Handle *parent_handle = context->handle_for_id(20, false);
    EXPECT_EQ(a->handle()->parent(), parent_handle);
    EXPECT_EQ(mask->handle()->parent(), parent_handle);
    EXPECT_EQ(Object::ref_count(a), 2u);   // its handle and the parent's sublayers

    // A new parent without those sublayers and mask clears their parents.
    commit(20, Layer::kChangeSublayers | Layer::kChangeMask);
    // The new layer has neither sublayers nor mask. Since the change bits name both fields, its
    // empty values count; without the bits the old ones would be carried over.
    EXPECT_EQ(a->handle()->parent(), nullptr);
    EXPECT_EQ(mask->handle()->parent(), nullptr);
}

// The second parent marks only its contents as changed, so sublayers and opacity come from the
// first. The carried-over sublayers must not keep the old child: the entry for id 1 has to become
// child2, or the tree would go on showing a replaced layer.
TEST_F(RenderContextCommit, AnUnchangedParentPicksUpRecommittedSublayers)
{
    Layer *child = commit(1);
    auto *parent = new Layer;
    Object *children[] = {child};
    Array *sublayers = Array::new_array(1, children, true);
    parent->set_sublayers(sublayers);
    Object::unref(sublayers);
    parent->set_opacity(0.5f);
    commit(2, 0x3ffff, parent);

    Layer *child2 = commit(1);
    Layer *parent2 = commit(2, Layer::kChangeContents);
    ASSERT_NE(parent2->sublayers(), nullptr);
    EXPECT_EQ(parent2->sublayers()->get(0), child2);
    EXPECT_EQ(parent2->opacity(), 0.5f);
    EXPECT_EQ(context->lookup_object(2, 0), parent2);
}

TEST_F(RenderContextCommit, LayersCarryTheHandlesAnimations)
{
    auto *animation = new Animated;
    Handle *handle = context->handle_for_id(5, true);
    // Animations belong to the handle, so they can be added before any layer exists for the id and
    // survive each later commit.
    handle->add_animation(animation);
    Layer *first = commit(5);
    ASSERT_NE(first->animations(), nullptr);
    EXPECT_EQ(first->animations()->get(0), animation);
    // The commit has passed the list on to the layer and clears the mark, which lets the next
    // commit reuse the array.
    EXPECT_EQ(handle->flag_word() & Handle::kHandleAnimationsChanged, 0u);

    // Nothing changed in the list: the same array goes on (the first layer goes with the commit).
    Array *first_animations = first->animations();
    // Keeps the array alive while the layers change. Otherwise its memory could be freed and
    // reused, and equal addresses would prove nothing.
    Object::ref(first_animations);
    Layer *second = commit(5);
    EXPECT_EQ(second->animations(), first_animations);
    Object::unref(first_animations);

    handle->remove_all_animations();
    Layer *third = commit(5);
    EXPECT_EQ(third->animations(), nullptr);
    Object::unref(animation);
}

TEST_F(RenderContextCommit, TheLayerKindsCommitHookSeesTheHandleBeforeItHoldsTheLayer)
{
    auto *kind = new CommitHook;
    auto *layer = new Layer;
    layer->set_subclass(kind);
    commit(8, 0x3ffff, layer);
    // kind can still be read here because the test kept its own reference besides the layer's.
    EXPECT_EQ(kind->seen_context, context);
    EXPECT_EQ(kind->seen_layer, layer);
    EXPECT_EQ(kind->seen_handle, layer->handle());
    // Null since id 8 had no earlier layer. By the time the hook runs, the layer already points to
    // the handle, but the handle does not yet point back.
    EXPECT_EQ(kind->handle_layer_then, nullptr);
    Object::unref(kind);
}

TEST_F(RenderContextCommit, ProxyContentsResolveToNothing)
{
    auto *proxy = new TestObject(28);
    auto *layer = new Layer;
    layer->set_contents(proxy);
    commit(9, 0x3ffff, layer);
    // The commit replaces the proxy with null in the layer itself, so later readers of the
    // contents never meet it.
    EXPECT_EQ(layer->contents(), nullptr);
    Object::unref(proxy);
}

TEST_F(RenderContextCommit, RemovingAnIdInvalidatesItsHandle)
{
    Layer *layer = commit(6);
    Handle *handle = layer->handle();
    // Removing the id drops the context's hold on the handle, so our reference is what lets the
    // checks below read it. The layer has no such reference and must not be used after the
    // removal.
    Object::ref(handle);
    context->remove_object(6);
    EXPECT_EQ(handle->context(), nullptr);
    EXPECT_EQ(handle->layer(), nullptr);
    EXPECT_EQ(context->handle_for_id(6, false), nullptr);
    Object::unref(handle);
}

TEST_F(RenderContextCommit, AnObjectReplacingAHandleInvalidatesIt)
{
    Layer *layer = commit(6);
    Handle *handle = layer->handle();
    Object::ref(handle);
    // An object that is not a layer takes over the id itself, so the old handle is cut off from
    // context and layer just as if the id had been removed.
    context->commit_object(6, new TestObject(kTypeTiming), 0);
    EXPECT_EQ(handle->context(), nullptr);
    EXPECT_EQ(handle->layer(), nullptr);
    Object::unref(handle);
}

TEST_F(RenderContextCommit, TheRootHandleAndItsBounds)
{
    EXPECT_EQ(context->root_handle(), nullptr);
    EXPECT_EQ(context->copy_bounds_region(), nullptr);
    Layer *root = commit(30);
    context->set_root_layer_id(30);
    // The handle was registered before its id became the root, so set_root_layer_id has to mark it
    // at once.
    EXPECT_EQ(root->handle()->flag_word() & Handle::kHandleNewRoot, uint32_t(Handle::kHandleNewRoot));
    ASSERT_EQ(context->root_handle(), root->handle());
    EXPECT_EQ(context->root_layer(), root);
    EXPECT_EQ(context->copy_bounds_region(), nullptr);   // no bounds yet

    root->handle()->bounds() = TN::IntRect{2, 3, 40, 50};
    DRSRegionRef region = TNRenderContextCopyBoundsRegion(reinterpret_cast<TNRenderContextRef>(context));
    ASSERT_NE(region, nullptr);
    DRRect bounds;
    DRSGetRegionBounds(region, &bounds);
    EXPECT_EQ(bounds.origin.x, 2);
    EXPECT_EQ(bounds.origin.y, 3);
    EXPECT_EQ(bounds.size.width, 40);
    EXPECT_EQ(bounds.size.height, 50);
    DRSReleaseRegion(region);

    // The old root's area (its bounds within its shape) becomes damage when another layer becomes
    // the root.
    TN::Shape *area = TN::shape_new_rect(TN::IntRect{0, 0, 100, 100});
    root->handle()->set_shape(area);
    TN::shape_release(area);
    // Clears whatever has piled up so far, so that the check below sees the root change alone.
    context->reset_damage();
    context->set_root_layer_id(31);
    EXPECT_EQ(root->handle()->flag_word() & Handle::kHandleRootChanged, uint32_t(Handle::kHandleRootChanged));
    // The bounds 2..42 by 3..53 lie wholly inside the 100 x 100 shape, so the shape cuts nothing
    // off.
    EXPECT_EQ(TN::shape_get_bounds(context->damage_shape()), (TN::IntRect{2, 3, 40, 50}));
    EXPECT_EQ(context->root_handle(), nullptr);   // nothing registered under 31 yet
    // The root is remembered as an id, so a layer committed later under 31 becomes the root
    // without a second call.
    Layer *second = commit(31);
    EXPECT_EQ(context->root_layer(), second);
}

TEST_F(RenderContextCommit, AHandleAreaIsLimitedByItsShape)
{
    context->reset_damage();
    // An empty shape lets nothing through, unlike the null shape below, which sets no limit.
    context->add_handle_damage(TN::shape_empty(), TN::IntRect{0, 0, 10, 10});
    EXPECT_TRUE(TN::shape_is_empty(context->damage_shape()));
    TN::Shape *shape = TN::shape_new_rect(TN::IntRect{5, 5, 10, 10});
    context->add_handle_damage(shape, TN::IntRect{0, 0, 10, 10});
    // The shape covers 5..15 and the area 0..10 on both axes; they share 5..10, a 5 x 5 square at
    // (5, 5).
    EXPECT_EQ(TN::shape_get_bounds(context->damage_shape()), (TN::IntRect{5, 5, 5, 5}));
    TN::shape_release(shape);
    context->add_handle_damage(nullptr, TN::IntRect{20, 0, 1, 1});
    // The bounds of both areas: x runs from 5 to 21, which is 16 wide, and y from 0 to 10.
    EXPECT_EQ(TN::shape_get_bounds(context->damage_shape()), (TN::IntRect{5, 0, 16, 10}));
}

TEST(RenderContextDestroy, InvalidatesEveryHandle)
{
    Context *context = Context::new_context(nullptr);
    context->lock_mutex();
    auto *layer = new Layer;
    context->commit_object(1, layer, 0x3ffff);
    Handle *handle = layer->handle();
    Object::ref(handle);
    context->set_root_layer_id(1);
    context->unlock_mutex();
    // destroy gives up the creator's reference. This extra one keeps the context object itself in
    // memory for the calls made on it afterwards.
    Object::ref(context);
    Context::destroy(context);
    EXPECT_EQ(handle->context(), nullptr);
    EXPECT_EQ(handle->layer(), nullptr);
    // A destroyed context makes no handles and only drops what it is given.
    EXPECT_EQ(context->handle_for_id(2, true), nullptr);
    int destroyed = 0;
    // The reference is still taken over, and as nothing stores the object it is destroyed at once.
    // A caller need not check whether the context is gone to avoid a leak.
    context->commit_object(2, new TestObject(kTypeLayer, &destroyed), 0);
    EXPECT_EQ(destroyed, 1);
    Object::unref(context);
    Object::unref(handle);
}

} // namespace
