// Imaging nodes: their frame storage, graph preparation (marking, ordering, regions of interest)
// and drawing.

#include "ogl/imaging-node.h"

#include "ogl/context.h"
#include "ogl/primitive.h"
#include "ogl/surface.h"
#include "x-stack.h"

#include <Orelith/TNGeometry.h>

#include <climits>

namespace TN {
namespace OGL {

namespace ImagingGraph {

// d grown by one pixel on every side, its edges kept within what an int holds (INT_MAX stays the
// mark of an infinite rect, never a size reached by growing).
IntRect grow_by_one(const IntRect &d)
{
    const int64_t x0 = int64_t(d.x) - 1, y0 = int64_t(d.y) - 1;
    const int64_t x1 = int64_t(d.x) + d.width + 1, y1 = int64_t(d.y) + d.height + 1;
    const int64_t lo = INT_MIN + 1, hi = INT_MAX - 1;
    const int64_t cx0 = x0 < lo ? lo : x0, cy0 = y0 < lo ? lo : y0;
    const int64_t cx1 = x1 > hi ? hi : x1, cy1 = y1 > hi ? hi : y1;
    const int64_t w = cx1 - cx0, h = cy1 - cy0;
    return IntRect{int32_t(cx0), int32_t(cy0), int32_t(w >= INT_MAX ? INT_MAX - 1 : w),
                   int32_t(h >= INT_MAX ? INT_MAX - 1 : h)};
}

void mark(ImagingNode *n)
{
    n->_visited = 1;
    n->_consumers = 0;
    n->_roi_set = 0;
    for (ImagingNode *input : n->_inputs) {
        if (input == nullptr)
            continue;
        if (!input->_visited)
            mark(input);
        ++input->_consumers;
    }
}

// Kahn's order over consumers: every node after all of its consumers. Gives the first node.
ImagingNode *order(ImagingNode *root)
{
    ImagingNode *work = root, *first = nullptr, **tail = &first;
    root->_next_prepared = nullptr;
    while (work != nullptr) {
        ImagingNode *n = work;
        work = n->_next_prepared;
        n->_visited = 0;
        n->_next_prepared = nullptr;
        *tail = n;
        tail = &n->_next_prepared;
        // Inputs released in input order go to the front of the work list.
        for (ImagingNode *input : n->_inputs)
            if (input != nullptr && --input->_consumers == 0) {
                input->_next_prepared = work;
                work = input;
            }
    }
    return first;
}

} // namespace ImagingGraph

ImagingNode::ImagingNode(Context *context, Layer *owner) : _context(context), _owner(owner)
{
    init_gstate(&_gstate, nullptr);
    _transform = TNTransform3DIdentity;
    _gstate.transform = &_transform;
    _gstate.translation_only = 1;
    _gstate.axis_aligned = 1;
    shape_init_rect(_roi, kIntRectZero);
}

bool ImagingNode::needs_combine(bool) const
{
    return false;
}

bool ImagingNode::renders_in_place() const
{
    return false;
}

void ImagingNode::compute_dod(IntRect *out)
{
    *out = kIntRectInfinite;
}

void ImagingNode::add_roi(const IntRect &rect)
{
    IntRect r = rect;
    if (_roi_set)
        r.unite(roi_bounds());
    shape_init_rect(_roi, r);
    _roi_set = 1;
}

void ImagingNode::propagate_roi(const IntRect &)
{
}

void ImagingNode::apply(Surface *[3])
{
}

Surface *ImagingNode::evaluate()
{
    Surface *made;
    {
        RenderSurface closure(this);
        draw(this, &closure);
        made = closure.surface();
    }
    return made != nullptr ? made : null_surface(_context);
}

void ImagingNode::release()
{
    if (--_count > 0)
        return;
    for (ImagingNode *&input : _inputs)
        if (input != nullptr) {
            input->release();
            input = nullptr;
        }
    Context *c = _context;
    this->~ImagingNode();
    *reinterpret_cast<void **>(this) = c->_free_nodes;
    c->_free_nodes = this;
}

const IntRect &ImagingNode::domain_of_definition()
{
    if (_dod.width == -1) {
        // A layer's domain takes its sublayers' domains: one tree level per call.
        IntRect d = kIntRectZero;
        if (!x_stack_call([&] { compute_dod(&d); }))
            x_stack_report_refused("layer domains");
        // An empty domain is the zero rect (width -1 would read as not computed).
        _dod = d.is_empty() ? kIntRectZero : d;
    }
    return _dod;
}

IntRect ImagingNode::roi_bounds() const
{
    return _roi_set ? shape_get_bounds(reinterpret_cast<const Shape *>(_roi)) : kIntRectZero;
}

void ImagingNode::set_transform(const TNTransform3D &m, bool translation_only)
{
    _transform = m;
    _gstate.transform = &_transform;
    _gstate.translation_only = translation_only ? 1 : 0;
}

void ImagingNode::prepare_graph(ImagingNode *root, const IntRect &rect)
{
    ImagingGraph::mark(root);
    ImagingNode *first = ImagingGraph::order(root);
    root->add_roi(rect);
    for (ImagingNode *n = first; n != nullptr; n = n->_next_prepared) {
        IntRect r = n->roi_bounds();
        if (n != root) {
            IntRect d = n->domain_of_definition();
            if (!d.is_infinite())
                d = ImagingGraph::grow_by_one(d);
            if (r.is_empty() || !r.intersect(d))
                r = kIntRectZero;
            shape_init_rect(n->_roi, r);
            n->_roi_set = 1;
            n->_gstate.clip = n->roi();
        }
        n->propagate_roi(r);
    }
}

void ImagingNode::draw(ImagingNode *n, RenderClosure *closure)
{
    // Drawing a layer draws its sublayers from within: one tree level per call, each on a stack
    // with room left.
    if (!x_stack_call([n, closure] { draw_now(n, closure); }))
        x_stack_report_refused("drawing");
}

void ImagingNode::draw_now(ImagingNode *n, RenderClosure *closure)
{
    if (n->roi_bounds().is_empty())
        return;
    Surface *surfaces[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (n->_inputs[i] != nullptr)
            surfaces[i] = n->_inputs[i]->evaluate();
    if (closure == nullptr || closure->prepare()) {
        Context *c = n->_context;
        Gstate *previous = set_gstate(c, &n->_gstate);
        n->_gstate.previous = previous;
        n->apply(surfaces);
        if (previous != nullptr)
            set_gstate(c, previous);
        else
            c->_gstate = nullptr;
    }
    for (Surface *s : surfaces)
        release_surface(n->_context, s);
}

RenderSurface::~RenderSurface()
{
    if (_pushed)
        pop_target(_node->_context);
}

bool RenderSurface::prepare()
{
    if (_surface != nullptr)
        return true;
    Context *c = _node->_context;
    const IntRect rect = _node->roi_bounds();
    Surface *s = rect.is_empty() || rect.is_infinite() ? nullptr : c->new_surface(rect);
    if (s == nullptr)
        return false;
    s->count = 1;
    push_target(c, s);
    if (c->_bound_target != c->_target) {
        c->set_target(c->_target);
        c->_bound_target = c->_target;
    }
    _surface = s;
    _pushed = true;
    return true;
}

void *new_node_block(Context *c)
{
    void *block = c->_free_nodes;
    if (block != nullptr)
        c->_free_nodes = *static_cast<void **>(block);
    else if (c->_arena != nullptr)
        block = x_arena_alloc(c->_arena, ImagingNode::kBlockBytes);
    return block;
}

IntRect node_map_forward(const Gstate &g, const DRRect &rect)
{
    DRRect r = rect;
    if (g.translation_only) {
        r.origin.x += g.transform->m41;
        r.origin.y += g.transform->m42;
    } else {
        TN_DRRectApplyTransform_(&r, g.transform);
    }
    IntRect out;
    out.set_enclosing(r);
    return out;
}

bool node_map_back(const Gstate &g, const IntRect &rect, DRRect *out)
{
    if (rect.is_infinite()) {
        *out = DRRectInfinite;
        return true;
    }
    if (rect.is_empty()) {
        *out = DRRect{{0, 0}, {0, 0}};
        return true;
    }
    DRRect r = rect.get_rect();
    if (g.translation_only) {
        r.origin.x -= g.transform->m41;
        r.origin.y -= g.transform->m42;
    } else {
        TNTransform3D inverse;
        if (!TNTransform3DInvert_(&inverse, g.transform))
            return false;
        // Each device point back onto the plane z = 0 it was drawn from: for a layer turned out of
        // the screen's plane the inverse alone takes it to a point off that plane, elsewhere.
        TN_DRRectUnapplyInverseTransform_(&r, &inverse);
    }
    *out = r;
    return true;
}

} // namespace OGL
} // namespace TN
