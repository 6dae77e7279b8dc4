#ifndef ORELITH_OGL_IMAGING_NODE_H
#define ORELITH_OGL_IMAGING_NODE_H

// The imaging graph of one frame: everything a layer draws beyond plain quads into the current
// target (masks, filters, shadows, offscreen groups, 3-D quads, transitions, blending with the
// backdrop) is a small acyclic graph of nodes. A node draws itself into the current target when it
// is a graph's root, or into an offscreen surface that its consumer samples. prepare_graph runs
// once per root before drawing: regions of interest flow from the root to the inputs, cut to each
// input's domain of definition plus one pixel, so offscreen surfaces cover only pixels that are used.
//
// Lifetime: nodes are made by new_node from the context's frame free list or the frame arena and
// live for one frame; a node holds one reference on each input, and release at zero releases the
// inputs and puts the node on the free list (never on the heap: deleting one aborts). Surfaces
// that evaluation gives are held only while the consumer's apply runs.
//
// Threads: the renderer's thread, during Context::render.

#include "geometry/int-rect.h"
#include "geometry/shape.h"
#include "ogl/gstate.h"
#include "x-alloc.h"
#include "x-arena.h"

#include <Orelith/TNTransform3D.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace TN {
namespace OGL {

class Context;
struct Layer;
struct Surface;

class ImagingNode : X::Uncopyable {
public:
    // Every node class fits a block of this size, so the free list recycles any node as any other.
    static constexpr size_t kBlockBytes = 288;
    static constexpr uint32_t kTintOffscreen = 0x80800080;

    ImagingNode(Context *context, Layer *owner);
    virtual ~ImagingNode() = default;
    // Nodes are never freed on their own: release recycles them within the frame.
    static void operator delete(void *) { std::abort(); }
    static void *operator new(size_t, void *block) { return block; }

    // The node's output must go through a combine node of kind 1 when it is a root (flag: the layer
    // or its parent has clip planes).
    virtual bool needs_combine(bool flag) const;
    // The node draws straight into its consumer's target (it is never drawn into a surface of its own
    // to be sampled when it is a root).
    virtual bool renders_in_place() const;
    // The rect outside which the node's output is transparent.
    virtual void compute_dod(IntRect *out);
    // Unites rect into the region of interest (the first call stores it; later calls take the
    // bounding rect).
    virtual void add_roi(const IntRect &rect);
    // Hands each input the part of rect it must supply.
    virtual void propagate_roi(const IntRect &rect);
    // The output as a surface with one reference for the caller (the context's null surface when
    // nothing was drawn).
    virtual Surface *evaluate();
    // Draws the node into the current target from its inputs' surfaces (null where absent).
    virtual void apply(Surface *inputs[3]);

    // Takes over the caller's reference on node as input i.
    void set_input(int i, ImagingNode *node) { _inputs[i] = node; }
    ImagingNode *input(int i) const { return _inputs[i]; }
    ImagingNode *retain()
    {
        ++_count;
        return this;
    }
    // Drops a reference; at zero drops the inputs' references and recycles the node.
    void release();

    // Computed on first use.
    const IntRect &domain_of_definition();
    IntRect roi_bounds() const;
    Shape *roi() { return reinterpret_cast<Shape *>(_roi); }
    bool has_roi() const { return _roi_set; }
    // The node's gstate transform, in the node's own storage.
    void set_transform(const TNTransform3D &m, bool translation_only);

    // Prepares the graph of root for drawing the pixels of rect (the record's clip bounds).
    static void prepare_graph(ImagingNode *root, const IntRect &rect);

    // How a node gets the target it draws into.
    class RenderClosure {
    public:
        virtual ~RenderClosure() = default;
        // False: there is nothing to draw into, and the node is not applied.
        virtual bool prepare() = 0;
    };

    // Draws node into the current target (closure null) or into the closure's target.
    static void draw(ImagingNode *node, RenderClosure *closure);
    // draw on the current stack, for draw once it has made sure of the room.
    static void draw_now(ImagingNode *node, RenderClosure *closure);

    Context *_context;
    Layer *_owner;
    ImagingNode *_inputs[3] = {nullptr, nullptr, nullptr};
    ImagingNode *_next_prepared = nullptr;
    Gstate _gstate;
    TNTransform3D _transform;           // storage for a transform of the node's own
    IntRect _dod = {0, 0, -1, 0};       // width -1: not computed yet
    int32_t _roi[kShapeRectWords];
    uint8_t _roi_set = 0;
    uint8_t _visited = 0;
    int32_t _consumers = 0;
    int32_t _count = 1;
    uint32_t _tint = 0;
};

// The target of a node's evaluation: an offscreen surface over the node's region of interest, made
// on prepare and pushed on the target stack; the destructor pops it. surface keeps the reference
// it was made with (the evaluation's result).
class RenderSurface : public ImagingNode::RenderClosure {
public:
    explicit RenderSurface(ImagingNode *node, Surface *surface = nullptr) : _node(node), _surface(surface) {}
    ~RenderSurface() override;
    bool prepare() override;
    Surface *surface() const { return _surface; }

private:
    ImagingNode *_node;
    Surface *_surface;
    bool _pushed = false;
};

// A block for a node: the context's node free list first, then the frame arena; null when neither
// has one.
void *new_node_block(Context *context);

// Makes a node of class T (constructed from context, owner and args); null without memory.
template <class T, class... Args>
T *new_node(Context *context, Layer *owner, Args &&...args)
{
    static_assert(sizeof(T) <= ImagingNode::kBlockBytes, "a node fits a node block");
    void *block = new_node_block(context);
    return block != nullptr ? new (block) T(context, owner, std::forward<Args>(args)...) : nullptr;
}

// Rects between a node's device space and the layer space of its gstate transform (translation
// only or full), as enclosing integer rects. back is empty when the transform cannot be inverted;
// an infinite rect stays infinite.
IntRect node_map_forward(const Gstate &gstate, const DRRect &rect);
bool node_map_back(const Gstate &gstate, const IntRect &rect, DRRect *out);

} // namespace OGL
} // namespace TN

#endif
