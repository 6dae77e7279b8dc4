/*
 * Checks sort_depth, which reorders the children of a layer node so that they draw back to front,
 * and splits those whose planes cut one another. A scene owns a parent flagged for sorting, is
 * filled with 100 by 100 squares placed by translation or matrix, and is sorted once; the test
 * then reads the child list. A larger z is nearer to the viewer. Pieces made by a split are
 * recognised by their clip planes. Fixed scenes pin down single rules, while the random one
 * rebuilds each piece's projected polygon and plane to look for pairs drawn in the wrong order.
 */
#include "render/update/layer-node.h"
#include "render/layers/layer.h"
#include "x-alloc.h"

#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace TN::Render;

namespace {

constexpr float kPi = 3.14159265f;

// A child of bounds 0 0 100 100 centred on the origin of its parent, moved by (x, y, z), under
// an optional transform about its centre.
LayerNode *child_node(float x, float y, float z, const TNTransform3D *turn = nullptr)
{
    Layer *layer = new Layer();
    layer->set_bounds({{0, 0}, {100, 100}});
    LayerNode *node = LayerNode::new_node();
    node->layer = layer;
    if (!turn) {
        // The bounds start at 0 0, so taking off half the size centres the square: x = 0 covers
        // -50 to 50.
        node->translation[0] = x - 50;
        node->translation[1] = y - 50;
        node->translation[2] = z;
    } else {
        TNTransform3D m;
        // The order matters: centre on the origin, turn, then move. Without the first step the
        // turn would swing the square about its corner.
        TNTransform3DMakeTranslation_(&m, -50, -50, 0);
        TNTransform3DConcat_(&m, &m, turn);
        TNTransform3D move;
        TNTransform3DMakeTranslation_(&move, x, y, z);
        TNTransform3DConcat_(&m, &m, &move);
        // The node keeps this pointer, and m is a local, so it gets a heap copy.
        node->transform = static_cast<TNTransform3D *>(x_alloc(sizeof(TNTransform3D)));
        *node->transform = m;
    }
    return node;
}

struct SortScene {
    LayerNode *parent = LayerNode::new_node();
    SortScene()
    {
        parent->layer = new Layer();
        // Requests the sort; sort_depth clears the flag once it has run.
        parent->flags |= LayerNode::kSortChildren;
    }
    // The only release a scene makes, so child pointers taken from it are good only while it
    // lives.
    ~SortScene() { LayerNode::unref(parent); }
    LayerNode *add(LayerNode *child)
    {
        parent->append_child(child);
        return child;
    }
    std::vector<LayerNode *> children() const
    {
        std::vector<LayerNode *> out;
        // The list is circular with its head inside the parent, so the walk ends on coming back to
        // that head, and an empty list yields nothing.
        for (NodeLinks *l = parent->children.next; l != &parent->children; l = l->next)
            out.push_back(LayerNode::of(l));
        return out;
    }
    // For a flat child depth_min equals its z, so the result reads as the drawing order.
    std::vector<float> depths() const
    {
        std::vector<float> out;
        for (LayerNode *child : children())
            out.push_back(child->depth_min);
        return out;
    }
};

TEST(DepthSort, FlatChildrenComeOutBackToFront)
{
    SortScene scene;
    scene.add(child_node(0, 0, 0));
    scene.add(child_node(0, 0, 10));
    scene.add(child_node(0, 0, 5));
    sort_depth(scene.parent);
    EXPECT_EQ(scene.depths(), (std::vector<float>{0, 5, 10}));
    EXPECT_FALSE(scene.parent->flags & LayerNode::kSortChildren);
    // Sorting relinks the children, and each must still point back to the parent.
    for (LayerNode *child : scene.children())
        EXPECT_EQ(child->parent, scene.parent);
}

TEST(DepthSort, SortsSublayersClearKeepsTheOrder)
{
    SortScene scene;
    scene.parent->layer->clear_sorts_sublayers();
    // The nearer child goes in first, the reverse of sorted order, so a sort that ran anyway would
    // show.
    scene.add(child_node(0, 0, 10));
    scene.add(child_node(0, 0, 0));
    sort_depth(scene.parent);
    ASSERT_EQ(scene.children().size(), 2u);
    EXPECT_EQ(scene.children()[0]->translation[2], 10);
}

TEST(DepthSort, IntersectingPlanesAreSplit)
{
    SortScene scene;
    // At plus and minus 45 degrees about y the two planes cross along the y axis, through the
    // middle of both squares.
    const TNTransform3D a = TNTransform3DMakeRotation(kPi / 4, 0, 1, 0);
    const TNTransform3D b = TNTransform3DMakeRotation(-kPi / 4, 0, 1, 0);
    scene.add(child_node(0, 0, 0, &a));
    scene.add(child_node(0, 0, 0, &b));
    sort_depth(scene.parent);
    const size_t count = scene.children().size();
    // Splitting one square in two gives 3 pieces, splitting both gives 4. Either way both halves
    // of a split carry clip planes.
    EXPECT_GE(count, 3u);
    EXPECT_LE(count, 4u);
    size_t clipped = 0;
    for (LayerNode *child : scene.children())
        clipped += child->clip_planes ? 1 : 0;
    EXPECT_GE(clipped, 2u);
}

TEST(DepthSort, SplittingIsBounded)
{
    // Twelve planes through one axis all cut one another.
    SortScene scene;
    constexpr int kChildren = 12;
    for (int i = 0; i < kChildren; ++i) {
        // The angles run from -1.2 to 1.0 radians in steps of 0.2, so no two planes are parallel
        // and none is edge-on.
        const TNTransform3D turn = TNTransform3DMakeRotation(-1.2f + 0.2f * float(i), 0, 1, 0);
        scene.add(child_node(0, 0, 0, &turn));
    }
    sort_depth(scene.parent);
    const size_t count = scene.children().size();
    EXPECT_GT(count, size_t(kChildren));
    // The ceiling is nine pieces for each original child, here 108.
    EXPECT_LE(count, size_t(kChildren) * 9);
}

TEST(DepthSort, DepthOverlapWithoutScreenOverlapIsNotSplit)
{
    SortScene scene;
    const TNTransform3D a = TNTransform3DMakeRotation(kPi / 4, 0, 1, 0);
    const TNTransform3D b = TNTransform3DMakeRotation(-kPi / 4, 0, 1, 0);
    scene.add(child_node(0, 0, 0, &a));
    // The depth ranges are the same, but in y this square covers 250 to 350 and the other -50 to
    // 50, so neither can hide the other.
    scene.add(child_node(0, 300, 0, &b));
    sort_depth(scene.parent);
    ASSERT_EQ(scene.children().size(), 2u);
    for (LayerNode *child : scene.children())
        EXPECT_EQ(child->clip_planes, nullptr);
}

TEST(DepthSort, EdgeOnChildTakesItsPlaneFromTheInverse)
{
    // Turned 90 degrees about y the child has no width on screen; a flat child cuts through it.
    SortScene scene;
    const TNTransform3D edge_on = TNTransform3DMakeRotation(kPi / 2, 0, 1, 0);
    scene.add(child_node(0, 0, 0, &edge_on));
    scene.add(child_node(0, 0, 0));
    sort_depth(scene.parent);
    const std::vector<LayerNode *> children = scene.children();
    EXPECT_GE(children.size(), 2u);
    // The flat child was split by the edge-on plane x = 0, or the edge-on one by z = 0.
    bool split = false;
    for (LayerNode *child : children)
        split = split || child->clip_planes;
    EXPECT_TRUE(split);
}

TEST(DepthSort, NodeBehindTheEyeIsRemoved)
{
    SortScene scene;
    scene.add(child_node(0, 0, 0));
    LayerNode *behind = scene.add(child_node(0, 0, 0));
    behind->transform = static_cast<TNTransform3D *>(x_alloc(sizeof(TNTransform3D)));
    *behind->transform = TNTransform3DIdentity;
    // With the rest of the matrix the identity, every point gets w = -1, which puts the whole
    // square behind the eye. The node may be freed by the sort, so behind is not used afterwards.
    behind->transform->m44 = -1;
    scene.add(child_node(0, 0, 3));
    sort_depth(scene.parent);
    EXPECT_EQ(scene.children().size(), 2u);
}

TEST(DepthSort, SingularTransformIsSortedWithoutFault)
{
    SortScene scene;
    // Scaling by zero collapses the square to a point and leaves a matrix with no inverse.
    const TNTransform3D zero = TNTransform3DMakeScale(0, 0, 0);
    scene.add(child_node(0, 0, 0, &zero));
    scene.add(child_node(0, 0, 5));
    scene.add(child_node(0, 0, -5));
    sort_depth(scene.parent);
    // Only an upper limit is checked: the collapsed child may be kept or dropped, but nothing may
    // be split.
    EXPECT_LE(scene.children().size(), 3u);
}

// A projected outline with its plane, as a unit normal and a constant, and its screen box as min
// x, min y, max x, max y. Plane and box are left unset when there are fewer than three vertices,
// so check the size before reading them.
struct Polygon {
    std::vector<double> x, y, z;
    double plane[4];
    double box[4];
};

Polygon polygon_of(const LayerNode *node)
{
    Polygon p;
    p.x.resize(16);
    p.y.resize(16);
    p.z.resize(16);
    const uint32_t n = node->projected_polygon(p.x.data(), p.y.data(), p.z.data(), 16);
    p.x.resize(n);
    p.y.resize(n);
    p.z.resize(n);
    if (n < 3)
        return p;
    // Two edges from the first vertex span the plane, and their cross product is its normal.
    const double ax = p.x[1] - p.x[0], ay = p.y[1] - p.y[0], az = p.z[1] - p.z[0];
    const double bx = p.x[2] - p.x[0], by = p.y[2] - p.y[0], bz = p.z[2] - p.z[0];
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The normal is turned towards positive z whatever the winding, so a positive distance from
    // the plane means nearer to the viewer.
    if (nz < 0) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    p.plane[0] = nx / length;
    p.plane[1] = ny / length;
    p.plane[2] = nz / length;
    // Makes the distance zero at the first vertex. A flat piece at z = 5 gets normal 0 0 1 and
    // constant -5, so a point at z = 8 lies at distance 3.
    p.plane[3] = -(p.plane[0] * p.x[0] + p.plane[1] * p.y[0] + p.plane[2] * p.z[0]);
    p.box[0] = p.box[2] = p.x[0];
    p.box[1] = p.box[3] = p.y[0];
    for (uint32_t i = 1; i < n; ++i) {
        p.box[0] = std::fmin(p.box[0], p.x[i]);
        p.box[1] = std::fmin(p.box[1], p.y[i]);
        p.box[2] = std::fmax(p.box[2], p.x[i]);
        p.box[3] = std::fmax(p.box[3], p.y[i]);
    }
    return p;
}

// Some edge of a (a convex polygon of either winding) has every vertex of b outside it, by a margin.
bool separated_by_edge_of(const Polygon &a, const Polygon &b)
{
    // Twice the signed area; its sign gives the winding, which makes the distances below positive
    // towards the inside for either direction.
    double area = 0;
    const size_t n = a.x.size();
    for (size_t i = 0; i < n; ++i)
        area += a.x[i] * a.y[(i + 1) % n] - a.x[(i + 1) % n] * a.y[i];
    const double winding = area < 0 ? -1 : 1;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double dx = a.x[j] - a.x[i], dy = a.y[j] - a.y[i];
        const double length = std::sqrt(dx * dx + dy * dy);
        // A very short edge has no reliable direction, so it is not used as a separator.
        if (length < 0.1)
            continue;
        // A vertex less than 1 unit inside the edge still counts as outside, so sliver overlaps
        // are not judged.
        bool outside = true;
        for (size_t k = 0; k < b.x.size() && outside; ++k)
            outside = winding * (dx * (b.y[k] - a.y[i]) - dy * (b.x[k] - a.x[i])) / length < 1.0;
        if (outside)
            return true;
    }
    return false;
}

// Every vertex of b on the given side of a's plane, by more than a margin.
bool all_on_side(const Polygon &a, const Polygon &b, double sign)
{
    // The comparison is negated so that a NaN distance also fails the test instead of passing it.
    for (size_t i = 0; i < b.x.size(); ++i)
        if (!(sign * (a.plane[0] * b.x[i] + a.plane[1] * b.y[i] + a.plane[2] * b.z[i] + a.plane[3]) > 0.01))
            return false;
    return true;
}

TEST(DepthSort, RandomScenesComeOutInPaintersOrder)
{
    // The fixed seed gives the same scenes on each run with a given library, so a reported round
    // can be repeated.
    std::mt19937 random(12345);
    // Turns stay within 60 degrees about each axis, so the normal keeps a z part of at least about
    // 0.25 and no square is edge-on.
    std::uniform_real_distribution<float> angle(-kPi / 3, kPi / 3), place(-60, 60), depth(-40, 40);
    for (int round = 0; round < 60; ++round) {
        SortScene scene;
        const int count = 2 + round % 5;
        for (int i = 0; i < count; ++i) {
            TNTransform3D turn;
            TNTransform3DMakeRotation_(&turn, angle(random), 0, 1, 0);
            TNTransform3D tilt;
            TNTransform3DMakeRotation_(&tilt, angle(random), 1, 0, 0);
            TNTransform3DConcat_(&turn, &turn, &tilt);
            scene.add(child_node(place(random), place(random), depth(random), &turn));
        }
        sort_depth(scene.parent);
        const std::vector<LayerNode *> children = scene.children();
        EXPECT_LE(children.size(), size_t(count) * 9);
        std::vector<Polygon> polygons;
        for (LayerNode *child : children)
            polygons.push_back(polygon_of(child));
        // An earlier piece wholly in front of a later one's plane, with the later one wholly behind
        // the earlier one's plane, would hide it where they overlap: out of order.
        for (size_t i = 0; i < polygons.size(); ++i) {
            for (size_t j = i + 1; j < polygons.size(); ++j) {
                const Polygon &a = polygons[i], &b = polygons[j];
                if (a.x.size() < 3 || b.x.size() < 3)
                    continue;
                // Order matters only where the pieces overlap on screen: the boxes must overlap by
                // more than 1 unit both ways and no edge of either outline may separate them.
                const bool boxes = a.box[0] + 1 < b.box[2] && b.box[0] + 1 < a.box[2] && a.box[1] + 1 < b.box[3] &&
                                   b.box[1] + 1 < a.box[3] && !separated_by_edge_of(a, b) &&
                                   !separated_by_edge_of(b, a);
                // If a lies at z = 10 and b at z = 0, a is 10 in front of b's plane and b is 10
                // behind a's, so drawing a first is reported. Both conditions must hold.
                EXPECT_FALSE(boxes && all_on_side(b, a, 1) && all_on_side(a, b, -1))
                    << "round " << round << ": piece " << i << " drawn before " << j;
            }
        }
    }
}

} // namespace
