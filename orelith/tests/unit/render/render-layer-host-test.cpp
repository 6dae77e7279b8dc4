/*
 * Checks how a LayerHost in one context shows the layer tree of another: when the link forms,
 * which host wins a context, how links come apart and how locking follows them. Some tests commit
 * a layer that carries the host, the way a link forms in a live tree, while others call attach and
 * detach directly. The fixture owns both contexts, and each test drops the reference to every host
 * it creates.
 */
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/host.h"
#include "render/layers/layer.h"
#include "geometry/shape.h"
#include "render-test-support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace TN::Render;
using RenderTest::StderrCapture;
using TN::IntRect;

namespace {

// Attaches and drops the reference to whatever context attach gave.
void attach_dropping(LayerHost *host, Context *context)
{
    // The context comes back with a reference for the caller, or null when there is none to show,
    // so ignoring the result would leak it.
    if (Context *shown = LayerHost::attach(host, context))
        Object::unref(shown);
}

constexpr uint32_t kRootId = 1;
constexpr uint32_t kHostLayerId = 2;

// Two contexts: the hosting one may carry a host layer (id 2) under its root (id 1); the hosted
// one has a root whose handle has an area to give as damage.
class RenderLayerHost : public testing::Test {
protected:
    void SetUp() override
    {
        hosting = Context::new_context(nullptr);
        hosted = Context::new_context(nullptr);
        hosted->lock_mutex();
        // Ids are counted per context, so both contexts can use the same root id.
        commit(hosted, kRootId, new Layer);
        hosted->set_root_layer_id(kRootId);
        Handle *root = hosted->root_handle();
        root->bounds() = IntRect{0, 0, 30, 20};
        TN::Shape *area = TN::shape_new_rect(root->bounds());
        root->set_shape(area);
        TN::shape_release(area);
        // Flags and damage are cleared last, after the commit and the new shape, so whatever a
        // test finds there later comes from the attachment.
        root->set_flag_word(0);
        hosted->reset_damage();
        hosted->unlock_mutex();
    }
    // A test that destroys a context itself has to set the pointer to null, or it would be
    // destroyed a second time here.
    void TearDown() override
    {
        if (hosting)
            Context::destroy(hosting);
        if (hosted)
            Context::destroy(hosted);
    }

    static void commit(Context *context, uint32_t id, Layer *layer, LayerHost *host = nullptr)
    {
        if (host)
            layer->set_subclass(host);
        context->commit_object(id, layer, 0x3ffff);
    }
    // Commits the host layer, then (when in_tree) a root holding it, and the host layer again.
    void commit_host(Context *context, LayerHost *host, bool in_tree)
    {
        context->lock_mutex();
        commit(context, kHostLayerId, new Layer, host);
        if (in_tree) {
            auto *root = new Layer;
            // The child is looked up by id, so the host layer has to be committed before the root
            // that holds it.
            Object *child = context->lookup_object(kHostLayerId, 0);
            Array *sublayers = Array::new_array(1, &child, true);
            root->set_sublayers(sublayers);
            Object::unref(sublayers);
            commit(context, kRootId, root);
            context->set_root_layer_id(kRootId);
            // The first commit found the layer outside any tree and could not attach the host;
            // this one finds it under the live root. The same host is carried over to a new layer.
            commit(context, kHostLayerId, new Layer, host);
        }
        context->unlock_mutex();
    }
    // The reference is dropped before returning, so the pointer is good only for comparing while
    // something else keeps the context alive.
    Context *hosted_of(LayerHost *host)
    {
        Context *c = host->copy_hosted_context();
        if (c)
            Object::unref(c);
        return c;
    }

    Context *hosting;
    Context *hosted;
};

TEST_F(RenderLayerHost, AttachesOnlyWhenItsLayerIsInTheLiveTree)
{
    auto *host = new LayerHost(hosted->id());
    commit_host(hosting, host, false);
    EXPECT_EQ(hosted_of(host), nullptr);
    EXPECT_EQ(host->hosting_context(), nullptr);
    // The word is still the 0 from SetUp, so a commit outside the tree leaves the hosted root
    // unmarked.
    EXPECT_EQ(hosted->root_handle()->flag_word(), 0u);

    commit_host(hosting, host, true);
    EXPECT_EQ(hosted_of(host), hosted);
    EXPECT_EQ(host->hosting_context(), hosting);
    EXPECT_EQ(host->handle(), hosting->handle_for_id(kHostLayerId, false));
    // The hosted root's area became damage and the root is marked changed.
    EXPECT_EQ(hosted->root_handle()->flag_word() & 0x13u, 0x13u);
    EXPECT_EQ(TN::shape_get_bounds(hosted->damage_shape()), (IntRect{0, 0, 30, 20}));

    // Locking the hosted context locks the hosting one first; unlocking marks the host's layers.
    hosted->lock();
    hosted->unlock(false);
    EXPECT_TRUE(host->handle()->flag_word() & 0x8);
    EXPECT_TRUE(hosting->root_handle()->flag_word() & 0x8);
    Object::unref(host);
}

TEST_F(RenderLayerHost, TheLastHostAttachedShowsTheContext)
{
    Context *third = Context::new_context(nullptr);
    auto *first = new LayerHost(hosted->id());
    auto *second = new LayerHost(hosted->id());
    Context *c = LayerHost::attach(first, hosting);
    EXPECT_EQ(c, hosted);
    Object::unref(c);
    // The context moves from the first host to the second, which clears both of the first host's
    // links, to the context shown and to the one it sits in.
    c = LayerHost::attach(second, third);
    EXPECT_EQ(c, hosted);
    Object::unref(c);
    EXPECT_EQ(hosted_of(first), nullptr);
    EXPECT_EQ(first->hosting_context(), nullptr);
    EXPECT_EQ(hosted_of(second), hosted);
    Object::unref(first);
    Object::unref(second);
    Context::destroy(third);
}

TEST_F(RenderLayerHost, AHostBelongsToTheFirstContextItWasAttachedIn)
{
    Context *other = Context::new_context(nullptr);
    auto *host = new LayerHost(hosted->id());
    attach_dropping(host, hosting);
    // The refused call returns null and leaves the existing links as they were.
    EXPECT_EQ(LayerHost::attach(host, other), nullptr);
    EXPECT_EQ(host->hosting_context(), hosting);
    EXPECT_EQ(hosted_of(host), hosted);
    Object::unref(host);
    Context::destroy(other);
}

TEST_F(RenderLayerHost, DestroyingEitherContextUndoesTheLinks)
{
    auto *a = new LayerHost(hosted->id());
    attach_dropping(a, hosting);
    Context::destroy(hosted);
    hosted = nullptr;
    EXPECT_EQ(hosted_of(a), nullptr);
    EXPECT_EQ(a->hosting_context(), nullptr);
    // The id no longer names a context, so nothing is shown, yet the host is again tied to its
    // hosting context.
    attach_dropping(a, hosting);   // attached again, showing nothing
    EXPECT_EQ(a->hosting_context(), hosting);

    // The hosting context now has two hosts, one showing nothing and one showing a live context,
    // and destroying it has to release both.
    Context *shown = Context::new_context(nullptr);
    auto *b = new LayerHost(shown->id());
    attach_dropping(b, hosting);
    Context::destroy(hosting);
    hosting = nullptr;
    EXPECT_EQ(a->hosting_context(), nullptr);
    EXPECT_EQ(b->hosting_context(), nullptr);
    EXPECT_EQ(hosted_of(b), nullptr);
    Object::unref(a);
    Object::unref(b);
    Context::destroy(shown);
}

TEST_F(RenderLayerHost, UnknownIdsAndCyclesLeaveTheHostDetached)
{
    auto *unknown = new LayerHost(0x7ffffff0);
    EXPECT_EQ(LayerHost::attach(unknown, hosting), nullptr);
    // A host naming its own context is the shortest loop and is refused like the longer one below.
    auto *itself = new LayerHost(hosting->id());
    EXPECT_EQ(LayerHost::attach(itself, hosting), nullptr);
    EXPECT_EQ(hosted_of(itself), nullptr);
    // hosting shows hosted; a host in hosted naming hosting would close the loop.
    auto *down = new LayerHost(hosted->id());
    attach_dropping(down, hosting);
    auto *up = new LayerHost(hosting->id());
    // Locking goes from a hosted context up to the one hosting it, so a closed loop would leave
    // that walk without an end. The refusal must also leave the first link in place.
    EXPECT_EQ(LayerHost::attach(up, hosted), nullptr);
    EXPECT_EQ(hosted_of(down), hosted);
    // Locking still ends.
    hosted->lock();
    hosted->unlock(false);
    for (LayerHost *h : {unknown, itself, down, up})
        Object::unref(h);
}

TEST_F(RenderLayerHost, AHostingChangeWhileLockedIsLogged)
{
    auto *host = new LayerHost(hosted->id());
    attach_dropping(host, hosting);
    hosted->lock();
    LayerHost::detach(host);   // the chain that was locked is still the one unlocked
    // The capture covers both the new attach and the unlock, so the message is found whichever of
    // them writes it.
    StderrCapture capture;
    Context *third = Context::new_context(nullptr);
    attach_dropping(host, third);
    hosted->unlock(false);
    EXPECT_NE(capture.text().find("Tarnel: context hosting changed while locked!\n"), std::string::npos);
    Object::unref(host);
    Context::destroy(third);
}

TEST_F(RenderLayerHost, Show)
{
    // The id is printed in hex as given; no attach is needed for show.
    auto *host = new LayerHost(0x2a);
    StderrCapture capture;
    host->show(0, 0);
    EXPECT_EQ(capture.text(), "(layer-host 0x2a)");
    Object::unref(host);
}

// A commit of the hosted context takes the hosting context's lock first; both committing at once
// on two threads finish.
TEST_F(RenderLayerHost, CommitsOnTwoThreadsFinish)
{
    auto *host = new LayerHost(hosted->id());
    // Without this link the two threads would take unrelated locks and the test would prove
    // nothing about their order.
    commit_host(hosting, host, true);
    ASSERT_EQ(hosted_of(host), hosted);
    auto run = [](Context *context, uint32_t id) {
        for (int i = 0; i < 2000; ++i) {
            context->lock();
            // The ids 7 and 8 keep clear of the root and the host layer, so the link survives all
            // the commits.
            context->commit_object(id, new Layer, 0x3ffff);
            context->unlock(true);
        }
    };
    std::thread a(run, hosting, 7u);
    std::thread b(run, hosted, 8u);
    // A deadlock would show as a join that never returns, not as a failed expectation.
    a.join();
    b.join();
    EXPECT_EQ(hosted_of(host), hosted);
    Object::unref(host);
}

} // namespace
