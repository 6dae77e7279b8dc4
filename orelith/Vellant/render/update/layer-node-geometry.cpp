// A node's place in its parent's space, hit testing through the node tree, and points carried
// from one node's space to another's.

#include "render/update/layer-node.h"

#include "geometry/color.h"
#include "render/layers/layer.h"
#include "render/images/texture.h"
#include "x-alloc.h"
#include "x-stack.h"

#include <Orelith/TNGeometry.h>

#include <algorithm>

namespace TN {
namespace Render {

namespace {

void free_block(TNTransform3D **block)
{
    x_free(*block, sizeof(TNTransform3D));
    *block = nullptr;
}

TNTransform3D *block_of(TNTransform3D **block)
{
    if (!*block)
        *block = static_cast<TNTransform3D *>(x_alloc(sizeof(TNTransform3D)));
    return *block;
}

bool contains(const DRRect &r, DRPoint p)
{
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// The area the layer's contents cover: its bounds under the resizing gravity, else the contents
// rectangle where the gravity and contents transform place it.
DRRect contents_area(const Layer &layer)
{
    const DRRect bounds = layer.get_bounds();
    Texture *texture = layer.contents()->as_texture();
    if (layer.contents_gravity() == Layer::kGravityResize || !texture)
        return bounds;
    const DRSize size = {float(texture->width()), float(texture->height())};
    return DRRectApplyAffineTransform({{0, 0}, size}, layer.contents_transform(size));
}

// True when the layer draws something at p (in its bounds coordinates).
bool draws_at(const Layer &layer, DRPoint p)
{
    const DRRect bounds = layer.get_bounds();
    const float radius = layer.corner_radius();
    const bool inside_rounded = rounded_rect_contains_point(bounds, p, radius);
    if ((layer.background_color() != 0 || layer.background_pattern()) && inside_rounded)
        return true;
    const float width = layer.border_width();
    if (width > 0 && (layer.border_color() != 0 || layer.border_pattern()) && inside_rounded) {
        const DRRect inner = {{bounds.origin.x + width, bounds.origin.y + width},
                              {bounds.size.width - 2 * width, bounds.size.height - 2 * width}};
        const bool in_inner = inner.size.width > 0 && inner.size.height > 0 &&
                              rounded_rect_contains_point(inner, p, std::max(radius - width, 0.0f));
        if (!in_inner)
            return true;
    }
    if (layer.contents() && contains(contents_area(layer), p))
        return true;
    LayerSubclass *kind = layer.subclass();
    return kind && kind->hit_test(&layer, p);
}

void map_points(DRPoint *points, size_t count, const TNTransform3D *m)
{
    for (size_t i = 0; i < count; ++i)
        TN_DRPointApplyTransform_(&points[i], m);
}

void map_points_inverse(DRPoint *points, size_t count, const TNTransform3D *m)
{
    TNTransform3D inverse;
    if (TNTransform3DInvert_(&inverse, m))
        map_points(points, count, &inverse);
}

// The ancestor `steps` levels above node.
LayerNode *ancestor(LayerNode *node, size_t steps)
{
    while (steps-- > 0)
        node = node->parent;
    return node;
}

} // namespace

// A translation when the node may keep one and the layer reaches its parent's layer by one; the
// full matrix otherwise. Below a transform layer (flattened into its parent) the parent's own
// transform is composed in. A mirrored or instanced node always needs the matrix.
void LayerNode::update_transform()
{
    LayerNode *p = parent;
    const Layer *pl = p ? p->layer : nullptr;
    const bool flattened = pl && pl->has_flags(Layer::kLayerTransformLayer);
    float offset[3];
    const bool plain = !(flags & kMirrored) && !instance_transform;
    if ((flags & kMayTranslate) && plain && layer->get_translation(pl, offset)) {
        if (flattened && p->transform) {
            TNTransform3D t;
            TNTransform3DMakeTranslation_(&t, offset[0], offset[1], offset[2]);
            TNTransform3DConcat_(block_of(&transform), &t, p->transform);
        } else {
            if (flattened)
                for (int i = 0; i < 3; ++i)
                    offset[i] += p->translation[i];
            for (int i = 0; i < 3; ++i)
                translation[i] = offset[i];
            free_block(&transform);
        }
    } else {
        const float *flip = (flags & kMirrored) && p ? &p->reflection_offset : nullptr;
        TNTransform3D *m = block_of(&transform);
        layer->get_transform(m, pl, flip, instance_transform);
        if (flattened) {
            if (p->transform)
                TNTransform3DConcat_(m, m, p->transform);
            else
                TNTransform3DTranslateRight_(m, p->translation[0], p->translation[1], p->translation[2]);
        }
    }
    const uint32_t parity = (p ? p->flags & kFlipped : 0) ^ (layer->has_flags(Layer::kLayerGeometryFlipped) ? kFlipped : 0);
    flags = (flags & ~kFlipped) | parity;
}

namespace {

// One tree level per call, on a stack with room left. Not inlined: a node without sublayers or a
// mask pays nothing for the guard.
__attribute__((noinline)) LayerNode *hit_test_below(LayerNode *n, DRPoint point, uint32_t hit_flags)
{
    LayerNode *hit = nullptr;
    if (!x_stack_call([&] { hit = n->hit_test(point, hit_flags); }))
        x_stack_report_refused("hit test");
    return hit;
}

} // namespace

LayerNode *LayerNode::hit_test(DRPoint point, uint32_t hit_flags)
{
    if (!layer)
        return nullptr;
    if (!(hit_flags & kHitHidden) && (layer->has_flags(Layer::kLayerHidden) || !(layer->opacity() > 0)))
        return nullptr;
    if (transform) {
        TNTransform3D inverse;
        if (!TNTransform3DInvert_(&inverse, transform))
            return nullptr;
        TN_DRPointApplyTransform_(&point, &inverse);
    } else {
        point.x -= translation[0];
        point.y -= translation[1];
    }
    const DRRect bounds = layer->get_bounds();
    if (layer->has_flags(Layer::kLayerMasksToBounds) &&
        !rounded_rect_contains_point(bounds, point, layer->corner_radius()))
        return nullptr;
    auto below = [point, hit_flags](LayerNode *n) { return hit_test_below(n, point, hit_flags); };
    if (mask_node && !below(mask_node))
        return nullptr;
    for (NodeLinks *l = children.prev; l != &children; l = l->prev) {
        LayerNode *child = of(l);
        if (!child->layer || !child->layer->handle())
            continue;
        if (LayerNode *hit = below(child))
            return hit;
    }
    if (!(hit_flags & kHitDrawnOnly))
        return contains(bounds, point) ? this : nullptr;
    return draws_at(*layer, point) ? this : nullptr;
}

LayerNode *LayerNode::common_ancestor(LayerNode *a, LayerNode *b)
{
    if (a == b)
        return a;
    if (!a || !b)
        return nullptr;
    if (a->parent == b)
        return b;
    if (b->parent == a)
        return a;
    for (LayerNode *x = a; x; x = x->parent)
        for (LayerNode *y = b; y; y = y->parent)
            if (x == y)
                return x;
    return nullptr;
}

// Up from `from` the node transforms are appended to one matrix, down to `to` they are prepended
// and the matrix applied inverted; a perspective transform cannot be merged into the matrix, so the
// points are carried through what was gathered so far and then through it alone.
void LayerNode::convert_points(LayerNode *from, LayerNode *to, DRPoint *points, size_t count)
{
    LayerNode *c = common_ancestor(from, to);
    TNTransform3D m = TNTransform3DIdentity;
    bool empty = true;
    for (LayerNode *n = from; n && n != c; n = n->parent) {
        if (!n->transform) {
            TNTransform3DTranslateRight_(&m, n->translation[0], n->translation[1], n->translation[2]);
            empty = false;
        } else if (TNTransform3DIsAffine_(n->transform)) {
            TNTransform3DConcat_(&m, &m, n->transform);
            empty = false;
        } else {
            if (!empty)
                map_points(points, count, &m);
            map_points(points, count, n->transform);
            m = TNTransform3DIdentity;
            empty = true;
        }
    }
    if (!empty)
        map_points(points, count, &m);

    size_t depth = 0;
    for (LayerNode *n = to; n && n != c; n = n->parent)
        ++depth;
    m = TNTransform3DIdentity;
    empty = true;
    while (depth-- > 0) {
        LayerNode *n = ancestor(to, depth);
        if (!n->transform) {
            TNTransform3DTranslate_(&m, n->translation[0], n->translation[1], n->translation[2]);
            empty = false;
        } else if (TNTransform3DIsAffine_(n->transform)) {
            TNTransform3DConcat_(&m, n->transform, &m);
            empty = false;
        } else {
            if (!empty)
                map_points_inverse(points, count, &m);
            map_points_inverse(points, count, n->transform);
            m = TNTransform3DIdentity;
            empty = true;
        }
    }
    if (!empty)
        map_points_inverse(points, count, &m);
}

} // namespace Render
} // namespace TN
