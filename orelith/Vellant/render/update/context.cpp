// Adding a render context to an update: its tree is evaluated inside the part of the bounds that
// contexts added before left uncovered, its root node is listed for drawing, and its damage moves
// into the update shape.

#include "render/update/update.h"

#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/update/walk.h"
#include "x-log.h"

#include <cmath>

namespace TN {
namespace Render {

// A null shape stands for damage that Context has folded to its bounding rectangle, so the
// rectangle counts only then.
void Update::unite_damage(Shape *shape, const IntRect &rect)
{
    if (shape)
        shape_union_into(&_update_shape, shape);
    else
        shape_union_rect_into(&_update_shape, rect);
}

void Update::take_damage(Context *context)
{
    unite_damage(context->_damage_shape, context->_damage_rect);
    // The reset leaves an empty shape, not a null one, so later damage is collected as a shape
    // again.
    context->reset_damage();
}

void Update::add_context(Context *c)
{
    Layer *root = c->root_layer();
    // Nothing is drawn for such a context, but its damage must still reach the update.
    if (c->is_hosted() || !root) {
        take_damage(c);
        return;
    }

    Shape *visible;
    uint32_t inherited = 0;
    // A null _visible_shape means no earlier context has covered anything, so the whole bounds are
    // visible. A context whose saved shape is already that rectangle hands it over, and its field
    // is cleared so that the release at the end does not drop it.
    if (!_visible_shape) {
        if (c->_visible_shape && shape_is_rect(c->_visible_shape, _bounds)) {
            visible = c->_visible_shape;
            c->_visible_shape = nullptr;
        } else {
            visible = shape_new_rect(_bounds);
            inherited = kWalkVisibleChanged;
        }
    } else {
        visible = shape_retain(_visible_shape);
        // Compared by content, so an equal area in another shape object does not flag the whole
        // tree.
        if (!c->_visible_shape || !shape_equal(c->_visible_shape, _visible_shape))
            inherited = kWalkVisibleChanged;
    }
    const IntRect clip = shape_get_bounds(visible);

    if (!c->_root_node)
        c->_root_node = LayerNode::new_node();
    LayerNode *node = c->_root_node;
    node->parent = nullptr;
    node->flags |= (c->option_flags() & (Context::kDisableGroupOpacity | Context::kDisableEdgeAA)) |
                   LayerNode::kMayTranslate;
    WalkContext walk = {c, {nullptr, nullptr}};
    LayerNode::init_list(&walk.transform_layers);
    WalkLevel level = {};
    level.time = _time;
    level.next_time = HUGE_VAL;
    level.speed = 1.0f;
    level.passed_bits = inherited;
    update_layer(walk, node, root, level, inherited);
    lower_next_time(level.next_time);

    // The bounds pass, from a mapper of no layer (the update's pixel space) and the visible area.
    BoundsMapper mapper = {};
    mapper.opacity = 1;
    BoundsAccumulation acc = {};
    acc.opaque = shape_empty();
    acc.clip_rect = clip;
    acc.clip_shape = shape_retain(visible);
    update_bounds(walk, mapper, node, inherited, acc, nullptr);
    shape_release(acc.opaque);
    shape_release(acc.clip_shape);
    Handle *handle = c->root_handle();
    // Deferred root damage must enter the context before take_damage below, or it would miss this
    // update. Clearing the bit keeps it from being added twice.
    if (handle && (handle->flag_word() & kWalkDeferredDamage)) {
        c->add_handle_damage(handle->shape(), handle->bounds());
        handle->set_flag_word(handle->flag_word() & ~kWalkDeferredDamage);
    }
    bounds_dispose_chain(mapper, nullptr);
    fix_transform_layers(walk);

    if (handle && !clip.is_empty() && handle->bounds().intersects(clip))
        link_root_node(node);

    // With bounds 100 wide and an opaque left half, the next context gets the right half. The
    // first subtraction makes a new shape, because visible itself is kept by the context.
    if (node->opaque_shape && !shape_is_empty(node->opaque_shape)) {
        if (_visible_shape)
            shape_subtract_into(&_visible_shape, node->opaque_shape);
        else
            _visible_shape = shape_subtract(visible, node->opaque_shape);
    }

    // Kept for the next update's comparison above.
    shape_release(c->_visible_shape);
    c->_visible_shape = visible;
    c->_last_update_time = _time;
    take_damage(c);
}

} // namespace Render
} // namespace TN
