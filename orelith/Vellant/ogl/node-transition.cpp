// The transition node: a registered effect drawing a transition from its old and new sides.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/layer.h"
#include "ogl/primitive.h"
#include "render/layers/layer.h"
#include "render/animation/transition-effect.h"

namespace TN {
namespace OGL {

namespace TransitionNodeEffect {

const Render::TransitionEffect *effect_of(Render::Transition *t)
{
    return t != nullptr ? t->effect() : nullptr;
}

// The layer's bounds in device space, through the transform of the record's own drawing.
DRRect device_bounds(const ImagingNode *n)
{
    const Layer *r = n->_owner;
    const DRRect b = r->layer->get_bounds();
    const Gstate &g = r->layer_node != nullptr ? r->layer_node->_gstate : n->_gstate;
    return node_map_forward(g, b).get_rect();
}

} // namespace TransitionNodeEffect

bool TransitionNode::needs_combine(bool) const
{
    if (TransitionNodeEffect::effect_of(_transition) != nullptr)
        return false;
    return _transition != nullptr && _transition->filter() != nullptr;
}

void TransitionNode::propagate_roi(const IntRect &rect)
{
    IntRect old_rect = rect, new_rect = rect;
    const Render::TransitionEffect *effect = TransitionNodeEffect::effect_of(_transition);
    if (effect != nullptr && effect->renderer_entries[1] != nullptr) {
        auto region = reinterpret_cast<TransitionRegionFunction>(effect->renderer_entries[1]);
        region(TransitionNodeEffect::device_bounds(this), _transition->progress(), rect, &old_rect, &new_rect);
    }
    if (input(0) != nullptr)
        input(0)->add_roi(old_rect);
    if (input(1) != nullptr)
        input(1)->add_roi(new_rect);
}

void TransitionNode::apply(Surface *s[3])
{
    const Render::TransitionEffect *effect = TransitionNodeEffect::effect_of(_transition);
    if (effect == nullptr || effect->renderer_entries[0] == nullptr) {
        // No effect can draw the transition here: the layer shows its new side rather than vanish.
        if (s[1] != nullptr) {
            Context *c = _context;
            c->_state->color = 0xffffffff;
            if ((_gstate.blend_mode & 15) != kBlendCopy)
                c->_state->flags |= TextureStageState::kBlendingEnabled;
            combine(c, kCombinerTexture, nullptr, s[1], nullptr, nullptr, 0);
            c->_state->flags &= ~TextureStageState::kBlendingEnabled;
        }
        return;
    }
    auto draw = reinterpret_cast<TransitionDrawFunction>(effect->renderer_entries[0]);
    draw(_context, TransitionNodeEffect::device_bounds(this), s[0], s[1]);
}

} // namespace OGL
} // namespace TN
