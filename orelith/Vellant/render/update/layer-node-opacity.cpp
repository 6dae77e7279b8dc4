// A node's opacity and colour: the layer's own, times those of a transform layer it is flattened
// out of, coloured while it is drawn as a reflection.

#include "render/update/layer-node.h"

#include "render/layers/layer.h"
#include "render/update/walk.h"
#include "x-alloc.h"

namespace TN {
namespace Render {

namespace {

constexpr uint32_t kNoColor = 0xffffffff;

} // namespace

uint32_t multiply_color(uint32_t a, uint32_t b)
{
    if (b == kNoColor)
        return a;
    if (a == kNoColor)
        return b;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        out |= (((ca + 1) * cb) >> 8) << shift;
    }
    return out;
}

bool LayerNode::clear_clip_planes()
{
    if (!clip_planes)
        return false;
    while (ClipPlane *plane = clip_planes) {
        clip_planes = plane->next;
        x_free(plane, sizeof(ClipPlane));
    }
    return true;
}

void LayerNode::update_opacity(const WalkLevel &level)
{
    opacity = layer ? layer->opacity() : 1;
    color = (level.reflection_bits & 0x2) ? level.reflection_color : kNoColor;
    const Layer *parent_layer = parent ? parent->layer : nullptr;
    if (parent_layer && parent_layer->has_flags(Layer::kLayerTransformLayer)) {
        opacity = parent_layer->has_flags(Layer::kLayerHidden) ? 0 : parent->opacity * opacity;
        color = multiply_color(parent->color, color);
    }
}

} // namespace Render
} // namespace TN
