// Layout: the host's callback that places a layer's sublayers, run by the flush for every layer
// marked as needing layout before anything is committed.

#include "objects/layer-object.h"
#include "x-callback.h"
#include "x-stack.h"

namespace {

// The host's callback; an exception that leaves it counts as a result of 0.
int32_t call_layout(TNXLayer *layer)
{
    return X::call_host("a layer's layout callback", "it counts as having returned 0", int32_t(0),
                        [layer] { return layer->layout(layer); });
}

} // namespace

namespace TN {

void layer_layout_pass(TNXLayer *layer)
{
    // A callback may mark this layer again (or a sublayer): the pass repeats until it is quiet.
    while (layer->flags_c & (kLayerNeedsLayout | kLayerDescendantNeedsLayout)) {
        if (layer->flags_c & kLayerNeedsLayout) {
            layer->flags_c &= uint8_t(~kLayerNeedsLayout);
            if (layer->layout)
                call_layout(layer);
        }
        if (layer->flags_c & kLayerDescendantNeedsLayout) {
            layer->flags_c &= uint8_t(~kLayerDescendantNeedsLayout);
            // Callbacks may change the array: it is read afresh at every step, and the sublayer is
            // held while its own pass runs.
            for (OBIndex i = 0; i < OBArrayGetCount(layer->sublayers); ++i) {
                auto *sublayer = static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(layer->sublayers, i)));
                OBRetain(sublayer);
                // One tree level per call, on a stack with room left.
                if (!x_stack_call([sublayer] { layer_layout_pass(sublayer); }))
                    x_stack_report_refused("layout pass");
                OBRelease(sublayer);
            }
        }
    }
}

} // namespace TN

void TNXLayerSetLayoutCallback(TNXLayerRef layer, TNXLayerLayoutCallback callback)
{
    if (layer)
        layer->layout = callback;
}

void TNXLayerSetNeedsLayout(TNXLayerRef layer)
{
    if (!layer)
        return;
    layer->flags_c |= TN::kLayerNeedsLayout;
    for (TNXLayer *ancestor = layer->superlayer; ancestor && !(ancestor->flags_c & TN::kLayerDescendantNeedsLayout);
         ancestor = ancestor->superlayer)
        ancestor->flags_c |= TN::kLayerDescendantNeedsLayout;
}

int32_t TNXLayerLayoutSublayers(TNXLayerRef layer)
{
    return layer && layer->layout ? call_layout(layer) : 0;
}
