#include "render/model/atom-names.h"
#include "render/animation/basic.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/images/image.h"
#include "render/model/interpolator.h"
#include "render/update/layer-node.h"
#include "render/layers/subclass.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/update/update.h"
#include "render/model/vector.h"
#include "render-layer-tree-support.h"

#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TN;
using namespace TN::Render;

namespace {

TNAtom atom(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

// A kind that counts how often the walk visits its layer.
class CountingKind : public LayerSubclass, public X::Allocator {
public:
    explicit CountingKind(int *visits) : _visits(visits) {}
    uint32_t type() const override { return kTypeNil; }
    bool update(Layer *, double) override
    {
        ++*_visits;
        return false;
    }

private:
    int *_visits;
};

using Tree = RenderTest::LayerTree;

// Adds to the committed layer `id` a running basic animation of `key` from `from` to `to` (`count`
// values each) over `duration` seconds from `begin`.
void add_basic_animation(Tree &tree, uint32_t id, const char *key, uint32_t count, const float *from,
                         const float *to, double begin, double duration)
{
    auto *animation = new BasicAnimation;
    const uint32_t key_atom = atom(key);
    animation->set_key_path(KeyPath::make(&key_atom, 1));
    Vector *a = Vector::new_vector(count, from), *b = Vector::new_vector(count, to);
    animation->set_from_value(a);
    animation->set_to_value(b);
    Object::unref(a);
    Object::unref(b);
    auto *timing = new Timing;
    timing->set_begin_time(begin);
    timing->set_duration(duration);
    animation->set_timing(timing);
    Object::unref(timing);
    Object::set_flags(animation, 0x1 | 0x10 | 0x20);
    tree.context->lock_mutex();
    tree.handle(id)->add_animation(animation);
    tree.context->unlock_mutex();
    Object::unref(animation);
}

TEST(RenderUpdateWalk, MultiplyColor)
{
    const struct {
        uint32_t a, b, expected;
    } cases[] = {
        {0xffffffff, 0x11223344, 0x11223344},
        {0x11223344, 0xffffffff, 0x11223344},
        {0xff00ff80, 0x80ff4080, 0x80004040},
        {0x00000000, 0x12345678, 0x00000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(multiply_color(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

TEST(RenderUpdateWalk, MarkChanged)
{
    const struct {
        uint32_t changes, expected;
    } cases[] = {
        {0, 0x8},
        {0x2, 0x3b},          // sublayers: the area, the tree and the look
        {0x4, 0x1b},          // mask
        {0x20000, 0x2b},      // contents centre: the area and the look
        {0x8000, 0x3b},       // appearance: bounds too
        {0x40000, 0x8},       // geometry-only is the context's
        {0x80, 0x2b},         // contents transform
    };
    for (const auto &c : cases) {
        auto *handle = new Handle;
        handle->mark_changed(c.changes, nullptr);
        EXPECT_EQ(handle->flag_word(), c.expected) << std::hex << c.changes;
        Object::unref(handle);
    }
}

TEST(RenderUpdateWalk, BeginBoundsOncePerUpdate)
{
    auto *handle = new Handle;
    handle->set_flag_word(0x80007f);
    handle->bounds() = IntRect{1, 2, 3, 4};
    handle->begin_bounds(7);
    EXPECT_EQ(handle->saved_flag_word(), 0x80007fu);
    EXPECT_EQ(handle->flag_word(), 0x7u);
    EXPECT_EQ(handle->bounds(), kIntRectZero);
    EXPECT_TRUE(shape_is_empty(handle->shape()));
    handle->set_flag_word(0x78);
    handle->begin_bounds(7);   // the same update: nothing
    EXPECT_EQ(handle->flag_word(), 0x78u);
    Object::unref(handle);
}

TEST(RenderUpdateWalk, UnchangedSubtreeIsNotVisited)
{
    Tree tree;
    int visits = 0;
    Layer *leaf = tree.layer(10, 10, 10, 10, true);
    auto *kind = new CountingKind(&visits);
    leaf->set_subclass(kind);
    Object::unref(kind);
    tree.commit(3, leaf);
    tree.commit(2, tree.layer(0, 0, 100, 100, false, {3}));
    tree.commit(4, tree.layer(200, 200, 10, 10, true));
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2, 4}));
    tree.set_root(1);
    EXPECT_EQ(tree.update(0), (IntRect{10, 10, 200, 200}));
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(tree.update(1).is_empty());
    EXPECT_EQ(visits, 1);
    // A sibling elsewhere changes (its parent committed without changes of its own, as the flush
    // commits it): only its area is damaged and the unchanged branch is not visited.
    Layer *moved = tree.layer(250, 250, 10, 10, true);
    tree.commit(4, moved, 0x8);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2, 4}), 0);
    EXPECT_EQ(tree.update(2), (IntRect{200, 200, 60, 60}));
    EXPECT_EQ(visits, 1);
    // A change of the parent's look reaches every layer below it.
    tree.commit(1, tree.layer(0, 0, 400, 400, true, {2, 4}), 0x8000);
    tree.update(3);
    EXPECT_EQ(visits, 2);
}

// One leaf moves in a tree of 100 groups of 100 leaves (10,101 layers): the walk evaluates that
// leaf and its two ancestors and never enters an unchanged group; right after the tree was built it
// passes over the siblings along that path, later moves do not even reach them, and the depth sorts
// of the group and the root, whose children stay in order, look at none of them. Counts, not times.
TEST(RenderUpdateWalk, OneMovedLayerInALargeTreeCostsItsPathNotTheTree)
{
    constexpr uint32_t kGroups = 100, kLeaves = 100, kRoot = 1, kFirstGroup = 2, kFirstLeaf = 1000;
    Tree tree;
    int evaluated = 0;
    auto counted = [&evaluated](Layer *layer) {
        auto *kind = new CountingKind(&evaluated);
        layer->set_subclass(kind);
        Object::unref(kind);
        return layer;
    };
    auto leaf_id = [](uint32_t group, uint32_t leaf) { return kFirstLeaf + group * kLeaves + leaf; };
    auto leaf = [&](uint32_t leaf, float shift) {
        return counted(tree.layer(float(leaf % 50) * 8 + shift, float(leaf / 50) * 8, 4, 4, true));
    };
    auto group = [&](uint32_t g) {
        std::vector<uint32_t> leaves;
        for (uint32_t i = 0; i < kLeaves; ++i)
            leaves.push_back(leaf_id(g, i));
        return counted(tree.layer(0, float(g % 20) * 16, 400, 16, false, leaves));
    };
    std::vector<uint32_t> groups;
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t i = 0; i < kLeaves; ++i)
            tree.commit(leaf_id(g, i), leaf(i, 0));
        tree.commit(kFirstGroup + g, group(g));
        groups.push_back(kFirstGroup + g);
    }
    tree.commit(kRoot, counted(tree.layer(0, 0, 400, 400, false, groups)));
    tree.set_root(kRoot);
    tree.update(0);
    EXPECT_EQ(evaluated, int(kGroups * kLeaves + kGroups + 1));

    // Leaf 7 of group 50 moves; the flush commits it with its placement bits and its group and the
    // root without changes of their own.
    evaluated = 0;
    tree.commit(leaf_id(50, 7), leaf(7, 2), 0x8);
    tree.commit(kFirstGroup + 50, group(50), 0);
    tree.commit(kRoot, counted(tree.layer(0, 0, 400, 400, false, groups)), 0);
    Tree::Counts counts;
    EXPECT_FALSE(tree.update(1, nullptr, &counts).is_empty());
    EXPECT_EQ(evaluated, 3);
    EXPECT_EQ(counts.reached, 1 + kGroups + kLeaves);

    // Once every layer has been passed over since its last change, the next moves reach only
    // their path: the siblings along it are not visited at all, in the group and in the root. These
    // commits carry the bit a flush adds for a layer in a context, with which the nodes are kept.
    const uint32_t in_context = Layer::kChangeGeometryOnly;
    for (uint32_t moved : {9u, 7u, 99u}) {
        evaluated = 0;
        tree.commit(leaf_id(50, moved), leaf(moved, 3), 0x8 | in_context);
        tree.commit(kFirstGroup + 50, group(50), in_context);
        tree.commit(kRoot, counted(tree.layer(0, 0, 400, 400, false, groups)), in_context);
        counts = {};
        EXPECT_FALSE(tree.update(2 + moved, nullptr, &counts).is_empty()) << "leaf " << moved;
        EXPECT_EQ(evaluated, 3) << "leaf " << moved;
        EXPECT_EQ(counts.reached, 3u) << "leaf " << moved;
        EXPECT_EQ(counts.depth_sorted, 0u) << "leaf " << moved;
    }

    // One leaf dragged again and again: the root bounds only the group, adding what it found of
    // the 99 other groups the time before. In the group, the opaque leaves behind the front-most
    // one add to an opaque shape that depends on it, so all its 100 leaves are bounded each time;
    // a leaf further back sits behind enough opaque leaves in front to end the opaque shape, so
    // from its second move on only that leaf is bounded. The damage is always the leaf's old and
    // new area, the root's bounds those of every leaf.
    const struct {
        uint32_t leaf;
        float shift;
        IntRect damage, root_bounds;
        uint32_t bounded;
    } drags[] = {
        {99, 4, {395, 168, 5, 4}, {0, 0, 400, 316}, 1 + kLeaves},
        {99, 1, {393, 168, 7, 4}, {0, 0, 397, 316}, 1 + kLeaves},
        {99, 2, {393, 168, 5, 4}, {0, 0, 398, 316}, 1 + kLeaves},
        {7, 4, {59, 160, 5, 4}, {0, 0, 398, 316}, 1 + kLeaves},   // another leaf: summed up anew
        {7, 1, {57, 160, 7, 4}, {0, 0, 398, 316}, 2},
        {7, 2, {57, 160, 5, 4}, {0, 0, 398, 316}, 2},
    };
    double t = 10;
    for (const auto &d : drags) {
        evaluated = 0;
        tree.commit(leaf_id(50, d.leaf), leaf(d.leaf, d.shift), 0x8 | in_context);
        tree.commit(kFirstGroup + 50, group(50), in_context);
        tree.commit(kRoot, counted(tree.layer(0, 0, 400, 400, false, groups)), in_context);
        counts = {};
        EXPECT_EQ(tree.update(t++, nullptr, &counts), d.damage) << "leaf " << d.leaf << " shift " << d.shift;
        EXPECT_EQ(tree.handle(kRoot)->bounds(), d.root_bounds) << "leaf " << d.leaf << " shift " << d.shift;
        EXPECT_EQ(evaluated, 3) << "leaf " << d.leaf << " shift " << d.shift;
        EXPECT_EQ(counts.bounded, d.bounded) << "leaf " << d.leaf << " shift " << d.shift;
        EXPECT_EQ(counts.depth_sorted, 0u) << "leaf " << d.leaf << " shift " << d.shift;
    }
}

// Five overlapping siblings at depths 0, 10, 20, 30 and 40 in sublayer order; the middle one gets a
// new depth and is committed as a flush commits it once the tree has settled. While the order holds
// (meeting a neighbour's depth keeps it) the depth sort has nothing to look at; when the new depth
// passes a neighbour's the children are sorted again, all of them, and come out back to front.
TEST(RenderUpdateWalk, DepthSortLooksAgainOnlyWhenAMovedChildLeavesTheOrder)
{
    const struct {
        const char *name;
        float z;
        std::vector<uint32_t> order;   // ids back to front
        uint32_t depth_sorted;
    } cases[] = {
        {"still between its neighbours", 15, {10, 11, 12, 13, 14}, 0},
        {"on its neighbour's depth", 30, {10, 11, 12, 13, 14}, 0},
        {"past the one in front", 35, {10, 11, 13, 12, 14}, 5},
        {"behind every other", -5, {12, 10, 11, 13, 14}, 5},
    };
    const uint32_t in_context = Layer::kChangeGeometryOnly;
    const std::vector<uint32_t> ids = {10, 11, 12, 13, 14};
    for (const auto &c : cases) {
        Tree tree;
        auto child = [&](uint32_t id, float z) {
            Layer *layer = tree.layer(float(id) * 4, 100, 100, 100, true);
            layer->set_z_position(z);
            return layer;
        };
        for (uint32_t id : ids)
            tree.commit(id, child(id, float(id - 10) * 10));
        tree.commit(1, tree.layer(0, 0, 400, 400, false, ids));
        tree.set_root(1);
        tree.update(0);
        for (double t : {1.0, 2.0}) {   // the second time through the due path: settled
            tree.commit(12, child(12, 20), 0x8 | in_context);
            tree.commit(1, tree.layer(0, 0, 400, 400, false, ids), in_context);
            tree.update(t);
        }

        tree.commit(12, child(12, c.z), 0x8 | in_context);
        tree.commit(1, tree.layer(0, 0, 400, 400, false, ids), in_context);
        Tree::Counts counts;
        tree.update(3, nullptr, &counts);
        EXPECT_EQ(counts.reached, 2u) << c.name;
        EXPECT_EQ(counts.depth_sorted, c.depth_sorted) << c.name;
        const LayerNode *root = tree.context->root_node();
        auto order = [&] {
            std::vector<uint32_t> out;
            for (const NodeLinks *l = root->children.next; l != &root->children; l = l->next)
                for (uint32_t id : ids)
                    if (static_cast<const LayerNode *>(l)->layer == tree.handle(id)->layer())
                        out.push_back(id);
            return out;
        };
        EXPECT_EQ(order(), c.order) << c.name;

        // The next move starts from what this one left, sorted or not.
        tree.commit(12, child(12, c.z), 0x8 | in_context);
        tree.commit(1, tree.layer(0, 0, 400, 400, false, ids), in_context);
        tree.update(4);
        EXPECT_EQ(order(), c.order) << c.name << ", moved again";
    }
}

TEST(RenderUpdateWalk, RunningAnimationAsksForFramesAndDamagesItsArea)
{
    Tree tree;
    Layer *box = tree.layer(100, 100, 20, 20, true);
    tree.commit(2, box);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
    tree.set_root(1);
    tree.update(0);

    const float from = 0, to = 1;
    add_basic_animation(tree, 2, "opacity", 1, &from, &to, 1, 2);
    tree.commit(2, tree.layer(100, 100, 20, 20, true), 0);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}), 0);

    double next = 0;
    tree.update(0.5, &next);
    EXPECT_DOUBLE_EQ(next, 1);   // the begin time
    EXPECT_EQ(tree.update(2, &next), (IntRect{100, 100, 20, 20}));
    EXPECT_DOUBLE_EQ(next, 2);   // every frame while it runs
    LayerNode *node = tree.handle(2)->layer_node();
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->opacity, 0.5f, 1e-4);
    EXPECT_NE(node->layer, tree.handle(2)->layer());   // a presentation copy
}

// A layer moved by an animation damages, each frame, where it was drawn the frame before and
// where it is drawn now.
TEST(RenderUpdateWalk, MovingAnimationDamagesThePreviousFrame)
{
    Tree tree;
    tree.commit(2, tree.layer(0, 100, 20, 20, true));
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
    tree.set_root(1);
    tree.update(0);
    const float from[2] = {10, 110}, to[2] = {210, 110};
    add_basic_animation(tree, 2, "position", 2, from, to, 0, 10);
    tree.commit(2, tree.layer(0, 100, 20, 20, true), 0);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}), 0);
    tree.update(1);   // drawn at x 20
    const IntRect damage = tree.update(2);   // drawn at x 40: both areas
    EXPECT_EQ(damage, (IntRect{20, 100, 40, 20}));
}

TEST(RenderUpdateWalk, TransformLayerIsFlattenedIntoItsParent)
{
    Tree tree;
    tree.commit(3, tree.layer(10, 10, 10, 10, true));
    Layer *flat = tree.layer(100, 100, 50, 50, false, {3});
    Object::set_flags(flat, Layer::kLayerTransformLayer);
    tree.commit(2, flat);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
    tree.set_root(1);
    EXPECT_EQ(tree.update(0), (IntRect{110, 110, 10, 10}));
    LayerNode *root = tree.context->root_node();
    ASSERT_NE(root->first_child(), nullptr);
    EXPECT_EQ(root->first_child(), root->last_child());
    EXPECT_EQ(root->first_child()->layer, tree.handle(3)->layer());
    EXPECT_EQ(tree.handle(2)->bounds(), (IntRect{110, 110, 10, 10}));
}

TEST(RenderUpdateWalk, ReflectionMakesAMirroredNode)
{
    Tree tree;
    // The sublayer lies past the reflection line y = 50, its mirrored copy before it; each is
    // clipped to its own side.
    tree.commit(3, tree.layer(0, 60, 10, 10, true));
    Layer *mirror = tree.layer(100, 100, 50, 100, false, {3});
    const TNAtom keys[1] = {atom("inputPosition")};
    const float position = 50;
    Object *values[1] = {Vector::new_vector(1, &position)};
    auto *reflection = new Filter(atom("reflection"), nullptr, 1, keys, values, false);
    Object::set_flags(reflection, Filter::kFilterEnabled);
    Object *filters[1] = {reflection};
    Array *array = Array::new_array(1, filters, false);
    mirror->set_filters(array);
    Object::unref(array);
    tree.commit(2, mirror);
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
    tree.set_root(1);
    tree.update(0);
    LayerNode *node = tree.handle(2)->layer_node();
    ASSERT_NE(node, nullptr);
    std::vector<LayerNode *> children;
    for (NodeLinks *l = node->children.next; l != &node->children; l = l->next)
        children.push_back(LayerNode::of(l));
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(children[0]->flags & LayerNode::kMirrored);
    EXPECT_FALSE(children[1]->flags & LayerNode::kMirrored);
    EXPECT_EQ(children[1], tree.handle(3)->layer_node());   // the normal one is cached
    EXPECT_NE(children[0], tree.handle(3)->layer_node());
    EXPECT_NE(children[0]->clip_planes, nullptr);
    EXPECT_NE(children[1]->clip_planes, nullptr);
}

TEST(RenderUpdateWalk, BackgroundFilterFlagsItsParent)
{
    Tree tree;
    Layer *filtered = tree.layer(50, 50, 20, 20, true);
    auto *blur = new Filter(atom("gaussianBlur"), nullptr, 0, nullptr, nullptr, false);
    Object::set_flags(blur, Filter::kFilterEnabled);
    Object *filters[1] = {blur};
    Array *array = Array::new_array(1, filters, false);
    filtered->set_background_filters(array);
    Object::unref(array);
    tree.commit(3, filtered);
    tree.commit(4, tree.layer(0, 0, 10, 10, true));
    tree.commit(1, tree.layer(0, 0, 400, 400, false, {4, 3}));
    tree.set_root(1);
    tree.update(0);
    EXPECT_TRUE(tree.handle(1)->layer()->has_flags(Layer::kLayerProvidesBackdrop));
    EXPECT_FALSE(tree.handle(3)->layer()->has_flags(Layer::kLayerProvidesBackdrop));
}

TEST(RenderUpdateWalk, MasksToBoundsClipsAndMarksContentInside)
{
    const struct {
        const char *name;
        float child_x;
        bool child_listed, inside;
    } cases[] = {
        {"inside the clip", 10, true, true},
        {"partly outside", 90, true, false},
        {"wholly outside: culled, nothing left to clip", 200, false, true},
    };
    for (const auto &c : cases) {
        Tree tree;
        tree.commit(3, tree.layer(c.child_x, 10, 20, 20, true));
        Layer *clip = tree.layer(100, 100, 100, 100, false, {3});
        Object::set_flags(clip, Layer::kLayerMasksToBounds);
        tree.commit(2, clip);
        tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
        tree.set_root(1);
        tree.update(0);
        LayerNode *node = tree.handle(2)->layer_node();
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->first_child() != nullptr, c.child_listed) << c.name;
        EXPECT_EQ(tree.handle(2)->layer()->has_flags(Layer::kLayerContentInsideClip), c.inside) << c.name;
        EXPECT_EQ(tree.handle(3)->bounds().is_empty(), !c.child_listed) << c.name;
    }
}

TEST(RenderUpdateWalk, OpaqueTrackingStopsPastSixtyFourWords)
{
    Tree tree;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 12; ++i) {
        tree.commit(10 + i, tree.layer(float(i * 30), float(i * 30), 10, 10, true));
        ids.push_back(10 + i);
    }
    tree.commit(1, tree.layer(0, 0, 400, 400, false, ids));
    tree.set_root(1);
    tree.update(0);
    LayerNode *root = tree.context->root_node();
    ASSERT_NE(root->opaque_shape, nullptr);
    EXPECT_LE(shape_word_count(root->opaque_shape), 64 + 16);
    EXPECT_FALSE(shape_contains_rect(root->opaque_shape, IntRect{330, 330, 10, 10}) &&
                 shape_contains_rect(root->opaque_shape, IntRect{0, 0, 10, 10}));
}

// A square image of side `size`, of one colour; without alpha (format 3) it is opaque.
Image *square_image(uint32_t size, bool opaque, std::vector<uint32_t> &pixels)
{
    pixels.assign(size_t(size) * size, 0xff00ffffu);
    const uint32_t row_bytes = size * 4;
    return Image::new_image(nullptr, opaque ? 3 : 1, size, size, 1, pixels.data(), &row_bytes, nullptr, nullptr);
}

// A cross-fade shows each end at its share only, so the layer covers what lies behind it only where
// both ends are opaque: a 40 x 40 image fading into an 80 x 80 one, both centred in an 80 x 80
// layer at (100, 100), covers the small image's square and nothing of the ring around it.
TEST(RenderUpdateWalk, CrossFadeCoversOnlyWhereBothEndsAreOpaque)
{
    const IntRect kSmall = {120, 120, 40, 40}, kLarge = {100, 100, 80, 80}, kNone = {0, 0, 0, 0};
    const struct {
        const char *name;
        bool fade, has_from, from_opaque, to_opaque;
        IntRect covered;
    } cases[] = {
        {"two opaque ends: the smaller's square", true, true, true, true, kSmall},
        {"a translucent from end", true, true, false, true, kNone},
        {"a translucent to end", true, true, true, false, kNone},
        {"no from end", true, false, false, true, kNone},
        {"the large image still", false, false, false, true, kLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> small_pixels, large_pixels;
        Image *from = c.has_from ? square_image(40, c.from_opaque, small_pixels) : nullptr;
        Image *to = square_image(80, c.to_opaque, large_pixels);
        ASSERT_NE(to, nullptr);
        Object *contents = c.fade ? Interpolator::create(from, to, 0.5f) : Object::ref(to);
        Tree tree;
        Layer *layer = tree.layer(100, 100, 80, 80, false);
        layer->set_contents_gravity(Layer::kGravityCenter);
        layer->set_contents(contents);
        tree.commit(2, layer);
        tree.commit(1, tree.layer(0, 0, 400, 400, false, {2}));
        tree.set_root(1);
        tree.update(0);
        const LayerNode *node = tree.handle(2)->layer_node();
        ASSERT_NE(node, nullptr);
        const Shape *covered = node->opaque_shape;
        if (c.covered.is_empty())
            EXPECT_TRUE(covered == nullptr || shape_is_empty(covered));
        else
            EXPECT_TRUE(covered != nullptr && shape_is_rect(covered, c.covered));
        Object::unref(contents);
        Object::unref(to);
        if (from)
            Object::unref(from);
    }
}

TEST(RenderUpdateWalk, ContextDamageCollapsesPastSixtyFourWords)
{
    Tree tree;
    tree.context->lock_mutex();
    tree.context->reset_damage();
    for (int i = 0; i < 20; ++i)
        tree.context->add_damage_rect(IntRect{i * 20, i * 20, 5, 5});
    EXPECT_EQ(tree.context->damage_shape(), nullptr);
    EXPECT_EQ(tree.context->damage_rect(), (IntRect{0, 0, 385, 385}));
    tree.context->unlock_mutex();
}

} // namespace
