/*
 * Checks the nodes that the update builds over layers: their reference counts, tree links, clip
 * planes, transforms, hit tests and point conversion. The cases build small trees by hand, with
 * node_with_layer for the nodes and block for matrices. Placement is computed by update_transform,
 * which reads the parent's state, so a parent is updated or filled in before its child. Releasing
 * the root also releases the children, the mask and the attached data that nobody else holds,
 * which is why most cases end with a single unref of the root.
 */
#include "render/context/handle.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "render/images/texture.h"
#include "render/model/vector.h"
#include "render-test-support.h"
#include "x-alloc.h"

#include <Orelith/TNGeometry.h>
#include <gtest/gtest.h>

using namespace TN::Render;

namespace {

// A texture with a size but no pixels, enough for the tests that need only the rectangle that
// contents cover.
class TestTexture : public Texture, public X::Allocator {
public:
    TestTexture(uint32_t width, uint32_t height) : Texture(width, height, nullptr) {}
    uint32_t type() const override { return kTypeSurface; }
};

// A node of a new layer at position 50 50 with bounds 0 0 100 100 (translation 0 0).
LayerNode *node_with_layer(Layer **out = nullptr)
{
    Layer *layer = new Layer();
    layer->set_position({50, 50});
    layer->set_bounds({{0, 0}, {100, 100}});
    LayerNode *node = LayerNode::new_node();
    // The layer's creation reference goes to the node: the tests release nodes and never these
    // layers.
    node->layer = layer;
    if (out)
        *out = layer;
    return node;
}

TNTransform3D *block(const TNTransform3D &m)
{
    // A node's transform is a pointer, so the matrix needs a heap block that outlives the call.
    // The tests never free it; it goes away with its node.
    auto *b = static_cast<TNTransform3D *>(x_alloc(sizeof(TNTransform3D)));
    *b = m;
    return b;
}

TEST(LayerNode, ReleaseFreesOnlyWhatReachesZero)
{
    const int32_t before = layer_node_live_count();
    LayerNode *root = node_with_layer();
    LayerNode *kept = node_with_layer();
    LayerNode *grandchild = node_with_layer();
    LayerNode *other = node_with_layer();
    kept->append_child(grandchild);
    root->append_child(kept);
    root->append_child(other);
    root->mask_node = node_with_layer();
    root->transform = block(TNTransform3DMakeScale(2, 2, 1));
    const double plane[4] = {1, 0, 0, 0};
    root->add_clip_plane(plane);
    LayerNode::ref(kept); // a renderer still draws this subtree
    // The five are root, kept, grandchild, other and the mask node.
    EXPECT_EQ(layer_node_live_count() - before, 5);

    LayerNode::unref(root);
    // Root, other and the mask node are gone. The extra reference saves kept, and kept in turn
    // saves grandchild, so 2 remain.
    EXPECT_EQ(layer_node_live_count() - before, 2);
    // The survivor must not point to its freed parent, so releasing root unlinks kept but leaves
    // kept's own children attached.
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_FALSE(LayerNode::is_linked(kept));
    EXPECT_EQ(kept->first_child(), grandchild);

    LayerNode::unref(kept);
    EXPECT_EQ(layer_node_live_count(), before);
}

TEST(LayerNode, HandleCacheIsClearedWithTheNode)
{
    Handle *handle = new Handle();
    LayerNode *node = node_with_layer();
    node->handle = handle;
    handle->set_layer_node(node);
    // There is no unref of the node in this test: the handle gives up the node and forgets its
    // pointer in the same call.
    handle->release_layer_node();
    EXPECT_EQ(handle->layer_node(), nullptr);
    Object::unref(handle);
}

TEST(LayerNode, CopyKeepsPlanesChildrenAndSharesMask)
{
    LayerNode *node = node_with_layer();
    node->append_child(node_with_layer());
    node->append_child(node_with_layer());
    node->mask_node = node_with_layer();
    const double first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    node->add_clip_plane(first);
    node->add_clip_plane(second);
    node->translation[0] = 7;
    LayerNode *c = LayerNode::copy(node);
    ASSERT_NE(c->clip_planes, nullptr);
    // Planes form a linked list with the newest at the head, and each entry counts itself and
    // those after it: the plane starting with 5 has count 2, the older one starting with 1 has
    // count 1.
    EXPECT_EQ(c->clip_planes->count, 2u);
    EXPECT_EQ(c->clip_planes->a, 5);
    ASSERT_NE(c->clip_planes->next, nullptr);
    EXPECT_EQ(c->clip_planes->next->count, 1u);
    EXPECT_EQ(c->clip_planes->next->a, 1);
    EXPECT_EQ(c->clip_planes->next->next, nullptr);
    EXPECT_EQ(c->mask_node, node->mask_node);
    // One reference belongs to the original and one to the copy, so either of them can be released
    // first.
    EXPECT_EQ(c->mask_node->count.load(), 2);
    EXPECT_EQ(c->translation[0], 7);
    ASSERT_NE(c->first_child(), nullptr);
    // Children are copied as new nodes whose parent is the copy, yet they refer to the same layers
    // as the originals.
    EXPECT_NE(c->first_child(), node->first_child());
    EXPECT_EQ(c->first_child()->parent, c);
    EXPECT_EQ(c->first_child()->layer, node->first_child()->layer);
    EXPECT_EQ(c->last_child()->layer, node->last_child()->layer);
    LayerNode::unref(c);
    LayerNode::unref(node);
}

TEST(LayerNode, SplitClipsBothSides)
{
    LayerNode *node = node_with_layer();
    // Clearing the flags first proves that the kDepthStale seen below was set by split.
    node->flags = 0;
    const double plane[4] = {0, 0, 1, -5};
    // The node keeps the side where the plane's value is not negative, and the returned node gets
    // the plane with all signs turned round: (0, 0, 1, -5) becomes (0, 0, -1, 5).
    LayerNode *other = node->split(plane);
    EXPECT_EQ(node->clip_planes->c, 1);
    EXPECT_EQ(node->clip_planes->d, -5);   // z >= 5
    EXPECT_EQ(other->clip_planes->c, -1);
    EXPECT_EQ(other->clip_planes->d, 5);   // z <= 5
    EXPECT_TRUE(node->flags & LayerNode::kDepthStale);
    EXPECT_TRUE(other->flags & LayerNode::kDepthStale);
    LayerNode::unref(other);
    LayerNode::unref(node);
}

enum Setup { kPlain, kBackground, kBorder, kContents, kRoundedClip, kHidden, kTransparent };

struct HitCase {
    const char *name;
    Setup setup;
    // As the cases show, 0x1 counts only places where the layer draws something, and 0x2 lets a
    // hidden layer be hit.
    uint32_t flags;
    DRPoint point;   // in the parent's space: the layer's bounds start at 0 0
    bool hit;
};

void prepare(Layer *layer, Setup setup)
{
    switch (setup) {
    case kPlain:
        break;
    case kBackground:
        layer->set_background_color(0xff0000ff);
        break;
    case kBorder:
        // The ring is 5 wide along the edge of the 100 by 100 bounds, so 2, 50 lies on it and 50,
        // 50 lies in the empty middle.
        layer->set_border_width(5);
        break;
    case kContents: {
        auto *texture = new TestTexture(20, 20);
        layer->set_contents(texture);
        Object::unref(texture);
        // Centred in 100 by 100, the 20 by 20 texture covers 40 to 60 on both axes: 50, 50 hits
        // and 30, 50 misses.
        layer->set_contents_gravity(Layer::kGravityCenter);
        break;
    }
    case kRoundedClip:
        Object::set_flags(layer, Layer::kLayerMasksToBounds);
        // The corner's circle is centred at 20, 20. The point 2, 2 is about 25.5 away from it,
        // more than the radius of 20, and so is clipped off.
        layer->set_corner_radius(20);
        break;
    case kHidden:
        Object::set_flags(layer, Layer::kLayerHidden);
        break;
    case kTransparent:
        layer->set_opacity(0);
        break;
    }
}

TEST(LayerNode, HitTest)
{
    const HitCase cases[] = {
        {"plain anywhere", kPlain, 0, {10, 10}, true},
        {"plain outside", kPlain, 0, {110, 10}, false},
        {"plain draws nothing", kPlain, 0x1, {10, 10}, false},
        {"background", kBackground, 0x1, {10, 10}, true},
        {"border ring", kBorder, 0x1, {2, 50}, true},
        {"inside border", kBorder, 0x1, {50, 50}, false},
        {"contents rectangle", kContents, 0x1, {50, 50}, true},
        {"beside contents", kContents, 0x1, {30, 50}, false},
        {"rounded corner clipped", kRoundedClip, 0, {2, 2}, false},
        {"inside rounded clip", kRoundedClip, 0, {50, 50}, true},
        {"hidden", kHidden, 0, {10, 10}, false},
        {"hidden included", kHidden, 0x2, {10, 10}, true},
        {"transparent", kTransparent, 0, {10, 10}, false},
        {"transparent drawn only", kTransparent, 0x1, {10, 10}, false},
    };
    for (const HitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Layer *layer;
        LayerNode *node = node_with_layer(&layer);
        // The layer must have its final properties before update_transform and hit_test read them.
        prepare(layer, c.setup);
        node->flags |= LayerNode::kMayTranslate;
        node->update_transform();
        EXPECT_EQ(node->hit_test(c.point, c.flags), c.hit ? node : nullptr);
        LayerNode::unref(node);
    }
}

TEST(LayerNode, HitTestFindsFrontChildWithHandle)
{
    LayerNode *root = node_with_layer();
    Layer *back_layer, *front_layer;
    LayerNode *back = node_with_layer(&back_layer);
    LayerNode *front = node_with_layer(&front_layer);
    Handle *back_handle = new Handle(), *front_handle = new Handle();
    back_layer->set_handle(back_handle);
    front_layer->set_handle(front_handle);
    root->append_child(back);
    root->append_child(front);
    for (LayerNode *n : {root, back, front}) {
        n->flags |= LayerNode::kMayTranslate;
        n->update_transform();
    }
    // Root and both children cover 60, 60; the child appended last is in front and wins.
    EXPECT_EQ(root->hit_test({60, 60}, 0), front);
    // A child whose layer has no handle is passed over and the search goes on to the one behind
    // it. The node that the test starts from needs no handle, as the cases of HitTest show.
    front_layer->set_handle(nullptr);
    EXPECT_EQ(root->hit_test({60, 60}, 0), back);
    LayerNode::unref(root);
    Object::unref(back_handle);
    Object::unref(front_handle);
}

TEST(LayerNode, FlipParity)
{
    const struct {
        bool parent_flipped, child_flipped, expected;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto &c : cases) {
        Layer *parent_layer, *child_layer;
        LayerNode *parent = node_with_layer(&parent_layer);
        LayerNode *child = node_with_layer(&child_layer);
        if (c.parent_flipped)
            Object::set_flags(parent_layer, Layer::kLayerGeometryFlipped);
        if (c.child_flipped)
            Object::set_flags(child_layer, Layer::kLayerGeometryFlipped);
        parent->append_child(child);
        // The parent goes first because the child combines its own flip with the parent's kFlipped
        // flag. Two flips cancel out, so only an odd number of them leaves the flag set.
        parent->update_transform();
        child->update_transform();
        EXPECT_EQ((child->flags & LayerNode::kFlipped) != 0, c.expected);
        LayerNode::unref(parent);
    }
}

TEST(LayerNode, TranslationUnderTransformLayerIsFlattened)
{
    Layer *parent_layer;
    LayerNode *parent = node_with_layer(&parent_layer);
    Object::set_flags(parent_layer, Layer::kLayerTransformLayer);
    LayerNode *child = node_with_layer();
    parent->append_child(child);
    parent->flags |= LayerNode::kMayTranslate;
    child->flags |= LayerNode::kMayTranslate;
    // The child's own offset is 0, so under a transform layer it ends up with just the parent's 3
    // and needs no matrix.
    parent->translation[0] = 3;
    child->update_transform();
    EXPECT_EQ(child->transform, nullptr);
    EXPECT_EQ(child->translation[0], 3);

    parent->transform = block(TNTransform3DMakeScale(2, 2, 1));
    child->layer->set_position({60, 50});
    child->update_transform();
    ASSERT_NE(child->transform, nullptr);
    EXPECT_EQ(child->transform->m11, 2);
    // Moving the position from 50 to 60 gives the child an offset of 10, which the parent's scale
    // of 2 turns into 20. The parent's matrix is used here in place of its translation of 3.
    EXPECT_EQ(child->transform->m41, 20);
    LayerNode::unref(parent);
}

TEST(LayerNode, CommonAncestor)
{
    LayerNode *root = node_with_layer();
    LayerNode *a = node_with_layer(), *b = node_with_layer(), *a1 = node_with_layer();
    root->append_child(a);
    root->append_child(b);
    a->append_child(a1);
    LayerNode *stranger = node_with_layer();
    EXPECT_EQ(LayerNode::common_ancestor(a1, b), root);
    EXPECT_EQ(LayerNode::common_ancestor(a1, a), a);
    EXPECT_EQ(LayerNode::common_ancestor(root, a1), root);
    // A node counts as its own ancestor, while null or a node from another tree has no ancestor in
    // common with it.
    EXPECT_EQ(LayerNode::common_ancestor(a, a), a);
    EXPECT_EQ(LayerNode::common_ancestor(a, nullptr), nullptr);
    EXPECT_EQ(LayerNode::common_ancestor(a1, stranger), nullptr);
    LayerNode::unref(stranger);
    LayerNode::unref(root);
}

TEST(LayerNode, ConvertPointsThroughAffineAndPerspective)
{
    LayerNode *root = node_with_layer();
    LayerNode *from = node_with_layer(), *to = node_with_layer(), *inner = node_with_layer();
    root->append_child(from);
    root->append_child(to);
    to->append_child(inner);
    TNTransform3D affine = TNTransform3DMakeRotation(0.3f, 0, 0, 1);
    TNTransform3DTranslateRight_(&affine, 10, 20, 0);
    TNTransform3D perspective = TNTransform3DIdentity;
    // A value in m14 makes w depend on x, for example 1.1 at x 100, so this path needs the
    // division by w that an affine one can do without.
    perspective.m14 = 0.001f;
    perspective.m41 = 5;
    from->transform = block(affine);
    to->transform = block(perspective);
    inner->translation[0] = 4;
    inner->translation[1] = -2;

    DRPoint points[2] = {{1, 2}, {30, -7}};
    // The points are converted in place, so the expected values start from copies taken
    // beforehand.
    DRPoint expected[2] = {points[0], points[1]};
    TNTransform3D inverse;
    ASSERT_TRUE(TNTransform3DInvert_(&inverse, &perspective));
    for (DRPoint &p : expected) {
        // The expected way goes up from the source into root by its matrix, down into the target
        // by the inverse, and then takes off inner's translation of 4, -2.
        TN_DRPointApplyTransform_(&p, &affine);
        TN_DRPointApplyTransform_(&p, &inverse);
        p.x -= 4;
        p.y += 2;
    }
    LayerNode::convert_points(from, inner, points, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-3);
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-3);
    }
    LayerNode::unref(root);
}

} // namespace
