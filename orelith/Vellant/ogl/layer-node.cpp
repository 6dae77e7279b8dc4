// The layer node: one layer's own drawing in its record's graph (background, contents, sublayers,
// border), its domain and its lazily built sublayer records.

#include "ogl/nodes.h"

#include "ogl/context.h"
#include "ogl/layer-content.h"
#include "ogl/layer-kinds.h"
#include "ogl/layer-list.h"
#include "ogl/layer.h"
#include "ogl/surface.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"

namespace TN {
namespace OGL {

// Records remain here when sublayers() built them, for instance to measure the domain, and no
// apply() consumed them. The next pointer is read before the release because the record may not be
// touched afterwards.
LayerNode::~LayerNode()
{
    for (Layer *r = _sublayers, *next; r != nullptr; r = next) {
        next = r->next;
        release_layer(_context, r);
    }
}

Layer *LayerNode::sublayers()
{
    // The flag, not the pointer, tells whether the list was built: a node whose children make no
    // records has a null list, which must not be rebuilt on each call.
    if (_sublayers_built)
        return _sublayers;
    _sublayers_built = true;
    Render::LayerNode *n = _owner->node;
    // The links form a ring closed by the children member itself. Each record is pushed at the
    // front, so children A, B, C give the list C, B, A, the topmost-first order render_layer_list
    // expects.
    for (Render::NodeLinks *link = n->children.next; link != &n->children; link = link->next)
        _sublayers = build_layer_list(_context, Render::LayerNode::of(link), _sublayers, &_gstate, _owner);
    return _sublayers;
}

void LayerNode::compute_dod(IntRect *out)
{
    const Layer *r = _owner;
    *out = kIntRectZero;
    if (r->flags & Layer::kInvisible)
        return;
    // Plain assignment is enough because the rect is still empty; the later parts must unite with
    // it, as contents, particles and sublayers can reach outside the bounds.
    if (r->flags & (Layer::kBackground | Layer::kBorder | Layer::kGradient))
        *out = node_map_forward(_gstate, r->layer->get_bounds());
    if (r->flags & Layer::kContents)
        out->unite(contents_bounds(_context, r, &_gstate));
    DRRect particles;
    if ((r->flags & Layer::kSubclassContent) && layer_subclass_content_bounds(r, &particles))
        out->unite(node_map_forward(_gstate, particles));
    if (r->flags & Layer::kSublayers)
        for (Layer *s = sublayers(); s != nullptr; s = s->next)
            if (s->root != nullptr)
                out->unite(s->root->domain_of_definition());
}

Surface *LayerNode::evaluate()
{
    if (_owner->flags & Layer::kInvisible)
        return null_surface(_context);
    return ImagingNode::evaluate();
}

// The calls run in painting order, each part covering the ones before it, so the border ends up
// above the sublayers.
void LayerNode::apply(Surface *[3])
{
    Context *c = _context;
    Layer *r = _owner;
    if (r->flags & Layer::kInvisible)
        return;
    if (r->flags & (Layer::kBackground | Layer::kContents | Layer::kGradient))
        render_content(c, r);
    if (r->flags & Layer::kSubclassContent)
        render_layer_subclass_content(c, r);
    if (r->flags & Layer::kSublayers) {
        // The list drawing releases the records: a later drawing of this node builds them again.
        Layer *list = sublayers();
        // The list is detached before it is drawn; otherwise the destructor would release the same
        // records a second time.
        _sublayers = nullptr;
        _sublayers_built = false;
        if (list != nullptr)
            render_layer_list(c, list, &_gstate);
        // Drawing the sublayers works under their own gstates, so this node's is made current
        // again for the border.
        set_gstate(c, &_gstate);
    }
    if (r->flags & Layer::kBorder)
        render_border(c, r);
}

} // namespace OGL
} // namespace TN
