// The bounds half of the per-frame walk: for every node whose bounds are stale, the rectangle it and
// its subtree can touch in the update's pixel space, the clip its children inherit, the area it
// certainly covers with opaque pixels, and the damage of every layer that changed. A layer whose
// bounds did not change stands in for its whole subtree with its handle's bounds.

#include "render/update/update.h"

#include "geometry/box3d.h"
#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/layers/subclass.h"
#include "render/layers/layer.h"
#include "render/images/texture.h"
#include "render/model/interpolator.h"
#include "render/update/children-summary.h"
#include "render/update/walk.h"
#include "render/model/vector.h"
#include "x-assert.h"
#include "x-stack.h"

#include <Dravia/DRGeometry.h>

#include <cmath>

namespace TN {
namespace Render {

namespace {

constexpr int32_t kBoundsOpaqueMaxWords = 64;
constexpr uint32_t kBoundsAnimated = 0x300;
constexpr uint32_t kBoundsAnimatedCommitted = 0x100;
constexpr uint32_t kBoundsRedrawArea = 0xb;
constexpr uint32_t kBoundsUnhandled = 0x7b;
constexpr uint16_t kBoundsOpaqueObject = 0x1;   // object flag of opaque images, patterns, gradients

bool bounds_enabled_filter(const Object *object)
{
    return object && object->type() == kTypeFilter && object->has_flags(Filter::kFilterEnabled);
}

bool bounds_has_background_filter(const Layer *layer)
{
    if (const Array *filters = layer->background_filters())
        for (Object *object : *filters)
            if (bounds_enabled_filter(object))
                return true;
    return false;
}

// The layer draws as a group with what lies behind it.
bool bounds_draws_as_group(const Layer *layer)
{
    const Filter *filter = layer->compositing_filter();
    if (filter && filter->has_flags(Filter::kFilterEnabled)) {
        const int kind = filter->compositing_kind();
        if (kind != 3 && kind != 4)
            return true;
    }
    LayerSubclass *kind = layer->subclass();
    return !(kind && kind->preserves_depth()) && bounds_has_background_filter(layer);
}

// Noting the layer's filters in its parent's mapper could change something.
bool bounds_notes_filters(const Layer *layer)
{
    const Filter *filter = layer->compositing_filter();
    if (filter && filter->has_flags(Filter::kFilterEnabled))
        return true;
    LayerSubclass *kind = layer->subclass();
    return !(kind && kind->preserves_depth()) && bounds_has_background_filter(layer);
}

// A child the walk did not update that adds to its parent's accumulation only its handle's bounds,
// its flag word's result bits and its opaque shape: it takes the unchanged path (nothing stale)
// showing its committed layer, has no damage to report and no filters to note.
bool bounds_child_stands_still(const LayerNode *child, uint32_t seed)
{
    const Layer *layer = child->layer;
    const Handle *handle = layer ? layer->handle() : nullptr;
    return handle && handle->layer() == layer && handle->bounds_seed() != seed &&
           !(handle->flag_word() & (kWalkBoundsStale | kWalkOldArea | kWalkNewArea)) && !bounds_notes_filters(layer);
}

// The summary of node's children for this update's bounds pass: the walk's note when it updated
// only some children, all still linked, and nothing forces every child to be bounded again; null
// (and the summary forgotten) otherwise.
ChildrenSummary *bounds_children_summary(LayerNode *node, uint32_t seed, uint32_t bits)
{
    ChildrenSummary *summary = children_summary_walked(node, seed);
    bool usable = summary && (node->flags & LayerNode::kChildrenAsSublayers) && !(bits & kWalkVisibleChanged);
    for (uint32_t i = 0; usable && i < summary->walked_count; ++i)
        usable = LayerNode::is_linked(summary->walked[i]) && summary->walked[i]->parent == node;
    if (usable)
        return summary;
    children_summary_forget(node);
    return nullptr;
}

IntRect bounds_enclosing(const DRRect &r)
{
    IntRect out;
    out.set_enclosing(r);
    return out;
}

IntRect bounds_enclosed(const DRRect &r)
{
    IntRect out;
    out.set_enclosed(r);
    return out;
}

IntRect bounds_intersection(IntRect a, const IntRect &b)
{
    return a.intersect(b) ? a : kIntRectZero;
}

void bounds_union_opaque(Shape **opaque, const IntRect &rect)
{
    if (*opaque && !rect.is_empty())
        shape_union_rect_into(opaque, rect);
}

// A texture's placement in the layer: the bounds, or the (cropped) texture placed by the gravity and
// contents transform.
DRRect bounds_contents_rect(const Layer *layer, const Texture *texture)
{
    const DRRect bounds = layer->get_bounds();
    if (!layer->existing_ext() || (layer->contents_gravity() == Layer::kGravityResize && !layer->contents_transform()))
        return bounds;
    DRSize size = {float(texture->width()), float(texture->height())};
    if (const Vector *crop = layer->contents_rect()) {
        const DRRect r = crop->rect();
        size.width *= r.size.width;
        size.height *= r.size.height;
    }
    return DRRectApplyAffineTransform(DRRect{{0, 0}, size}, layer->contents_transform(size));
}

// Step 7: background, border and gradient.
void bounds_background(const BoundsMapper &m, const Layer *layer, IntRect &rect, Shape **opaque)
{
    bool content = false, is_opaque = false;
    if (layer->background_color() != 0 || layer->background_pattern()) {
        content = true;
        const Object *pattern = layer->background_pattern();
        is_opaque = pattern ? pattern->has_flags(kBoundsOpaqueObject) : (layer->background_color() & 0xff) == 0xff;
    }
    if (layer->border_width() > 0 && (layer->border_color() != 0 || layer->border_pattern())) {
        content = true;
        is_opaque = false;
    }
    if (LayerSubclass *gradient = layer->subclass_of_type(kTypeGradient)) {
        content = true;
        is_opaque = is_opaque || gradient->has_flags(kBoundsOpaqueObject);
    }
    if (!content)
        return;
    const DRRect bounds = layer->get_bounds();
    rect.unite(bounds_enclosing(bounds_map_rect(m, bounds)));
    if (!is_opaque || !*opaque || !bounds_is_rectilinear(m))
        return;
    const float radius = layer->corner_radius();
    const DRRect inner = radius > 0 ? DRRectInset(bounds, radius, radius) : bounds;
    bounds_union_opaque(opaque, bounds_enclosed(bounds_map_rect(m, inner)));
}

// The part of one contents texture's placement certainly covered by opaque pixels: its enclosed
// rectangle when the texture is opaque and stays rectilinear in root space, else nothing.
Shape *bounds_texture_opaque(const BoundsMapper &m, const Texture *texture, const DRRect &mapped)
{
    if (!texture || !texture->has_flags(kBoundsOpaqueObject) || !bounds_is_rectilinear(m))
        return shape_empty();
    return shape_new_rect(bounds_enclosed(mapped));
}

// Step 8: the contents' texture. An interpolator shows both of its ends at once, each only at its
// share, so only where both are opaque is the blend opaque; an end without a texture covers
// nothing.
void bounds_contents(const BoundsMapper &m, const Layer *layer, IntRect &rect, Shape **opaque)
{
    Object *contents = layer->contents();
    if (!contents)
        return;
    const bool pair = contents->type() == kTypeInterpolator;
    const Interpolator *blend = pair ? static_cast<const Interpolator *>(contents) : nullptr;
    Object *const ends[2] = {pair ? blend->from() : contents, pair ? blend->to() : nullptr};
    Shape *covered = nullptr;
    for (int i = 0; i < (pair ? 2 : 1); ++i) {
        Texture *texture = ends[i] ? ends[i]->as_texture() : nullptr;
        DRRect mapped = {};
        if (texture) {
            mapped = bounds_map_rect(m, bounds_contents_rect(layer, texture));
            rect.unite(bounds_enclosing(mapped));
        }
        Shape *own = bounds_texture_opaque(m, texture, mapped);
        if (!covered) {
            covered = own;
        } else {
            shape_intersect_into(&covered, own);
            shape_release(own);
        }
    }
    if (*opaque && covered && !shape_is_empty(covered))
        shape_union_into(opaque, covered);
    shape_release(covered);
}

// Steps 10: a kind's own extent.
void bounds_subclass(const BoundsMapper &m, const Layer *layer, IntRect &rect, BoundsAccumulation &acc)
{
    LayerSubclass *kind = layer->subclass();
    if (!kind)
        return;
    if (kind->preserves_depth()) {
        float box[6];
        if (kind->get_box(layer, box) && box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5]) {
            const DRRect r = {{box[0], box[1]}, {box[3] - box[0], box[4] - box[1]}};
            rect.unite(bounds_enclosing(bounds_map_rect(m, r)));
            acc.z_min = acc.has_z ? std::fmin(acc.z_min, box[2]) : box[2];
            acc.z_max = acc.has_z ? std::fmax(acc.z_max, box[5]) : box[5];
            acc.has_z = true;
        }
        return;
    }
    DRRect r;
    if (kind->get_bounds(layer, &r))
        rect.unite(bounds_enclosing(bounds_map_rect(m, r)));
}

void bounds_set_layer_flag(Layer *layer, uint16_t flag, bool on)
{
    if (on)
        Object::set_flags(layer, flag);
    else
        Object::clear_flags(layer, flag);
}

} // namespace

// Step 18: the compositing and background filters of layer, noted in the parent's mapper. True when
// background filters pushed adjusters.
bool Update::note_filters(BoundsMapper &parent, Layer *layer, bool drop_opaque, Shape **opaque)
{
    if (!parent.layer)
        return false;
    static const TNAtom source_over = static_atom_lookup("sourceOver");
    static const TNAtom copy = static_atom_lookup("copy");
    static const TNAtom plus_l = static_atom_lookup("plusL");
    if (Filter *filter = layer->compositing_filter()) {
        if (filter->has_flags(Filter::kFilterEnabled)) {
            const int kind = filter->compositing_kind();
            if (kind == 3 || kind == 4) {
                if (filter->filter_type() != source_over)
                    parent.flags |= BoundsMapper::kProvidesBackdrop;
            } else {
                parent.flags |= BoundsMapper::kGroupChild | BoundsMapper::kProvidesBackdrop;
            }
            const TNAtom type = filter->filter_type();
            if (drop_opaque && opaque && *opaque && type != copy && type != plus_l && type != source_over) {
                shape_release(*opaque);
                *opaque = nullptr;
            }
        }
    }
    LayerSubclass *kind = layer->subclass();
    if (kind && kind->preserves_depth())
        return false;
    const Array *filters = layer->background_filters();
    bool pushed = false;
    if (filters) {
        for (uint32_t i = filters->count(); i-- > 0;) {
            Object *object = filters->get(i);
            if (!bounds_enabled_filter(object))
                continue;
            bounds_push_filter(parent, parent, static_cast<Filter *>(object));
            pushed = true;
        }
    }
    if (pushed)
        parent.flags |= BoundsMapper::kGroupChild | BoundsMapper::kProvidesBackdrop;
    return pushed;
}

// New-area damage of a handle whose bits carry 0x2: now, or deferred while the parent's children
// draw as groups; nothing when the parent damages its whole area anyway.
void Update::new_area_damage(WalkContext &walk, Handle *handle, const BoundsMapper &parent, uint32_t &bits)
{
    if (!(bits & kWalkNewArea))
        return;
    bits &= ~kWalkNewArea;
    handle->set_flag_word(handle->flag_word() & ~kWalkNewArea);
    if (parent.bits & kWalkNewArea)
        return;
    if (parent.flags & BoundsMapper::kGroupChild)
        handle->add_flag_word(kWalkDeferredDamage);
    else
        walk.context->add_handle_damage(handle->shape(), handle->bounds());
}

bool Update::update_bounds(WalkContext &walk, BoundsMapper &pm, LayerNode *node, uint32_t inherited,
                           BoundsAccumulation &P, uint32_t *result_out)
{
    bool recomputed = false;
    if (!x_stack_call([&] { recomputed = update_bounds_now(walk, pm, node, inherited, P, result_out); }))
        x_stack_report_refused("bounds pass");
    return recomputed;
}

bool Update::update_bounds_now(WalkContext &walk, BoundsMapper &pm, LayerNode *node, uint32_t inherited,
                               BoundsAccumulation &P, uint32_t *result_out)
{
    if (!node || !node->layer)
        return false;
    Layer *layer = node->layer;
    Handle *handle = layer->handle();
    const bool showing = handle && handle->layer() == layer;
    uint32_t bits = inherited | (!handle ? kWalkBoundsStale
                                         : handle->bounds_seed() == _seed ? handle->saved_flag_word()
                                                                          : handle->flag_word());

    // Unchanged: the handle's bounds stand in for the subtree.
    if (!(bits & kWalkBoundsStale)) {
        note_filters(pm, layer, false, nullptr);
        P.rect.unite(handle->bounds());
        if (P.opaque && node->opaque_shape)
            shape_union_into(&P.opaque, node->opaque_shape);
        if (showing)
            new_area_damage(walk, handle, pm, bits);
        if (bits & kBoundsUnhandled)
            bits |= kWalkDescendantStale;
        _children_depth_sorted += sort_depth(node);
        if (result_out)
            *result_out |= bits & kWalkBoundsResult;
        return false;
    }

    walk.context->_geometry_seed = _seed;
    if (handle)
        handle->begin_bounds(_seed);
    shape_release(node->opaque_shape);
    node->opaque_shape = nullptr;
    shape_release(node->children_opaque_shape);
    node->children_opaque_shape = nullptr;

    BoundsMapper m = pm;
    m.node = node;
    m.layer = layer;
    m.bits = bits;
    m.result = 0;
    m.flags = 0;
    m.safe = kIntRectZero;
    BoundsAdjusterStorage projection_storage, shadow_storage, marker_storage;
    bool culled = !bounds_compose(m, pm, node, reinterpret_cast<BoundsAdjuster *>(&projection_storage));
    BoundsAdjuster *const own_chain_start = pm.chain;

    m.opacity = pm.opacity * node->opacity;
    if ((node->color & 0xff) != 0xff)
        m.opacity *= float(node->color & 0xff) / 255.0f;
    const bool tracked = !(bits & kWalkNoOpaqueTracking) && m.opacity == 1 && !node->clip_planes;
    Shape *opaque = tracked ? shape_empty() : nullptr;

    BoundsAccumulation acc = {};
    IntRect rect = kIntRectZero;
    bounds_background(m, layer, rect, &opaque);
    bounds_contents(m, layer, rect, &opaque);

    // Clip: masksToBounds and mask.
    IntRect clip_rect = kIntRectInfinite;
    Shape *clip_shape = nullptr;
    bool made_rect_shape = false, rounded_or_skewed = false, masked = false;
    if (layer->has_flags(Layer::kLayerMasksToBounds)) {
        const DRRect r = bounds_map_rect(m, layer->get_bounds());
        clip_rect = bounds_enclosing(r);
        bounds_run_projections(m, clip_rect);
        const float radius = layer->corner_radius();
        if (!m.has_matrix) {
            if (radius > 0) {
                m.safe = clip_rect;
                const int32_t inset = int32_t(std::ceil(radius)) + 1;
                m.safe.inset(inset, inset);
                rounded_or_skewed = true;
            } else if (m.tx != std::floor(m.tx) || m.ty != std::floor(m.ty)) {
                m.safe = bounds_enclosed(r);
                clip_shape = shape_new_rect(m.safe);
                made_rect_shape = true;
            } else {
                m.safe = clip_rect;
            }
            m.flags |= BoundsMapper::kInsideSafeRect;
        } else if (bounds_is_rectilinear(m) && !(radius > 0)) {
            if (DRRectIsIntegral(r)) {
                m.safe = clip_rect;
            } else {
                m.safe = bounds_enclosed(r);
                clip_shape = shape_new_rect(m.safe);
                made_rect_shape = true;
            }
            m.flags |= BoundsMapper::kInsideSafeRect;
        } else {
            rounded_or_skewed = true;
        }
    }
    if (LayerNode *mask = node->mask_node) {
        BoundsAccumulation mask_acc = {};
        mask_acc.clip_rect = P.clip_rect;
        mask_acc.clip_shape = P.clip_shape;
        uint32_t ignored = 0;
        const bool recomputed = update_bounds(walk, m, mask, m.bits & kWalkVisibleChanged, mask_acc, &ignored);
        mask->parent = node;
        if (!clip_rect.intersect(mask_acc.rect))
            clip_rect = kIntRectZero;
        shape_release(clip_shape);
        clip_shape = nullptr;
        made_rect_shape = false;
        m.flags &= ~BoundsMapper::kInsideSafeRect;
        masked = true;
        if (recomputed) {
            bits |= kWalkVisibleChanged;
            m.bits |= kWalkVisibleChanged;
        }
    }
    if (!made_rect_shape) {
        if (clip_rect.width > 0)
            clip_shape = masked || rounded_or_skewed ? shape_empty() : shape_new_rect(clip_rect);
    }

    bounds_subclass(m, layer, rect, acc);

    // Culling of what cannot show.
    if (!culled && !node->transition_record &&
        (layer->has_flags(Layer::kLayerHidden) || !(m.opacity > 0)) && !bounds_has_background_filter(layer) &&
        !layer->compositing_filter())
        culled = true;
    if (culled) {
        rect = kIntRectZero;
        shape_release(clip_shape);
        clip_shape = shape_empty();
    }

    // Effects.
    LayerSubclass *kind = layer->subclass();
    const bool preserves_depth = kind && kind->preserves_depth();
    if (!preserves_depth) {
        static const TNAtom reflection = static_atom_lookup("reflection");
        if (layer->shadow_opacity() != 0 && layer->shadow_color() != 0)
            bounds_push_shadow(m, reinterpret_cast<BoundsAdjuster *>(&shadow_storage));
        if (const Array *filters = layer->filters())
            for (uint32_t i = filters->count(); i-- > 0;) {
                Object *object = filters->get(i);
                if (bounds_enabled_filter(object) && static_cast<Filter *>(object)->filter_type() != reflection) {
                    bounds_push_filter(m, m, static_cast<Filter *>(object));
                    // A filter redraws the layer's pixels (a blur softens the opaque middle's
                    // edges): nothing of the layer or below it counts as opaque any more, or the
                    // layers behind would not be drawn where the filtered pixels let them show.
                    shape_release(opaque);
                    opaque = nullptr;
                }
            }
    }
    bounds_run_chain(m, rect, &P);
    const IntRect own_rect = rect;

    // The clip of the children.
    acc.rect = rect;
    acc.clip_rect = bounds_intersection(clip_rect, P.clip_rect);
    if (clip_shape) {
        acc.clip_shape = P.clip_shape ? shape_intersect(clip_shape, P.clip_shape) : shape_retain(clip_shape);
    } else {
        acc.clip_shape = P.clip_shape ? shape_retain(P.clip_shape) : nullptr;
    }

    // Children.
    bounds_push_marker(m, reinterpret_cast<BoundsAdjuster *>(&marker_storage));
    Shape *set_aside = nullptr;
    if (opaque && !(bits & kWalkNoOpaqueTracking)) {
        set_aside = opaque;
        opaque = nullptr;
        acc.opaque = shape_empty();
    }
    update_children_bounds(walk, m, node, acc, own_rect);
    rect = acc.rect;
    if (acc.opaque) {
        shape_release(node->children_opaque_shape);
        node->children_opaque_shape = shape_retain(acc.opaque);
    }
    if (set_aside) {
        opaque = acc.opaque ? shape_union(set_aside, acc.opaque) : shape_retain(set_aside);
        shape_release(set_aside);
    }
    shape_release(acc.opaque);
    acc.opaque = nullptr;
    if ((m.flags & BoundsMapper::kInsideSafeRect) && !(m.safe.contains(rect) || rect.is_empty()))
        m.flags &= ~BoundsMapper::kInsideSafeRect;

    // Transition: its node is bounded as a sibling.
    if (node->transition_record && node->transition_node) {
        BoundsAccumulation transition_acc = {};
        transition_acc.clip_rect = P.clip_rect;
        transition_acc.clip_shape = P.clip_shape;
        uint32_t transition_result = 0;
        update_bounds(walk, pm, node->transition_node, 0, transition_acc, &transition_result);
        bits |= transition_result;
        node->transition_node->parent = node->parent;
        if (transition_record_has_effect(node->transition_record))
            rect = P.clip_rect;
        else
            rect.unite(transition_acc.rect);
        if (opaque) {
            shape_release(opaque);
            opaque = shape_empty();
        }
    }

    const bool filters_pushed = note_filters(pm, layer, true, &opaque);
    if (!filters_pushed && (rect.is_empty() || P.clip_rect.is_empty() || !rect.intersects(P.clip_rect)))
        culled = true;
    if (culled)
        node->parent = nullptr;

    uint32_t result = 0;
    if (showing) {
        if (!culled) {
            handle->bounds().unite(rect);
            Shape *shape = shape_union_rect(handle->shape(), P.clip_rect);
            handle->set_shape(shape);
            shape_release(shape);
            new_area_damage(walk, handle, pm, bits);
        } else if (bits & kWalkNewArea) {
            bits &= ~kWalkNewArea;
            handle->set_flag_word(handle->flag_word() & ~kWalkNewArea);
        }
        if (bits & kBoundsAnimated)
            result |= kBoundsRedrawArea;
        if (bits & kBoundsAnimatedCommitted)
            result |= kWalkVisibleChanged;
        if (culled)
            result &= ~0x200u;
    } else {
        // A presentation copy is damaged where it is drawn now; its handle keeps that area too,
        // so that the next frame's old-area damage covers where this frame drew it.
        if (!culled) {
            walk.context->add_damage_rect(bounds_intersection(rect, P.clip_rect));
            if (handle) {
                handle->bounds().unite(rect);
                Shape *shape = shape_union_rect(handle->shape(), P.clip_rect);
                handle->set_shape(shape);
                shape_release(shape);
            }
        }
        result |= kBoundsUnhandled;
    }

    if (!culled) {
        P.rect.unite(rect);
        if (opaque) {
            if (acc.clip_shape)
                shape_intersect_into(&opaque, acc.clip_shape);
            if (P.opaque)
                shape_union_into(&P.opaque, opaque);
            if (!(bits & kWalkNoOpaqueTracking))
                node->opaque_shape = shape_retain(opaque);
        }
    }
    shape_release(opaque);
    shape_release(clip_shape);
    shape_release(acc.clip_shape);

    bounds_set_layer_flag(layer, Layer::kLayerProvidesBackdrop, m.flags & BoundsMapper::kProvidesBackdrop);
    bounds_set_layer_flag(layer, Layer::kLayerContentInsideClip, m.flags & BoundsMapper::kInsideSafeRect);
    bounds_dispose_chain(m, own_chain_start);

    if (result) {
        if (handle)
            handle->add_flag_word(result);
        if (result & kBoundsUnhandled)
            result |= kWalkDescendantStale;
        if (result_out)
            *result_out |= result & kWalkBoundsResult;
    }
    return true;
}

void Update::update_children_bounds(WalkContext &walk, BoundsMapper &m, LayerNode *node, BoundsAccumulation &acc,
                                    const IntRect &own_rect)
{
    BoundsAdjuster *const before = m.chain;
    uint32_t extra = 0;
    ChildrenSummary *summary = bounds_children_summary(node, _seed, m.bits);
    const bool tracked = acc.opaque != nullptr;   // an empty shape when tracked
    const ChildrenSummary::Opaque start = tracked ? ChildrenSummary::kOpaqueEnded : ChildrenSummary::kOpaqueOff;
    if (summary && summary->valid && (summary->opaque == ChildrenSummary::kOpaqueAny || summary->opaque == start)) {
        // Only the children the walk updated, front-most first as below; every other one adds
        // what it added when the summary was made. Its bounds and bits unite in any order; its
        // opaque area was none, or not tracked, or ended tracking ahead of the updated ones just
        // as it does here, so the opaque shape and its size limit come out as they would.
        if (summary->opaque == ChildrenSummary::kOpaqueEnded)
            end_opaque_tracking(m, acc, extra);
        for (uint32_t i = summary->walked_count; i-- > 0;)
            bound_child(walk, m, node, summary->walked[i], acc, extra);
        acc.rect.unite(summary->rect);
        m.result |= summary->result;
    } else {
        // Every child; with the walk's note at hand, the summary of those it did not update is
        // made on the way, valid when each of them stands still.
        IntRect still_rect = kIntRectZero;
        uint32_t still_result = 0;
        bool exact = summary != nullptr, opaque_seen = false, ended_in_front = false;
        uint32_t walked = summary ? summary->walked_count : 0;   // not yet met, from the front
        for (NodeLinks *l = node->children.prev; l != &node->children;) {
            LayerNode *child = LayerNode::of(l);
            l = l->prev;
            const bool walked_child = exact && walked > 0 && summary->walked[walked - 1] == child;
            if (walked_child)
                --walked;
            // Ahead of every walked child, and not one itself.
            const bool in_front = summary && walked == summary->walked_count;
            if (exact && !walked_child) {
                if (bounds_child_stands_still(child, _seed)) {
                    Handle *handle = child->layer->handle();
                    still_rect.unite(handle->bounds());
                    still_result |= handle->flag_word() & kWalkBoundsResult;
                    if (child->opaque_shape && !shape_is_empty(child->opaque_shape)) {
                        opaque_seen = true;
                        if (acc.opaque && !in_front)
                            exact = false;   // tracked behind a walked child: depends on it
                    }
                } else {
                    exact = false;
                }
            }
            bound_child(walk, m, node, child, acc, extra);
            ended_in_front = ended_in_front || (in_front && tracked && !acc.opaque);
        }
        if (summary) {
            summary->valid = exact && walked == 0 && (!tracked || !opaque_seen || ended_in_front);
            summary->opaque = !opaque_seen ? ChildrenSummary::kOpaqueAny : start;
            summary->rect = still_rect;
            summary->result = still_result;
        }
    }
    bounds_dispose_chain(m, before);

    if (m.flags & BoundsMapper::kGroupChild) {
        IntRect behind = own_rect;
        for (NodeLinks *l = node->children.next; l != &node->children; l = l->next) {
            LayerNode *child = LayerNode::of(l);
            Handle *handle = child->layer ? child->layer->handle() : nullptr;
            if (!handle)
                continue;
            behind.unite(handle->bounds());
            if (bounds_draws_as_group(child->layer))
                handle->bounds().unite(behind);
            if (handle->flag_word() & kWalkDeferredDamage) {
                walk.context->add_handle_damage(handle->shape(), handle->bounds());
                handle->set_flag_word(handle->flag_word() & ~kWalkDeferredDamage);
            }
        }
    }
    _children_depth_sorted += sort_depth(node);
    if (!(node->flags & LayerNode::kChildrenAsSublayers))
        children_summary_forget(node);   // a child was dropped, or the sort reordered them
}

void Update::bound_child(WalkContext &walk, BoundsMapper &m, LayerNode *node, LayerNode *child,
                         BoundsAccumulation &acc, uint32_t &extra)
{
    ++_children_bounded;
    update_bounds(walk, m, child, (m.bits & kWalkVisibleChanged) | extra, acc, &m.result);
    if (!child->parent) {
        LayerNode::unlink(child);
        LayerNode::unref(child);
        node->flags &= ~LayerNode::kChildrenAsSublayers;
    }
    if (acc.opaque && shape_word_count(acc.opaque) > kBoundsOpaqueMaxWords)
        end_opaque_tracking(m, acc, extra);
}

void Update::end_opaque_tracking(BoundsMapper &m, BoundsAccumulation &acc, uint32_t &extra)
{
    shape_release(acc.opaque);
    acc.opaque = nullptr;
    extra = kWalkNoOpaqueTracking;
    m.result |= kWalkNoOpaqueTracking;
}

void Update::fix_transform_layers(WalkContext &walk)
{
    while (walk.transform_layers.next != &walk.transform_layers) {
        LayerNode *node = LayerNode::of(walk.transform_layers.next);
        LayerNode::unlink(node);
        X_ASSERT(node->layer->flags() & Layer::kLayerTransformLayer, "..\\Vellant\\render-updater", 2964);
        Handle *handle = node->layer->handle();
        if (handle && (handle->flag_word() & kWalkBoundsStale)) {
            handle->begin_bounds(_seed);
            if (const Array *sublayers = node->layer->sublayers())
                for (Object *object : *sublayers)
                    if (object && object->type() == kTypeLayer)
                        if (Handle *sub = static_cast<Layer *>(object)->handle())
                            handle->bounds().unite(sub->bounds());
            for (LayerNode *up = node->parent; up; up = up->parent) {
                if (!up->layer || up->layer->has_flags(Layer::kLayerTransformLayer) || !up->layer->handle())
                    continue;
                Shape *ancestor = up->layer->handle()->shape();
                if (ancestor && !shape_is_empty(ancestor)) {
                    Shape *united = shape_union(handle->shape(), ancestor);
                    handle->set_shape(united);
                    shape_release(united);
                }
                break;
            }
            const uint32_t flags = handle->flag_word();
            if (flags & kWalkNewArea) {
                walk.context->add_handle_damage(handle->shape(), handle->bounds());
                handle->set_flag_word(flags & ~kWalkNewArea);
            }
            if (flags & kBoundsAnimated)
                handle->add_flag_word(kBoundsRedrawArea);
            if (flags & kBoundsAnimatedCommitted)
                handle->add_flag_word(kWalkVisibleChanged);
        }
        LayerNode::unref(node);
    }
}

} // namespace Render
} // namespace TN
