// Back-to-front order of a node's children for a painter's-algorithm renderer: a sort by the
// minimum depth of each child's projected polygon, then a pass that moves a child ahead when it must
// be drawn later, or splits one of two children that intersect by the other's plane.

#include "render/update/layer-node.h"

#include "geometry/radix-sort.h"
#include "render/layers/layer.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TN {
namespace Render {

namespace {

// The side tolerance: the float nearest to 0.0001, widened.
constexpr double kDepthSortSide = double(9.99999975e-5f);
// Multiplied by the square of the clip plane count plus one, so pieces cut more often need a
// clearer crossing before they are cut again.
constexpr double kDepthSortStraddleStep = 0.0001;
// How far, in projected units, a vertex may reach over an edge and still count as separated.
constexpr double kDepthSortScreen = 0.5;
// Squared, so edges shorter than 0.1 are not tried as separators.
constexpr double kDepthSortMinEdgeSquared = 0.01;
// Compared with the squared length of the area vector, so it catches polygons with an area up to
// about 0.316.
constexpr double kDepthSortDegenerateNormal = 0.1;
constexpr double kDepthSortUnitSlack = 0.0001;
constexpr size_t kDepthSortStackPairs = 256;
constexpr size_t kDepthSortArenaBytes = 4096;
// Splitting stops once a sort has made this many nodes per child it started with; what is left is
// drawn in depth order, so intersecting planes cannot make the node count explode.
constexpr size_t kDepthSortMaxNodesPerChild = 8;

// A node's projected outline. The three coordinate arrays lie directly behind the struct in the
// same allocation, and the plane is turned so that its normal does not point towards negative z.
struct DepthPolygon {
    double box[4];         // min x, min y, max x, max y
    double plane[4];
    DepthPolygon *next_free;
    uint32_t count, capacity;
    double *x, *y, *z;
    // The normal was negated to face positive z, so the vertices wind the other way round.
    bool flipped;
    DepthPolygon *next_block;   // heap records, freed at the end
};

// Records from a block on the sorting frame's stack, larger ones from malloc; returned records are
// reused through a free list.
class DepthSortArena {
public:
    // Heap records are freed through next_block, whether or not they are on the free list at the
    // time. Those in _block go with the arena itself.
    ~DepthSortArena()
    {
        while (_heap) {
            DepthPolygon *next = _heap->next_block;
            std::free(_heap);
            _heap = next;
        }
    }

    // First fit from the free list, then the block, then malloc; null if that fails. The vertices,
    // count, box and plane hold leftovers, so the caller must fill them.
    DepthPolygon *take(uint32_t capacity)
    {
        for (DepthPolygon **p = &_free; *p; p = &(*p)->next_free) {
            if ((*p)->capacity >= capacity) {
                DepthPolygon *record = *p;
                *p = record->next_free;
                // Capacity, array pointers and next_block stay as first set, so a reused heap
                // record remains in the chain the destructor frees.
                return record;
            }
        }
        const size_t size = sizeof(DepthPolygon) + size_t(capacity) * 3 * sizeof(double);
        DepthPolygon *record;
        if (_used + size <= kDepthSortArenaBytes) {
            record = reinterpret_cast<DepthPolygon *>(_block + _used);
            _used += size;
            record->next_block = nullptr;
        } else {
            record = static_cast<DepthPolygon *>(std::malloc(size));
            if (!record)
                return nullptr;
            record->next_block = _heap;
            _heap = record;
        }
        record->capacity = capacity;
        // Capacity 6 puts x at the end of the struct, y 6 doubles on and z 12 doubles on.
        record->x = reinterpret_cast<double *>(record + 1);
        record->y = record->x + capacity;
        record->z = record->y + capacity;
        return record;
    }

    // Returns the record for reuse without freeing it; null is accepted.
    void give(DepthPolygon *record)
    {
        if (!record)
            return;
        record->next_free = _free;
        _free = record;
    }

private:
    alignas(16) unsigned char _block[kDepthSortArenaBytes];
    size_t _used = 0;
    DepthPolygon *_free = nullptr;
    DepthPolygon *_heap = nullptr;
};

// Signed distance of vertex i from the plane when the normal has unit length; positive is the side
// the normal points to.
double depth_sort_side(const double p[4], const DepthPolygon *r, uint32_t i)
{
    return p[0] * r->x[i] + p[1] * r->y[i] + p[2] * r->z[i] + p[3];
}

// True when no vertex lies more than the tolerance behind the plane, so a polygon touching or
// lying in it passes. The negated comparison makes a NaN distance fail.
bool depth_sort_in_front(const double p[4], const DepthPolygon *r)
{
    for (uint32_t i = 0; i < r->count; ++i)
        if (!(depth_sort_side(p, r, i) + kDepthSortSide >= 0))
            return false;
    return true;
}

// The mirror test. A polygon lying in the plane passes both this and depth_sort_in_front.
bool depth_sort_behind(const double p[4], const DepthPolygon *r)
{
    for (uint32_t i = 0; i < r->count; ++i)
        if (!(depth_sort_side(p, r, i) - kDepthSortSide <= 0))
            return false;
    return true;
}

// Vertices beyond the tolerance on both sides of the plane (sums rounded to floats). A polygon that
// only touches the plane from one side does not straddle it: splitting it there would give the same
// polygon again, for ever.
bool depth_sort_straddles(const DepthPolygon *r, const double p[4], double tolerance)
{
    // With tolerance 0.0001, distances of 0.00005 and -3 set only below, so the polygon is not
    // cut; 0.5 and -3 set both.
    bool above = false, below = false;
    for (uint32_t i = 0; i < r->count; ++i) {
        const double s = depth_sort_side(p, r, i);
        above = above || float(s - tolerance) > 0;
        below = below || float(-s - tolerance) > 0;
    }
    return above && below;
}

// Some edge of a separates the two on screen.
bool depth_sort_edge_separates(const DepthPolygon *a, const DepthPolygon *b)
{
    // Edges are walked against the stored order when the polygon is flipped, which keeps the
    // inside on the positive side of the cross product.
    for (uint32_t i = 0; i < a->count; ++i) {
        uint32_t from = (i + a->count - 1) % a->count, to = i;
        if (a->flipped)
            std::swap(from, to);
        const double px = a->x[from], py = a->y[from];
        const double dx = a->x[to] - px, dy = a->y[to] - py;
        const double length_squared = dx * dx + dy * dy;
        if (length_squared < kDepthSortMinEdgeSquared)
            continue;
        const double length = std::sqrt(length_squared);
        bool separates = true;
        // For the edge from (0,0) to (10,0), a vertex of b at y = -2 gives -2 and passes, while y
        // = 3 gives 3, exceeds 0.5 and rules the edge out.
        for (uint32_t j = 0; j < b->count && separates; ++j)
            separates = ((b->y[j] - py) * dx - (b->x[j] - px) * dy) / length <= kDepthSortScreen;
        if (separates)
            return true;
    }
    return false;
}

// Touching boxes count as overlapping, which leaves the decision to the later tests.
bool depth_sort_boxes_overlap(const DepthPolygon *a, const DepthPolygon *b)
{
    return a->box[0] <= b->box[2] && b->box[0] <= a->box[2] && a->box[1] <= b->box[3] && b->box[1] <= a->box[3];
}

// Finds the unit plane of the polygon and orients it towards positive z, so that "in front" means
// the same side for each pair compared. The vertices and count must be in place first.
void depth_sort_plane(LayerNode *node, DepthPolygon *r)
{
    double *p = r->plane;
    if (!node->transform) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 1;
        // At translation z 5, a point at z 7 gets distance 2.
        p[3] = -double(node->translation[2]);
        r->flipped = false;
        return;
    }
    // Newell's normal over every vertex: for a planar polygon the cross product of its edges, well
    // conditioned even where clipping left two vertices close together.
    double n[3] = {0, 0, 0};
    for (uint32_t i = 0; i < r->count; ++i) {
        const uint32_t j = (i + 1) % r->count;
        n[0] += (r->y[i] - r->y[j]) * (r->z[i] + r->z[j]);
        n[1] += (r->z[i] - r->z[j]) * (r->x[i] + r->x[j]);
        n[2] += (r->x[i] - r->x[j]) * (r->y[i] + r->y[j]);
    }
    // The sum is twice the area vector; halved, its length is the polygon's area.
    n[0] *= 0.5;
    n[1] *= 0.5;
    n[2] *= 0.5;
    double d = -(n[0] * r->x[0] + n[1] * r->y[0] + n[2] * r->z[0]);
    double length_squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Too small an outline gives an unreliable normal, so the plane comes from the matrix: points
    // that the inverse maps to z = 0 lie in the layer's plane, and its third column holds that
    // equation. If there is no usable inverse, a plane facing the screen through the first vertex
    // stands in.
    if (length_squared <= kDepthSortDegenerateNormal) {
        TNTransform3D inverse;
        if (TNTransform3DInvert_(&inverse, node->transform) && inverse.m44 != 0) {
            n[0] = inverse.m13 / inverse.m44;
            n[1] = inverse.m23 / inverse.m44;
            n[2] = inverse.m33 / inverse.m44;
            d = inverse.m43 / inverse.m44;
        } else {
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
            d = -r->z[0];
        }
        length_squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    }
    // A normal that is already near unit length is left alone, and the zero check avoids a
    // division by zero.
    if (std::fabs(length_squared - 1) > kDepthSortUnitSlack && length_squared > 0) {
        const double scale = 1 / std::sqrt(length_squared);
        n[0] *= scale;
        n[1] *= scale;
        n[2] *= scale;
        d *= scale;
    }
    r->flipped = n[2] < 0;
    const double sign = r->flipped ? -1 : 1;
    p[0] = sign * n[0];
    p[1] = sign * n[1];
    p[2] = sign * n[2];
    p[3] = sign * d;
}

// The node's record, made on first need; null for an empty polygon (or no memory).
DepthPolygon *depth_sort_record(DepthSortArena &arena, LayerNode *node)
{
    // The record stays on the node until depth_sort_drop_record. A null result is not remembered,
    // so an empty polygon is worked out again on the next call.
    if (node->sort_record)
        return static_cast<DepthPolygon *>(node->sort_record);
    // Room for four corners, one vertex per clip plane and one more, rounded up to even: no planes
    // gives 6, three give 8.
    const uint32_t capacity = (node->clip_plane_count() + 5 + 1) & ~1u;
    DepthPolygon *r = arena.take(capacity);
    if (!r)
        return nullptr;
    const Layer *layer = node->layer;
    const DRRect b = layer ? layer->get_bounds() : DRRect{{0, 0}, {0, 0}};
    const double xs[4] = {b.origin.x, b.origin.x + b.size.width, b.origin.x + b.size.width, b.origin.x};
    const double ys[4] = {b.origin.y, b.origin.y, b.origin.y + b.size.height, b.origin.y + b.size.height};
    r->count = 0;
    bool done = false;
    // The two shortcuts cover unclipped nodes, by translation or by matrix; the rest goes through
    // projected_polygon.
    if (!node->clip_planes && !node->transform) {
        for (int i = 0; i < 4; ++i) {
            r->x[i] = xs[i] + node->translation[0];
            r->y[i] = ys[i] + node->translation[1];
            r->z[i] = node->translation[2];
        }
        r->count = 4;
        done = true;
    } else if (!node->clip_planes) {
        const TNTransform3D &m = *node->transform;
        done = true;
        for (int i = 0; i < 4 && done; ++i) {
            const double w = xs[i] * m.m14 + ys[i] * m.m24 + m.m44;
            // A corner with w at or below zero, or NaN, has no usable projection. The corners done
            // so far are abandoned and projected_polygon starts over.
            if (!(w > 0)) {
                done = false;
                break;
            }
            r->x[i] = (xs[i] * m.m11 + ys[i] * m.m21 + m.m41) / w;
            r->y[i] = (xs[i] * m.m12 + ys[i] * m.m22 + m.m42) / w;
            r->z[i] = (xs[i] * m.m13 + ys[i] * m.m23 + m.m43) / w;
        }
        r->count = done ? 4 : 0;
    }
    if (!done)
        r->count = node->projected_polygon(r->x, r->y, r->z, r->capacity);
    // Fewer than three vertices enclose no area. The record goes back before the node has been
    // given a pointer to it.
    if (r->count < 3) {
        arena.give(r);
        return nullptr;
    }
    r->box[0] = r->box[2] = r->x[0];
    r->box[1] = r->box[3] = r->y[0];
    for (uint32_t i = 1; i < r->count; ++i) {
        r->box[0] = std::fmin(r->box[0], r->x[i]);
        r->box[1] = std::fmin(r->box[1], r->y[i]);
        r->box[2] = std::fmax(r->box[2], r->x[i]);
        r->box[3] = std::fmax(r->box[3], r->y[i]);
    }
    depth_sort_plane(node, r);
    node->sort_record = r;
    return r;
}

// Needed before the node's geometry changes and before it leaves the sorter, since the record
// would otherwise be stale or outlive its arena.
void depth_sort_drop_record(DepthSortArena &arena, LayerNode *node)
{
    arena.give(static_cast<DepthPolygon *>(node->sort_record));
    node->sort_record = nullptr;
}

// Maps float bits to an unsigned key of the same order: negative values are inverted, others get
// the top bit. So -1 becomes 0x407FFFFF, 0 becomes 0x80000000 and 1 becomes 0xBF800000.
uint32_t depth_sort_key(float depth)
{
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Inserts node before the first node of the list with a larger depth min.
void depth_sort_insert(NodeLinks *list, LayerNode *node)
{
    // Nodes of equal depth are passed over, so the new one lands in front of them. If none is
    // deeper in range, l ends at the list head and its prev is the tail, which appends.
    NodeLinks *l = list->next;
    while (l != list && !(LayerNode::of(l)->depth_min > node->depth_min))
        l = l->next;
    LayerNode::link_after(l->prev, node);
}

// The half a split left: kept with a fresh depth range, or released when nothing of it shows.
void depth_sort_requeue(NodeLinks *list, LayerNode *node)
{
    // The node must be unlinked here, because it is either linked afresh or has its reference
    // dropped.
    node->update_depth_range();
    if (node->flags & LayerNode::kEmptyPolygon) {
        LayerNode::unref(node);
        return;
    }
    depth_sort_insert(list, node);
}

// Holds the children not yet drawn, back-most first. Each round settles which node can go next,
// moving or splitting others as needed, and appends it to the parent, so the parent's list grows
// in drawing order.
class DepthSorter {
public:
    // Three children allow 24 splits.
    DepthSorter(LayerNode *parent, size_t children)
        : _parent(parent), _budget(children * kDepthSortMaxNodesPerChild)
    {
        LayerNode::init_list(&_list);
    }

    NodeLinks *list() { return &_list; }

    void run()
    {
        while (_list.next != &_list)
            emit(walk(LayerNode::of(_list.next)));
    }

private:
    // The node to emit next, after moving ahead and splitting what must be.
    LayerNode *walk(LayerNode *a)
    {
    restart:
        for (NodeLinks *l = a->next; l != &_list;) {
            LayerNode *b = LayerNode::of(l);
            l = l->next;
            // The list runs by depth_min, so once b starts at or beyond a's far end, later nodes
            // do too and the search can stop. For a at 0 to 5 and b at 5 to 9 it stops. A node
            // moved ahead is out of that order and says nothing about those after it, so it is
            // only skipped.
            if (a->depth_max <= b->depth_min) {
                if (b->flags & LayerNode::kMovedAhead)
                    continue;
                break;
            }
            DepthPolygon *ra = depth_sort_record(_arena, a);
            if (!ra)
                return a;   // nothing of it shows: emitted as it is, dropped by nobody's overlap
            DepthPolygon *rb = depth_sort_record(_arena, b);
            if (!rb)
                continue;
            // One passing test is enough to draw a before b: they do not meet on screen, b lies in
            // front of a's plane, or a lies behind b's. The box test comes first as the cheapest.
            if (!depth_sort_boxes_overlap(ra, rb) || depth_sort_in_front(ra->plane, rb) ||
                depth_sort_behind(rb->plane, ra) || depth_sort_edge_separates(ra, rb) ||
                depth_sort_edge_separates(rb, ra))
                continue;
            // Here b must be drawn before a, so it goes to the head and is checked against the
            // rest in turn. The flag lets a node jump ahead once; in a cycle of overlapping nodes
            // the second attempt falls through to splitting instead of looping.
            if (!(b->flags & LayerNode::kMovedAhead) &&
                (depth_sort_in_front(rb->plane, ra) || depth_sort_behind(ra->plane, rb))) {
                LayerNode::unlink(b);
                LayerNode::link_after(&_list, b);
                b->flags |= LayerNode::kMovedAhead;
                a = b;
                goto restart;
            }
            // With the budget spent, a is emitted in its present place.
            if (_made >= _budget)
                break;
            // No clip planes gives 0.0001, two give 9 times that, 0.0009.
            const double ta = (a->clip_plane_count() + 1.0) * (a->clip_plane_count() + 1.0) * kDepthSortStraddleStep;
            const double tb = (b->clip_plane_count() + 1.0) * (b->clip_plane_count() + 1.0) * kDepthSortStraddleStep;
            LayerNode *cut;
            const double *plane;
            // Either node may be cut, a being tried first. When neither clearly crosses the
            // other's plane a cut would gain nothing, and a is emitted.
            if (depth_sort_straddles(ra, rb->plane, ta)) {
                cut = a;
                plane = rb->plane;
            } else if (depth_sort_straddles(rb, ra->plane, tb)) {
                cut = b;
                plane = ra->plane;
            } else {
                break;
            }
            const double by[4] = {plane[0], plane[1], plane[2], plane[3]};
            // The cut node's vertices are about to change. The plane belongs to the other node's
            // record, which stays.
            depth_sort_drop_record(_arena, cut);
            // The halves are new candidates and may be moved ahead again.
            cut->flags &= ~LayerNode::kMovedAhead;
            cut->parent = nullptr;
            LayerNode::unlink(cut);
            LayerNode *other = cut->split(by);
            ++_made;
            depth_sort_requeue(&_list, cut);
            depth_sort_requeue(&_list, other);
            if (_list.next == &_list)
                return nullptr;
            // The halves went back by depth, so a different node may now be back-most and the
            // search starts over from the head.
            a = LayerNode::of(_list.next);
            goto restart;
        }
        return a;
    }

    // Null means walk found nothing to emit. The record is dropped first, as the arena dies with
    // the sorter while the node lives on.
    void emit(LayerNode *a)
    {
        if (!a)
            return;
        depth_sort_drop_record(_arena, a);
        LayerNode::unlink(a);
        a->flags &= ~LayerNode::kMovedAhead;
        _parent->append_child(a);
    }

    LayerNode *_parent;
    NodeLinks _list;
    DepthSortArena _arena;
    size_t _budget;
    size_t _made = 0;
};

} // namespace

// Decides whether the existing order still holds after some children changed, looking only at them
// and their neighbours; the rest is vouched for by kChildrenDepthOrdered. False means the order is
// not proven. The depth ranges are refreshed on the way.
bool children_keep_depth_order(LayerNode *node, LayerNode *const *changed, uint32_t count)
{
    if (!(node->flags & LayerNode::kChildrenDepthOrdered))
        return false;
    const Layer *layer = node->layer;
    if (layer && layer->existing_ext() && !layer->sorts_sublayers())
        return false;
    // A separate pass, because a neighbour compared below may itself be a changed child and needs
    // its new range by then.
    for (uint32_t i = 0; i < count; ++i) {
        LayerNode *child = changed[i];
        if (!LayerNode::is_linked(child) || child->parent != node)
            return false;
        child->update_depth_range();
        if (child->flags & LayerNode::kEmptyPolygon)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const LayerNode *child = changed[i];
        // The same tests as the sort's first pass, with the neighbours behind and in front.
        if (child->prev != &node->children) {
            // Behind at 0 to 2 and child at 1 to 3 fails: the order is right, but 1 is less than
            // 2, so the ranges overlap and need the polygon tests.
            const LayerNode *behind = LayerNode::of(child->prev);
            if (behind->depth_min > child->depth_min || child->depth_min < behind->depth_max)
                return false;
        }
        if (child->next != &node->children) {
            const LayerNode *front = LayerNode::of(child->next);
            if (child->depth_min > front->depth_min || front->depth_min < child->depth_max)
                return false;
        }
    }
    return true;
}

// Returns how many children had their range examined, or 0 when the sort was not requested or not
// needed.
uint32_t sort_depth(LayerNode *node)
{
    if (!node || !(node->flags & LayerNode::kSortChildren))
        return 0;
    // Cleared ahead of the early returns, so a request is used up even if no sorting follows.
    node->flags &= ~LayerNode::kSortChildren;
    const Layer *layer = node->layer;
    if ((layer && layer->existing_ext() && !layer->sorts_sublayers()) || !node->first_child())
        return 0;
    if (node->flags & LayerNode::kChildrenDepthOrdered)
        return 0;

    // Stale ranges, empty children dropped, order and overlap noted.
    size_t count = 0;
    uint32_t examined = 0;
    bool ordered = true, overlap = false;
    LayerNode *front = nullptr;
    // Runs from front to back with front as the last child kept. The step to prev comes before the
    // body, which may unlink and release the child.
    for (NodeLinks *l = node->children.prev; l != &node->children;) {
        LayerNode *child = LayerNode::of(l);
        l = l->prev;
        ++examined;
        child->update_depth_range();
        if (child->flags & LayerNode::kEmptyPolygon) {
            LayerNode::unlink(child);
            LayerNode::unref(child);
            node->flags &= ~LayerNode::kChildrenAsSublayers;
            continue;
        }
        ++count;
        if (front) {
            // Neighbours are enough: if no child reaches past the start of the next one, none
            // reaches past those further on. Children at 0 to 2 and 1 to 4 are ordered but
            // overlap.
            ordered = ordered && !(child->depth_min > front->depth_min);
            overlap = overlap || front->depth_min < child->depth_max;
        }
        front = child;
    }
    if (count < 2 || (ordered && !overlap)) {
        node->flags |= LayerNode::kChildrenDepthOrdered;
        return examined;
    }
    node->flags &= ~LayerNode::kChildrenAsSublayers;   // reordered, perhaps split

    // The second half is scratch space for the radix sort, hence twice the count here and in the
    // malloc.
    RadixPair stack_pairs[2 * kDepthSortStackPairs];
    RadixPair *pairs = stack_pairs;
    if (count > kDepthSortStackPairs) {
        pairs = static_cast<RadixPair *>(std::malloc(2 * count * sizeof(RadixPair)));
        if (!pairs)
            return examined;   // no room to sort: the children keep their order
    }
    size_t i = 0;
    for (NodeLinks *l = node->children.next; l != &node->children; l = l->next, ++i)
        pairs[i] = RadixPair{depth_sort_key(LayerNode::of(l)->depth_min), reinterpret_cast<uintptr_t>(l)};
    // Children that are in order but overlap skip this and go straight to the sorter.
    if (!ordered)
        radix_sort_pairs(pairs, count, pairs + count);
    DepthSorter sorter(node, count);
    // The pairs point at the links inside the nodes, so they stay good while the nodes move from
    // the parent to the sorter's list.
    for (i = 0; i < count; ++i) {
        LayerNode *child = LayerNode::of(reinterpret_cast<NodeLinks *>(pairs[i].value));
        LayerNode::unlink(child);
        child->flags &= ~LayerNode::kMovedAhead;
        child->parent = nullptr;
        LayerNode::link_after(sorter.list()->prev, child);
    }
    // The order now lives in the sorter's list, so the pairs are no longer needed.
    if (pairs != stack_pairs)
        std::free(pairs);
    sorter.run();
    return examined;
}

} // namespace Render
} // namespace TN
