// Adding a render context to an update: its tree is evaluated inside the part of the bounds that
// contexts added before left uncovered, its root node is listed for drawing, and its damage moves
// into the update shape.

#include "render/render-update.h"

#include "render/render-context.h"
#include "render/render-handle.h"
#include "render/render-layer.h"
#include "x-log.h"

#include <cmath>

namespace TN {
namespace Render {

namespace {

// Handle flag word: the handle's old area waits to become damage at the end of the walk.
constexpr uint32_t kHandleDeferredDamage = 0x4;
// Walk bit: the visible area differs from the context's last update.
constexpr uint32_t kWalkVisibleChanged = 0x10;

} // namespace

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
    context->reset_damage();
}

// A root node is listed through its own sibling links, so it can be in one update's list at a
// time; listing it again would corrupt the list that holds it.
bool Update::link_root_node(LayerNode *node)
{
    if (LayerNode::is_linked(node)) {
        x_warn("TNRenderUpdateAddContext: the context's root node is already listed by an update; "
               "not drawn by this one\n");
        return false;
    }
    LayerNode::link_after(&_root_nodes, LayerNode::ref(node));
    return true;
}

void Update::add_context(Context *c)
{
    Layer *root = c->root_layer();
    if (c->is_hosted() || !root) {
        take_damage(c);
        return;
    }

    Shape *visible;
    uint32_t inherited = 0;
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
    UpdateWalk walk = {_time, 1.0f, HUGE_VAL, inherited, clip};
    update_layer(node, root, walk);
    lower_next_time(walk.next_time);

    update_bounds(node, clip);
    Handle *handle = c->root_handle();
    if (handle && (handle->flag_word() & kHandleDeferredDamage)) {
        c->add_handle_damage(handle->shape(), handle->bounds());
        handle->set_flag_word(handle->flag_word() & ~kHandleDeferredDamage);
    }
    dispose_adjusters();
    fix_transform_layers();

    if (handle && !clip.is_empty() && handle->bounds().intersects(clip))
        link_root_node(node);

    if (node->opaque_shape && !shape_is_empty(node->opaque_shape)) {
        if (_visible_shape)
            shape_subtract_into(&_visible_shape, node->opaque_shape);
        else
            _visible_shape = shape_subtract(visible, node->opaque_shape);
    }

    shape_release(c->_visible_shape);
    c->_visible_shape = visible;
    c->_last_update_time = _time;
    take_damage(c);
}

} // namespace Render
} // namespace TN
