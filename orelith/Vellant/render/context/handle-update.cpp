// What a handle holds for the update: its cached node, the flags a commit leaves for the next walk,
// and the start of its bounds in each update's bounds pass.

#include "render/context/handle.h"

#include "render/update/layer-node.h"
#include "render/layers/subclass.h"
#include "render/update/walk.h"

namespace TN {
namespace Render {

namespace {

// Property groups of a commit's change mask and the handle bits they stand for.
constexpr uint32_t kMarkAnyVisible = 0x3fff9;      // none of these: the layer only needs a look
constexpr uint32_t kMarkGeometry = 0x1be78;        // none of these: the area alone is redrawn
constexpr uint32_t kMarkTree = 0x2 | 0x4;          // sublayers or mask
constexpr uint32_t kMarkAppearance = 0x3e3d3;      // bits that make the handle's layer drawn anew
constexpr uint32_t kMarkLook = 0x8;
constexpr uint32_t kMarkArea = 0xb;
constexpr uint32_t kMarkAreaAndBounds = 0x1b;
constexpr uint32_t kMarkTreeBits = 0x13;
constexpr uint32_t kMarkAppearanceBits = 0x20;

} // namespace

void Handle::release_layer_node()
{
    LayerNode *node = _layer_node;
    if (!node)
        return;
    _layer_node = nullptr;
    node->handle = nullptr;
    LayerNode::unref(node);
}

void Handle::mark_changed(uint32_t changes, Layer *)
{
    uint32_t v = !(changes & kMarkAnyVisible) ? kMarkLook : !(changes & kMarkGeometry) ? kMarkArea : kMarkAreaAndBounds;
    if (changes & kMarkTree)
        v |= kMarkTreeBits;
    if (changes & kMarkAppearance)
        v |= kMarkAppearanceBits;
    add_flag_word(v);
}

void Handle::forget_with_parent()
{
    if (!_layer_node || _layer_node->layer != _layer)
        return;
    _parent->_due_below.forget(this);
    _noted_due = false;
    Object::unref(this);
}

void Handle::begin_bounds(uint32_t seed)
{
    if (_bounds_seed == seed)
        return;
    _bounds_seed = seed;
    _saved_flag_word = _flag_word;
    _flag_word &= kWalkBeginBoundsMask;
    if (_noted_due && !(_flag_word & kHandleWalkDue))
        forget_with_parent();
    _bounds = kIntRectZero;
    set_shape(shape_empty());
}

} // namespace Render
} // namespace TN
