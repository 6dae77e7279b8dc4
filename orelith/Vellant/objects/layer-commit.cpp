// The commit pass: every layer marked as needing a commit is converted with its change word,
// sublayers and then the mask before their layer, and its marks are cleared.

#include "objects/layer-object.h"

namespace TN {

void layer_commit_pass(TNXLayer *layer, LayerConverter convert, void *context)
{
    if (!(layer->flags_b & kLayerNeedsCommit))
        return;
    if (layer->flags_b & kLayerDescendantNeedsCommit) {
        const OBIndex count = OBArrayGetCount(layer->sublayers);
        for (OBIndex i = 0; i < count; ++i)
            layer_commit_pass(static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(layer->sublayers, i))),
                              convert, context);
        if (layer->mask)
            layer_commit_pass(layer->mask, convert, context);
    }
    if (layer->context)
        layer->changes |= kLayerChangeInContext;
    convert(layer, layer->changes, context);
    layer->flags_b &= uint8_t(~(kLayerNeedsCommit | kLayerDescendantNeedsCommit));
    layer->flags_c |= kLayerCommitted;
    layer->changes = 0;
}

} // namespace TN
