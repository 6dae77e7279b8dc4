// Dispatch from a layer record to the drawing of its kind.

#include "ogl/layer-kinds.h"

#include "ogl/emitter.h"
#include "ogl/gradient.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/layers/gradient.h"
#include "render/layers/layer.h"

namespace TN {
namespace OGL {

namespace {

enum class LayerKindStep { kPrepare, kContent, kBackground };

// One visitor is made per step and dispatched once: accept picks the method for the layer's kind,
// and the step stored here picks what that method does. A kind with nothing to do at a step falls
// through silently.
class LayerKindVisitor final : public Render::LayerSubclassVisitor {
public:
    LayerKindVisitor(Context *context, Layer *record, LayerKindStep step)
        : _context(context), _record(record), _step(step)
    {
    }

    // Preparing only raises the flag and draws nothing; LayerNode later tests that flag to count
    // the layer's bounds in its domain and to call render_content. The content step does nothing
    // for a gradient.
    void visit_gradient_layer(Render::GradientLayer *gradient) override
    {
        if (_step == LayerKindStep::kPrepare)
            _record->flags |= Layer::kGradient;
        else if (_step == LayerKindStep::kBackground)
            render_gradient(_context, _record, gradient);
    }

    void visit_emitter_layer(Render::EmitterLayer *emitter) override
    {
        if (_step == LayerKindStep::kPrepare) {
            // Preparation runs even while the emitter has no state; only drawing needs it, because
            // the live cells are read from the state.
            prepare_emitter(_record, emitter, _context);
        } else if (_step == LayerKindStep::kContent && emitter->state() != nullptr) {
            render_emitter(_context, emitter, emitter->emitter_cells(), emitter->state()->cells());
        }
    }

private:
    Context *_context;
    Layer *_record;
    LayerKindStep _step;
};

void layer_kind_visit(Context *c, Layer *r, LayerKindStep step)
{
    Render::LayerSubclass *kind = r->layer != nullptr ? r->layer->subclass() : nullptr;
    if (kind == nullptr)
        return;
    LayerKindVisitor visitor(c, r, step);
    kind->accept(visitor);
}

} // namespace

void prepare_layer_subclass(Context *c, Layer *r)
{
    layer_kind_visit(c, r, LayerKindStep::kPrepare);
}

void render_layer_subclass_content(Context *c, Layer *r)
{
    layer_kind_visit(c, r, LayerKindStep::kContent);
}

// A gradient yields false here, since compute_dod already covers it with the layer's own bounds
// through kGradient.
bool layer_subclass_content_bounds(const Layer *r, DRRect *bounds)
{
    Render::LayerSubclass *kind = r->layer != nullptr ? r->layer->subclass() : nullptr;
    if (kind == nullptr || kind->type() != Render::EmitterLayer::type_number)
        return false;
    if (!kind->preserves_depth())
        return kind->get_bounds(r->layer, bounds);
    // The box holds the minimum corner in 0 to 2 and the maximum in 3 to 5, so the depth entries 2
    // and 5 are dropped: 10, 20, -5, 110, 70, 5 gives origin 10, 20 and size 100 by 50.
    float box[6];
    if (!kind->get_box(r->layer, box))
        return false;
    *bounds = DRRectMake(box[0], box[1], box[3] - box[0], box[4] - box[1]);
    return true;
}

void render_layer_subclass_background(Context *c, Layer *r)
{
    layer_kind_visit(c, r, LayerKindStep::kBackground);
}

} // namespace OGL
} // namespace TN
