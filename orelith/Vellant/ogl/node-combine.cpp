// Nodes that put input surfaces together over the clip: combine, blend with the backdrop, the
// never-made composite node, and the backdrop itself.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/primitive.h"
#include "ogl/surface.h"

namespace TN {
namespace OGL {

namespace CombineNodes {

IntRect input_dod(ImagingNode *n, int i)
{
    return n->input(i) != nullptr ? n->input(i)->domain_of_definition() : kIntRectZero;
}

IntRect united(IntRect a, const IntRect &b)
{
    a.unite(b);
    return a;
}

void every_input(ImagingNode *n, const IntRect &rect)
{
    for (int i = 0; i < 3; ++i)
        if (n->input(i) != nullptr)
            n->input(i)->add_roi(rect);
}

// The node's tint over its clip, blended, after its drawing.
void draw_tint(Context *c, uint32_t tint)
{
    if (tint == 0)
        return;
    set_blending(c, true);
    c->_state->color = __builtin_bswap32(tint);
    combine(c, kCombinerColor, nullptr, nullptr, nullptr, nullptr, 0);
    set_blending(c, false);
}

// Combiner 2 with the gstate's colour when it has a colour filter or a colour other than white,
// else combiner 1.
uint32_t colored_combiner(Context *c, const Gstate &g)
{
    const uint32_t color = layer_stage_color(&g, 0xffffffff);
    c->_state->color = color;
    return g.color_filter != nullptr || g.gradient != nullptr || color != 0xffffffff ? kCombinerModulate
                                                                                     : kCombinerTexture;
}

} // namespace CombineNodes

void CombineNode::compute_dod(IntRect *out)
{
    using namespace CombineNodes;
    IntRect a = input_dod(this, 0);
    switch (_kind) {
    case 3:
        if (!a.intersect(input_dod(this, 1)))
            a = kIntRectZero;
        break;
    case 4:
    case 5:
        a.unite(input_dod(this, 1));
        break;
    case 6:
        if (!a.intersect(input_dod(this, 2)))
            a = kIntRectZero;
        a.unite(input_dod(this, 1));
        break;
    default:
        break;
    }
    *out = a.is_empty() ? kIntRectZero : a;
}

void CombineNode::propagate_roi(const IntRect &rect)
{
    CombineNodes::every_input(this, rect);
}

void CombineNode::apply(Surface *s[3])
{
    Context *c = _context;
    c->_state->color = layer_stage_color(&_gstate, 0xffffffff);
    set_blending(c, (_gstate.blend_mode & 15) != kBlendCopy);
    combine(c, _kind, nullptr, s[0], s[1], s[2], _fraction);
    set_blending(c, false);
    CombineNodes::draw_tint(c, _tint);
}

void BlendNode::compute_dod(IntRect *out)
{
    *out = CombineNodes::united(CombineNodes::input_dod(this, 0), CombineNodes::input_dod(this, 1));
}

void BlendNode::propagate_roi(const IntRect &rect)
{
    CombineNodes::every_input(this, rect);
}

void BlendNode::apply(Surface *s[3])
{
    Context *c = _context;
    // The backdrop as it is, then the content over it in the layer's compositing mode.
    const uint8_t mode = c->_state->blend_mode;
    c->_state->blend_mode = kBlendCopy;
    set_blending(c, false);
    if (s[0] != nullptr)
        combine(c, CombineNodes::colored_combiner(c, _gstate), nullptr, s[0], nullptr, nullptr, 0);
    c->_state->blend_mode = mode;
    set_blending(c, (mode & 15) != kBlendCopy);
    if (s[1] != nullptr)
        combine(c, CombineNodes::colored_combiner(c, _gstate), nullptr, s[1], nullptr, nullptr, 0);
    set_blending(c, false);
    CombineNodes::draw_tint(c, _tint);
}

void CompositeNode::compute_dod(IntRect *out)
{
    *out = CombineNodes::united(CombineNodes::input_dod(this, 0), CombineNodes::input_dod(this, 1));
}

void CompositeNode::propagate_roi(const IntRect &rect)
{
    CombineNodes::every_input(this, rect);
}

Surface *BackdropNode::evaluate()
{
    if (_source != nullptr)
        ++_source->count;
    return _source;
}

} // namespace OGL
} // namespace TN
