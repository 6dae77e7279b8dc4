// The flush as the render context sees it: committed layers, handles, commands and their order.

#include "geometry/color.h"
#include "objects/context-object.h"
#include "objects/layer-conversion.h"
#include "objects/layer-object.h"
#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPattern.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace TN;
using TN::Render::Layer;

namespace {

// Changes model layers through the public setters, flushes their context and then inspects what
// the render context holds under the same layer ids. A flush carries removals, queued commands and
// converted layers across, in that order, and several tests depend on which comes first. The
// animation class here notes whether a layer was there when it was prepared, which makes that
// order visible. The fixture has already flushed its root once, so tests start from a committed
// tree and add children to it. The final test calls the value conversions directly, without a
// context.
class Animation : public Render::Animation, public X::Allocator {
public:
    uint32_t type() const override { return Render::kTypeBasicAnimation; }
    bool prepare(Layer *layer) override
    {
        // Overwritten by each call, so it tells about the latest one. The base class then does the
        // real preparation.
        prepared_with_layer = layer != nullptr;
        return Render::Animation::prepare(layer);
    }
    bool prepared_with_layer = false;
};

// A context with a root layer of 100 x 100, flushed once.
class Flush : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = TNXContextCreate(nullptr);
        root = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(root, DRRectMake(0, 0, 100, 100));
        TNXContextSetLayer(context, root);
        // Commits the root now, so what a test sees later comes from its own changes, and live
        // counts taken at its start already include this layer.
        TNXContextFlush(context);
    }
    void TearDown() override
    {
        OBRelease(root);
        OBRelease(context);
    }

    Render::Context *render() const { return context->render_context; }
    // The false asks for a lookup only. A missing id gives null and no handle is made, which the
    // checks for removed layers rely on.
    Render::Handle *handle(const TNXLayer *layer) const { return render()->handle_for_id(layer->id, false); }
    Layer *committed(const TNXLayer *layer) const
    {
        // The lookup is by id and type, so the cast holds. The result is borrowed and may be
        // replaced by a later flush, so tests call this again after flushing.
        return static_cast<Layer *>(render()->lookup_object(layer->id, Render::kTypeLayer));
    }
    TNXLayer *add_child()
    {
        TNXLayer *child = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(child, DRRectMake(0, 0, 10, 10));
        // Index 0 puts a later child in front of the earlier ones.
        TNXLayerInsertSublayer(root, child, 0);
        // The tree now holds the child and the caller gets a borrowed pointer. A test that takes
        // the child out and goes on using it must retain it first.
        OBRelease(child);
        return child;
    }

    TNXContext *context = nullptr;
    TNXLayer *root = nullptr;
};

TEST_F(Flush, EachSetterReachesTheCommittedLayer)
{
    DRColorSpaceRef rgb = DRColorSpaceCreateDisplayRGB();
    // At half alpha the committed colour is 0x80000080: alpha 0.5 and red multiplied by it both
    // come to 0x80, while green and blue stay 0.
    const DRFloat red_half[4] = {1, 0, 0, 0.5f};
    DRColorRef red = DRColorCreate(rgb, red_half);
    // Stays in scope until the image and the provider made from it have been released at the end
    // of the test.
    uint32_t cell_pixel = 0xff0000ff;
    DRDataProviderRef cell_provider = DRDataProviderCreateWithData(nullptr, &cell_pixel, 4, nullptr);
    DRImageRef cell = DRImageCreate(1, 1, 8, 32, 4, rgb, 0x2, cell_provider, nullptr, false, 0);
    DRPatternRef pattern = DRPatternCreateWithImage(cell);
    DRColorRef patterned = TN::create_pattern_color(pattern);
    // Each row pairs a public setter with a check on the committed layer, so a property that the
    // conversion drops fails under its own name.
    struct Case {
        const char *name;
        std::function<void(TNXLayer *)> set;
        std::function<bool(const Layer *)> holds;
    } cases[] = {
        {"position", [](TNXLayer *l) { TNXLayerSetPosition(l, DRPointMake(3, 4)); },
         [](const Layer *r) { return r->position().x == 3 && r->position().y == 4; }},
        {"opacity", [](TNXLayer *l) { TNXLayerSetOpacity(l, 0.25f); }, [](const Layer *r) { return r->opacity() == 0.25f; }},
        {"hidden", [](TNXLayer *l) { TNXLayerSetHidden(l, true); },
         [](const Layer *r) { return r->has_flags(Layer::kLayerHidden); }},
        {"bounds", [](TNXLayer *l) { TNXLayerSetBounds(l, DRRectMake(1, 2, 30, 40)); },
         [](const Layer *r) { return r->get_bounds().origin.x == 1 && r->size().height == 40; }},
        {"flipped", [](TNXLayer *l) { TNXLayerSetGeometryFlipped(l, true); },
         [](const Layer *r) { return r->has_flags(Layer::kLayerGeometryFlipped); }},
        {"anchor", [](TNXLayer *l) { TNXLayerSetAnchorPoint(l, DRPointMake(0, 1)); },
         [](const Layer *r) { return r->anchor_point().x == 0 && r->anchor_point().y == 1; }},
        {"transform", [](TNXLayer *l) { TNXLayerSetTransform(l, TNTransform3DMakeScale(2, 3, 1)); },
         [](const Layer *r) { return r->transform() && (*r->transform())[0] == 2 && (*r->transform())[5] == 3; }},
        {"contents rect", [](TNXLayer *l) { TNXLayerSetContentsRect(l, DRRectMake(0.25f, 0, 0.5f, 1)); },
         [](const Layer *r) {
             // The rectangle goes in as origin and size but is committed as two corners: x 0.25
             // with width 0.5 ends at 0.75, and y 0 with height 1 ends at 1.
             const Render::Vector *v = r->contents_rect();
             return v && (*v)[0] == 0.25f && (*v)[1] == 0 && (*v)[2] == 0.75f && (*v)[3] == 1;
         }},
        {"corner radius", [](TNXLayer *l) { TNXLayerSetCornerRadius(l, 5); },
         [](const Layer *r) { return r->corner_radius() == 5; }},
        {"edges", [](TNXLayer *l) { TNXLayerSetEdgeAntialiasingMask(l, 0x3); },
         [](const Layer *r) { return r->edge_antialiasing_mask() == 0x3; }},
        {"background", [red](TNXLayer *l) { TNXLayerSetBackgroundColor(l, red); },
         [](const Layer *r) { return r->background_color() == 0x80000080u; }},
        {"background pattern", [patterned](TNXLayer *l) { TNXLayerSetBackgroundColor(l, patterned); },
         [](const Layer *r) {
             // A pattern colour has no plain value, so the colour stays 0 and the pattern goes
             // into a field of its own.
             return r->background_color() == 0 && r->background_pattern() != nullptr &&
                    r->background_pattern()->type() == Render::kTypePattern;
         }},
        {"border pattern", [patterned](TNXLayer *l) { TNXLayerSetBorderColor(l, patterned); },
         [](const Layer *r) {
             return r->border_pattern() != nullptr && r->border_pattern()->type() == Render::kTypePattern;
         }},
        {"shadow colour", [red](TNXLayer *l) { TNXLayerSetShadowColor(l, red); },
         [](const Layer *r) { return r->shadow_color() == 0x80000080u; }},
        {"shadow radius", [](TNXLayer *l) { TNXLayerSetShadowRadius(l, 7); },
         [](const Layer *r) { return r->shadow_radius() == 7; }},
        {"name", [](TNXLayer *l) { TNXLayerSetName(l, OBSTR("badge")); },
         [](const Layer *r) { return r->name() && OBEqual(r->name(), OBSTR("badge")); }},
        {"duration", [](TNXLayer *l) { TNXLayerSetDuration(l, 4); },
         [](const Layer *r) { return r->timing() && r->timing()->duration() == 4; }},
        {"lanczos", [](TNXLayer *l) { TNXLayerSetMinificationFilter(l, OBSTR("lanczos")); },
         [](const Layer *r) { return r->minification_filter() == Layer::kFilterLanczos; }},
    };
    for (const Case &c : cases) {
        TNXLayer *child = add_child();
        // Commits the child with its defaults first, so the setter is tested as a change to a
        // layer already committed and not as part of its first conversion.
        TNXContextFlush(context);
        c.set(child);
        TNXContextFlush(context);
        // Looked up after the second flush, since a changed layer is committed as a new object.
        const Layer *layer = committed(child);
        ASSERT_NE(layer, nullptr) << c.name;
        EXPECT_TRUE(c.holds(layer)) << c.name;
        // Read before the removal, which may free the child and leave the pointer dangling.
        const uint32_t id = child->id;
        TNXLayerRemoveFromSuperlayer(child);
        TNXContextFlush(context);
        EXPECT_EQ(render()->handle_for_id(id, false), nullptr) << c.name << ": removed with its layer";
    }
    DRColorRelease(patterned);
    DRPatternRelease(pattern);
    DRImageRelease(cell);
    DRDataProviderRelease(cell_provider);
    DRColorRelease(red);
    DRColorSpaceRelease(rgb);
}

TEST_F(Flush, APositionChangeAloneMakesNoExtension)
{
    TNXLayer *child = add_child();
    TNXContextFlush(context);
    TNXLayerSetPosition(child, DRPointMake(5, 5));
    std::vector<std::pair<Layer *, uint32_t>> converted;
    // Runs the pass by hand instead of flushing, to see which change bits each layer is converted
    // with. The callback captures nothing, so the list travels through the untyped last argument.
    layer_commit_pass(
        root,
        [](TNXLayer *layer, uint32_t changes, void *out) {
            static_cast<std::vector<std::pair<Layer *, uint32_t>> *>(out)->push_back(
                {layer_copy_render_layer(layer, changes), changes});
        },
        &converted);
    // The child and then the root above it. The root is included although nothing was set on it,
    // because it must refer to the child's new render layer.
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].second, kLayerChangePosition | kLayerChangeInContext);
    // Position lives in the layer itself, so moving a layer costs no extension.
    EXPECT_EQ(converted[0].first->existing_ext(), nullptr);
    for (auto &c : converted)
        Render::Object::unref(c.first);
}

TEST_F(Flush, LanczosContentsAreMipmapped)
{
    TNXLayer *child = add_child();
    // Static, so the pixels start as zero and outlive whatever still refers to them. A row is 16
    // pixels of 4 bytes, the 64 passed below.
    static uint32_t pixels[16 * 16];
    DRColorSpaceRef rgb = DRColorSpaceCreateDisplayRGB();
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
    DRImageRef image = DRImageCreate(16, 16, 8, 32, 64, rgb, 0x2, provider, nullptr, false, 0);
    TNXLayerSetContents(child, image);
    // The filter is what makes the flush mark the contents as mipmapped; nothing was set on the
    // image itself.
    TNXLayerSetMinificationFilter(child, OBSTR("lanczos"));
    TNXContextFlush(context);
    const Layer *layer = committed(child);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->contents(), nullptr);
    EXPECT_TRUE(layer->contents()->has_flags(Render::Image::kImageMipmapped));
    EXPECT_EQ(layer->minification_filter(), Layer::kFilterLanczos);
    // Takes the image off the layer before the test gives up its own references.
    TNXLayerSetContents(child, nullptr);
    DRImageRelease(image);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
}

TEST_F(Flush, AParentPicksUpARecommittedChild)
{
    TNXLayer *child = add_child();
    TNXContextFlush(context);
    // Only the child is changed, yet the committed root must follow, or it would go on showing the
    // child's earlier render layer.
    TNXLayerSetOpacity(child, 0.5f);
    TNXContextFlush(context);
    const Layer *parent = committed(root);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(parent->sublayers(), nullptr);
    // Compares addresses: an older layer with the same id would not do.
    EXPECT_EQ(parent->sublayers()->get(0), committed(child));
    EXPECT_EQ(render()->root_layer(), parent);
}

// Every committed layer's sublayers and mask are the layers committed now for its model's
// sublayers and mask, all the way down.
void expect_committed_tree_matches(Render::Context *render, const TNXLayer *layer, const char *round)
{
    const auto *committed = static_cast<Layer *>(render->lookup_object(layer->id, Render::kTypeLayer));
    // A failed ASSERT leaves only this call, so the levels above go on with their other sublayers.
    ASSERT_NE(committed, nullptr) << round;
    const OBIndex count = layer->sublayers ? OBArrayGetCount(layer->sublayers) : 0;
    const Render::Array *sublayers = committed->sublayers();
    // A layer without sublayers may have no array on either side, and null counts as zero.
    ASSERT_EQ(sublayers ? OBIndex(sublayers->count()) : 0, count) << round;
    for (OBIndex i = 0; i < count; ++i) {
        const auto *below = static_cast<const TNXLayer *>(OBArrayGetValueAtIndex(layer->sublayers, i));
        EXPECT_EQ(sublayers->get(uint32_t(i)), render->lookup_object(below->id, Render::kTypeLayer))
            << round << ", sublayer " << i;
        // Goes down the model tree, not the committed one, so a branch missing from the commit is
        // noticed.
        expect_committed_tree_matches(render, below, round);
    }
    // The mask is compared by address, but its own sublayers are not visited.
    if (layer->mask)
        EXPECT_EQ(committed->mask(), render->lookup_object(layer->mask->id, Render::kTypeLayer)) << round;
}

TEST_F(Flush, ChangesAmongManySiblingsReachTheCommittedTreeRoundAfterRound)
{
    // Taken after the fixture's flush, so the root's first committed layer is in the count. That
    // accounts for the - 1 at the end.
    const int32_t arrays = Render::live_object_counts[Render::kTypeArray].load();
    const int32_t layers = Render::live_object_counts[Render::kTypeLayer].load();
    constexpr int kGroups = 40, kLeaves = 3;
    // Borrowed pointers, as the tree owns the layers. Leaf i of group g sits at g * 3 + i, so
    // leaves[50] is the last leaf of group 16.
    std::vector<TNXLayer *> groups, leaves;
    for (int g = 0; g < kGroups; ++g) {
        TNXLayer *group = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(group, DRRectMake(0, 0, 40, 40));
        for (int i = 0; i < kLeaves; ++i) {
            TNXLayer *leaf = TNXLayerCreate(nullptr);
            TNXLayerSetBounds(leaf, DRRectMake(0, 0, 4, 4));
            TNXLayerInsertSublayer(group, leaf, uint32_t(i));
            leaves.push_back(leaf);
            OBRelease(leaf);
        }
        TNXLayerInsertSublayer(root, group, uint32_t(g));
        groups.push_back(group);
        OBRelease(group);
    }
    TNXContextFlush(context);
    expect_committed_tree_matches(render(), root, "first commit");

    auto move = [](TNXLayer *layer, float x) { TNXLayerSetPosition(layer, DRPointMake(x, 0)); };
    // The rounds build on each other and must stay in this order: the round that changes the mask
    // needs the one that sets it.
    struct Round {
        const char *name;
        std::function<void(float)> change;
    };
    const Round rounds[] = {
        {"one group", [&](float x) { move(groups[7], x); }},
        {"the same group again", [&](float x) { move(groups[7], x); }},
        {"one leaf", [&](float x) { move(leaves[50], x); }},
        {"two leaves of one group and the group", [&](float x) {
             // Leaves 3 and 5 are the first and last of group 1, so the group is reached through
             // two children and through its own change in a single flush.
             move(leaves[3], x);
             move(leaves[5], x);
             move(groups[1], x);
         }},
        {"more groups than the notes hold", [&](float x) {
             // Thirty of the forty siblings change in one flush, so the root has many slots to
             // bring up to date at once.
             for (int g = 0; g < 30; ++g)
                 move(groups[size_t(g)], x);
         }},
        {"a leaf moved to another group and changed", [&](float x) {
             TNXLayer *leaf = leaves[10];
             // Taking the leaf out drops the tree's reference, so this one keeps it alive until
             // the new group holds it. Both groups, 3 and 20, then have new sublayer lists.
             OBRetain(leaf);
             TNXLayerRemoveFromSuperlayer(leaf);
             TNXLayerInsertSublayer(groups[20], leaf, 1);
             OBRelease(leaf);
             move(leaf, x);
         }},
        {"a group removed, one changed", [&](float x) {
             // May free the group and its three leaves, so no later round may touch groups[39] or
             // leaves[117] to leaves[119].
             TNXLayerRemoveFromSuperlayer(groups[39]);
             move(groups[2], x);
         }},
        {"a mask set on a group and a sibling changed", [&](float x) {
             TNXLayer *mask = TNXLayerCreate(nullptr);
             TNXLayerSetBounds(mask, DRRectMake(0, 0, 8, 8));
             TNXLayerSetMask(groups[4], mask);
             OBRelease(mask);
             // The changed sibling makes the same flush handle a new mask and an ordinary move
             // side by side.
             move(groups[5], x);
         }},
        {"the mask changed", [&](float x) { move(TNXLayerGetMask(groups[4]), x); }},
        {"one leaf after all that", [&](float x) { move(leaves[0], x); }},
    };
    float x = 1;
    for (const Round &round : rounds) {
        // The value grows from round to round, so setting a position is a real change even for a
        // group moved just before.
        round.change(x += 1);
        TNXContextFlush(context);
        // The whole tree is checked after each round, because a stale pointer may sit far from the
        // layer that changed.
        expect_committed_tree_matches(render(), root, round.name);
    }
    // The last round moved this leaf, so it carries the final value: ten rounds starting from 1
    // make 11.
    EXPECT_EQ(committed(leaves[0])->position().x, x);

    // Drops the render side while the model layers live on. A count still above its start would
    // mean that a reference was left behind in one of the rounds.
    TNXContextInvalidate(context);
    EXPECT_EQ(Render::live_object_counts[Render::kTypeArray].load(), arrays) << "every array was released";
    EXPECT_EQ(Render::live_object_counts[Render::kTypeLayer].load(), layers - 1)
        << "every layer was released, the root's first one (committed before the count) too";
}

TEST_F(Flush, ALayerPutBackBeforeTheFlushKeepsItsHandle)
{
    TNXLayer *child = add_child();
    // Without this reference the removal below could free the child before it is put back.
    OBRetain(child);
    TNXContextFlush(context);
    Render::Handle *before = handle(child);
    ASSERT_NE(before, nullptr);
    TNXLayerRemoveFromSuperlayer(child);
    TNXLayerInsertSublayer(root, child, 0);
    TNXContextFlush(context);
    // The same handle, so what hangs on it, such as running animations, is not lost by a move
    // within one flush.
    EXPECT_EQ(handle(child), before);
    OBRelease(child);

    // The root set to null and back stays the root.
    TNXContextSetLayer(context, nullptr);
    // Nothing is flushed in between, so the render context never sees the tree without its root.
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    EXPECT_EQ(render()->root_layer_id(), root->id);
    EXPECT_NE(committed(root), nullptr);
}

TEST_F(Flush, RemovalsGoBeforeCommandsAndAFlushWithoutRootStillReplays)
{
    TNXLayer *child = add_child();
    OBRetain(child);
    TNXContextFlush(context);
    // Queued while in the tree, then the layer leaves: the removal runs first, so the command
    // finds no handle, makes a fresh one and puts the animation there.
    auto *animation = new Animation;
    context_queue_render_animation(context, child, OBSTR("opacity"), animation);
    TNXLayerRemoveFromSuperlayer(child);
    TNXContextFlush(context);
    Render::Handle *fresh = handle(child);
    // Looking up does not create handles, so finding one here shows that the flush made it while
    // replaying the command.
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->has_animations());
    // The child is out of the tree and is not converted, which leaves the handle with an animation
    // but no layer.
    EXPECT_EQ(fresh->layer(), nullptr);

    TNXContextSetLayer(context, nullptr);
    TNXContextFlush(context);
    // Id 0 stands for having no root.
    EXPECT_EQ(render()->root_layer_id(), 0u);
    OBRelease(child);
}

TEST_F(Flush, CommandsGoBeforeTheConversions)
{
    // A layer new in this flush: its animation joins a handle that has no layer yet, and the
    // conversion then installs the layer into that same handle.
    TNXLayer *child = add_child();
    auto *animation = new Animation;
    // The queue takes over the reference from new. This second one lets the test look at the
    // animation after the flush.
    Render::Object::ref(animation);
    context_queue_render_animation(context, child, nullptr, animation);
    TNXContextFlush(context);
    // When the animation was prepared the conversion had not yet run, so there was no layer to
    // pass, although the handle has one by the end.
    EXPECT_FALSE(animation->prepared_with_layer);
    ASSERT_NE(handle(child), nullptr);
    EXPECT_TRUE(handle(child)->has_animations());
    EXPECT_NE(handle(child)->layer(), nullptr);
    Render::Object::unref(animation);
}

TEST_F(Flush, AnimationsWithoutBeginTimeShareTheCommitTime)
{
    TNXLayer *a = add_child();
    TNXLayer *b = add_child();
    TNXLayerSetBeginTime(b, 1);   // b's time runs one second behind
    // Commits both layers and b's begin time first, so the next flush has only the two animations
    // to deal with.
    TNXContextFlush(context);
    auto *first = new Animation;
    auto *second = new Animation;
    Render::Object::ref(first);
    Render::Object::ref(second);
    context_queue_render_animation(context, a, nullptr, first);
    context_queue_render_animation(context, b, nullptr, second);
    TNXContextFlush(context);
    const double time = TNXContextGetLastCommitTime(context);
    EXPECT_GT(time, 0);
    EXPECT_EQ(first->begin_time(), time);
    // Both animations start at one shared instant, expressed in the time of their own layer. With
    // b beginning at 1, that instant is one second earlier in b's time.
    EXPECT_EQ(second->begin_time(), time - 1);
    Render::Object::unref(first);
    Render::Object::unref(second);
}

TEST_F(Flush, AnAnimationUnderALayerNotYetActiveBeginsInItsTime)
{
    TNXLayer *child = add_child();
    TNXLayerSetBeginTime(child, 1e9);
    auto *animation = new Animation;
    Render::Object::ref(animation);
    context_queue_render_animation(context, child, nullptr, animation);
    EXPECT_NE(animation->begin_time(), -1.0);
    // Checked before the flush: queueing already sets the begin time, from the pending commit time
    // moved into the child's time. A begin time far ahead is subtracted like any other and not
    // clamped.
    EXPECT_EQ(animation->begin_time(), context->pending_commit_time - 1e9);
    TNXContextFlush(context);
    Render::Object::unref(animation);
}

TEST_F(Flush, InvalidationFreesQueuedCommandsUnreplayed)
{
    TNXLayer *child = add_child();
    auto *animation = new Animation;
    Render::Object::ref(animation);
    context_queue_render_animation(context, child, OBSTR("a.b"), animation);
    // The three calls queue one command of each kind, so the invalidation has to clear a mixed
    // list.
    context_queue_remove_animation(context, child, OBSTR("x.y.z"));
    context_queue_remove_all_animations(context, child);
    // One reference is the test's and the other the queued command's. Adding the animation to a
    // handle could have taken more, so the drop to 1 below shows it was simply let go.
    EXPECT_EQ(Render::Object::ref_count(animation), 2u);
    TNXContextInvalidate(context);
    EXPECT_EQ(Render::Object::ref_count(animation), 1u) << "released, never added";
    EXPECT_EQ(context->commands, nullptr);
    // The render context is gone after invalidation, so the fixture's lookups must not be used
    // from here on.
    EXPECT_EQ(TNXContextGetRenderContext(context), nullptr);
    Render::Object::unref(animation);
}

TEST(Conversion, ArraysKeepEmptySlotsForOtherTypesAndNumberVectorsZeroThem)
{
    const float value = 2.5f;
    OBNumberRef number = OBNumberCreate(nullptr, kOBNumberFloatType, &value);
    const void *values[] = {number, OBSTR("not a number")};
    OBArrayRef array = OBArrayCreate(nullptr, values, 2, &kOBTypeArrayCallBacks);
    // Elements of another type than the one asked for leave an empty slot instead of being
    // skipped, so the indexes still match the source array.
    auto *converted = static_cast<Render::Array *>(TNXCopyRenderArray(array, OBNumberGetTypeID(), TNXCopyRenderValue));
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->count(), 2u);
    ASSERT_NE(converted->get(0), nullptr);
    // A single number becomes a vector with the value in its first place.
    EXPECT_EQ((*static_cast<Render::Vector *>(converted->get(0)))[0], 2.5f);
    EXPECT_EQ(converted->get(1), nullptr);
    auto *vector = static_cast<Render::Vector *>(TNXCopyRenderNumberVector(array));
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->count(), 2u);
    EXPECT_EQ((*vector)[0], 2.5f);
    // A vector of numbers has no empty slots, so the string at index 1 becomes 0 and the count
    // stays 2.
    EXPECT_EQ((*vector)[1], 0.0f);
    // Both conversions return a reference that the caller owns.
    Render::Object::unref(converted);
    Render::Object::unref(vector);
    OBRelease(array);
    OBRelease(number);
}

} // namespace
