// The commit pass: every layer marked as needing a commit is converted with its change word,
// sublayers and then the mask before their layer, and its marks are cleared. Below a layer only
// the sublayers noted as marked are visited, so a change costs its path, not its siblings.

#include "objects/layer-object.h"

#include "x-stack.h"

namespace TN {

void layer_commit_pass(TNXLayer *layer, LayerConverter convert, void *context)
{
    if (!(layer->flags_b & kLayerNeedsCommit))
        return;
    if (layer->flags_b & kLayerDescendantNeedsCommit) {
        const OBIndex count = OBArrayGetCount(layer->sublayers);
        // One level per call, on a stack with room left; a level refused stays marked for the next
        // commit.
        auto pass = [&](TNXLayer *below) {
            if (!x_stack_call([&] { layer_commit_pass(below, convert, context); }))
                x_stack_report_refused("commit");
        };
        NotedList<TNXLayer> &marked = layer->marked_below;
        if (marked.overflowed()) {
            for (OBIndex i = 0; i < count; ++i)
                pass(static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(layer->sublayers, i))));
        } else {
            // Only the marked sublayers: the others have nothing to commit, however many they are.
            for (uint32_t i = 0; i < marked.count(); ++i)
                if (TNXLayer *below = marked.at(i); below != layer->mask && below->superlayer == layer)
                    pass(below);
        }
        if (layer->mask)
            pass(layer->mask);
    }
    layer->marked_below.clear();
    if (layer->context)
        layer->changes |= kLayerChangeInContext;
    convert(layer, layer->changes, context);
    layer->flags_b &= uint8_t(~(kLayerNeedsCommit | kLayerDescendantNeedsCommit));
    layer->flags_c |= kLayerCommitted;
    layer->changes = 0;
}

} // namespace TN
