// The layer tree: attaching and detaching layers, handing a context down a tree, and the tree
// calls of the interface. A layer holds the reference taken when a sublayer or its mask was
// attached; the calls refuse anything that would give a layer two superlayers or make it its own
// ancestor, since the tree walks of the flush would then never end.

#include "objects/context-object.h"
#include "objects/interface-class.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"
#include "x-log.h"
#include "x-stack.h"

#include <Obrion/OBSet.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace TN {

namespace {

// A temporary array kept on the stack up to 4096 bytes, beyond that on the heap.
template <class T>
class ScratchArray {
public:
    explicit ScratchArray(size_t count)
        : _items(count * sizeof(T) <= sizeof _inline ? reinterpret_cast<T *>(_inline)
                                                      : static_cast<T *>(std::malloc(count * sizeof(T))))
    {
    }
    ~ScratchArray()
    {
        if (_items != reinterpret_cast<T *>(_inline))
            std::free(_items);
    }
    ScratchArray(const ScratchArray &) = delete;
    ScratchArray &operator=(const ScratchArray &) = delete;

    T *get() const { return _items; }
    T &operator[](size_t index) const { return _items[index]; }

private:
    alignas(16) unsigned char _inline[4096];
    T *_items;
};

// The layers of a scratch list as the values of a base-object array.
const void **as_values(TNXLayer **layers)
{
    return const_cast<const void **>(reinterpret_cast<void **>(layers));
}

TNXLayer *layer_at(OBArrayRef array, OBIndex index)
{
    return static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(array, index)));
}

// Sets flag on each layer from layer upwards, stopping at the first that has it.
void mark_upwards(TNXLayer *layer, uint8_t TNXLayer::*flags, uint8_t flag, uint8_t stop)
{
    for (; layer && !(layer->*flags & stop); layer = layer->superlayer)
        layer->*flags |= flag;
}

// A context's set of layers that left its tree since the last flush; a layer that comes back
// before the flush is taken out again, so the render tree keeps it.
void context_take_back(TNXContext *context, TNXLayer *layer)
{
    if (!(context->flags & kContextInvalidated) && context->removed_layers)
        OBSetRemoveValue(context->removed_layers, layer);
}

void context_note_removed(TNXContext *context, TNXLayer *layer)
{
    if (context->flags & kContextInvalidated)
        return;
    if (!context->removed_layers)
        context->removed_layers = OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks);
    OBSetAddValue(context->removed_layers, layer);
}

// Visits a layer and then every layer below it, sublayers in order and then the mask at each
// level, one a call. Its path lives in memory of its own rather than on the C stack, since a
// subtree can be deeper than a thread's stack holds frames; the path holds only layers that have
// something below them, so it is never longer than the layers visited.
class SubtreeWalk {
public:
    explicit SubtreeWalk(const TNXLayer *top) : _first(top) {}
    ~SubtreeWalk()
    {
        if (_path != _inline)
            std::free(_path);
    }
    SubtreeWalk(const SubtreeWalk &) = delete;
    SubtreeWalk &operator=(const SubtreeWalk &) = delete;

    // The next layer, or null once every layer was visited or when the path could not grow.
    const TNXLayer *next()
    {
        if (const TNXLayer *top = _first) {
            _first = nullptr;
            return enter(top);
        }
        while (_depth) {
            Step &step = _path[_depth - 1];
            const OBIndex count = OBArrayGetCount(step.layer->sublayers);
            if (step.child < count)
                return enter(layer_at(step.layer->sublayers, step.child++));
            if (step.child++ == count && step.layer->mask)
                return enter(step.layer->mask);
            if (step.child > count)
                --_depth;
        }
        return nullptr;
    }

    // True when the walk stopped for want of memory rather than at its end.
    bool failed() const { return _failed; }

private:
    struct Step {
        const TNXLayer *layer;
        OBIndex child;   // the next sublayer to visit; the count stands for the mask
    };

    const TNXLayer *enter(const TNXLayer *layer)
    {
        if (!layer->mask && OBArrayGetCount(layer->sublayers) == 0)
            return layer;
        if (_depth == _capacity && !grow()) {
            _failed = true;
            return nullptr;
        }
        _path[_depth++] = {layer, 0};
        return layer;
    }

    bool grow()
    {
        const size_t capacity = _capacity * 2;
        void *path = _path == _inline ? std::malloc(capacity * sizeof(Step))
                                      : std::realloc(_path, capacity * sizeof(Step));
        if (!path)
            return false;
        if (_path == _inline)
            std::copy(_inline, _inline + _depth, static_cast<Step *>(path));
        _path = static_cast<Step *>(path);
        _capacity = capacity;
        return true;
    }

    static constexpr size_t kInlineSteps = 16;
    Step _inline[kInlineSteps];
    Step *_path = _inline;
    size_t _capacity = kInlineSteps;
    size_t _depth = 0;
    const TNXLayer *_first;
    bool _failed = false;
};

// True when handing context to the tree below layer changes it: a layer moves into a context or
// out of one, never from one to another.
bool context_changes(const TNXLayer *layer, const TNXContext *context)
{
    return context != layer->context && !(context && layer->context);
}

// The context change of a tree attached or detached by a host's call: the walk goes as deep as the
// tree, so it starts on a library segment (only when there is a change, so that building a tree
// outside any context costs no switch).
void hand_down_context(TNXLayer *layer, TNXContext *context)
{
    if (context_changes(layer, context))
        x_stack_enter_with_room([&] { layer_set_context(layer, context); });
}

} // namespace

bool layer_is_within(const TNXLayer *layer, const TNXLayer *top)
{
    // The layer is within top's tree when top is the layer or one of its ancestors, or, the same
    // thing seen from above, when a walk down from top meets the layer. Both walks go a step at a
    // time by turns, and the first to end answers: a small subtree (a layer with a label or an
    // icon) put under the deepest layer of a long chain costs a few steps, as does any layer put
    // under a shallow one. Without memory for the walk down, the walk up answers alone.
    SubtreeWalk below(top);
    bool walking_down = true;
    for (const TNXLayer *above = layer; above; above = above->superlayer) {
        if (above == top)
            return true;
        if (!walking_down)
            continue;
        const TNXLayer *visited = below.next();
        if (visited == layer)
            return true;
        if (!visited) {
            if (!below.failed())
                return false;
            walking_down = false;
        }
    }
    return false;
}

bool layer_is_self_or_ancestor(const TNXLayer *layer, const TNXLayer *candidate)
{
    // Only a layer with sublayers or a mask is a superlayer, so a leaf is nobody's ancestor: a leaf
    // put under the deepest layer of a long chain, as a tree is built from the top, walks nothing.
    if (!candidate->mask && OBArrayGetCount(candidate->sublayers) == 0)
        return layer == candidate;
    for (; layer; layer = layer->superlayer)
        if (layer == candidate)
            return true;
    return false;
}

void layer_set_context(TNXLayer *layer, TNXContext *context)
{
    if (!context_changes(layer, context))
        return;
    if (context) {
        context_take_back(context, layer);
    } else {
        context_note_removed(layer->context, layer);
        layer->flags_b |= kLayerNeedsCommit;
        layer->changes = kLayerChangeAll;
        layer->flags_c &= uint8_t(~kLayerCommitted);
    }
    layer->context = context;
    const OBIndex count = OBArrayGetCount(layer->sublayers);
    // One tree level per call, on a stack with room left.
    auto below = [context](TNXLayer *l) {
        if (!x_stack_call([l, context] { layer_set_context(l, context); }))
            x_stack_report_refused("context change of a layer tree");
    };
    for (OBIndex i = 0; i < count; ++i)
        below(layer_at(layer->sublayers, i));
    if (layer->mask)
        below(layer->mask);
    if (count || layer->mask) {
        // The whole tree below is marked at once, without notes: the commit looks at every sublayer.
        layer->flags_b |= kLayerDescendantNeedsCommit;
        layer->marked_below.overflow();
    }
    if (context && (layer->pending_animations || layer->pending_animation))
        context_add_pending_animations(context, layer);
}

bool layer_attach(TNXLayer *layer, TNXLayer *superlayer)
{
    if (layer->superlayer)
        return false;
    OBRetain(layer);
    layer->superlayer = superlayer;
    hand_down_context(layer, superlayer->context);
    if (layer->flags_b & kLayerNeedsCommit)
        layer_mark_ancestors_for_commit(layer);
    if (layer->flags_c & (kLayerNeedsDisplay | kLayerDescendantNeedsDisplay))
        mark_upwards(superlayer, &TNXLayer::flags_c, kLayerDescendantNeedsDisplay, kLayerDescendantNeedsDisplay);
    if (layer->flags_c & (kLayerNeedsLayout | kLayerDescendantNeedsLayout))
        mark_upwards(superlayer, &TNXLayer::flags_c, kLayerDescendantNeedsLayout, kLayerDescendantNeedsLayout);
    return true;
}

void layer_detach(TNXLayer *layer)
{
    hand_down_context(layer, nullptr);
    if (TNXLayer *superlayer = layer->superlayer)
        superlayer->marked_below.forget(layer);
    layer->superlayer = nullptr;
    OBRelease(layer);
}

namespace {

// Why an element of a new sublayer array is skipped, or null when it may stay.
const char *refusal(TNXLayer *layer, OBTypeRef element)
{
    if (!interface_is(element, InterfaceClass::Layer))
        return "skipped an object that is not a layer";
    auto *sublayer = static_cast<TNXLayer *>(const_cast<void *>(element));
    if (sublayer->superlayer == layer)
        return sublayer == layer->mask ? "skipped the layer's own mask" : nullptr;
    if (layer_is_within(layer, sublayer))
        return "skipped the layer itself or one of its superlayers";
    if (sublayer->superlayer)
        return "skipped a layer that has another superlayer";
    return nullptr;
}

// Reads the host's array into items, keeping in order only the layers that may become sublayers
// (each refusal is reported), and the kept ones sorted by address into sorted. Returns the count.
size_t take_new_sublayers(TNXLayer *layer, OBArrayRef array, OBIndex count, TNXLayer **items,
                          std::pair<TNXLayer *, size_t> *sorted)
{
    size_t kept = 0;
    for (OBIndex i = 0; i < count; ++i) {
        const void *element = OBArrayGetValueAtIndex(array, i);
        if (const char *reason = refusal(layer, element)) {
            x_warn("TNXLayerSetSublayers: %s\n", reason);
            continue;
        }
        sorted[kept] = {static_cast<TNXLayer *>(const_cast<void *>(element)), kept};
        items[kept] = sorted[kept].first;
        ++kept;
    }
    std::sort(sorted, sorted + kept);
    size_t unique = 0;
    for (size_t i = 0; i < kept; ++i) {
        if (unique && sorted[unique - 1].first == sorted[i].first) {
            x_warn("TNXLayerSetSublayers: skipped a layer given twice\n");
            items[sorted[i].second] = nullptr;   // a later occurrence
            continue;
        }
        sorted[unique++] = sorted[i];
    }
    size_t compact = 0;
    for (size_t i = 0; i < kept; ++i)
        if (items[i])
            items[compact++] = items[i];
    return compact;
}

// True when the array holds exactly the layers, in order.
bool holds(OBArrayRef array, TNXLayer *const *layers, size_t count)
{
    if (OBArrayGetCount(array) != OBIndex(count))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (OBArrayGetValueAtIndex(array, OBIndex(i)) != layers[i])
            return false;
    return true;
}

// Attaches what only the new list holds and detaches what only the old one held; both sorted.
void merge_sublayers(TNXLayer *layer, TNXLayer **old_sorted, size_t old_count,
                     const std::pair<TNXLayer *, size_t> *new_sorted, size_t new_count)
{
    size_t i = 0, j = 0;
    while (i < old_count || j < new_count) {
        if (j == new_count || (i < old_count && old_sorted[i] < new_sorted[j].first)) {
            if (old_sorted[i]->superlayer == layer)
                layer_detach(old_sorted[i]);
            ++i;
        } else if (i == old_count || new_sorted[j].first < old_sorted[i]) {
            layer_attach(new_sorted[j].first, layer);
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
}

} // namespace

} // namespace TN

using namespace TN;

TNXLayerRef TNXLayerGetSuperlayer(TNXLayerRef layer)
{
    return layer ? layer->superlayer : nullptr;
}

OBArrayRef TNXLayerGetSublayers(TNXLayerRef layer)
{
    return layer ? layer->sublayers : nullptr;
}

namespace {

// Keeps its scratch arrays (12 KB) on a library segment: see TNXLayerSetSublayers.
void set_sublayers(TNXLayerRef layer, OBArrayRef sublayers)
{
    OBMutableArrayRef current = layer->sublayers;
    if (sublayers == current || (sublayers && current && OBEqual(sublayers, current)))
        return;
    const OBIndex old_count = OBArrayGetCount(current);
    const OBIndex given = OBArrayGetCount(sublayers);
    ScratchArray<TNXLayer *> old_sorted{size_t(old_count)}, items{size_t(given)};
    ScratchArray<std::pair<TNXLayer *, size_t>> new_sorted{size_t(given)};
    if (!old_sorted.get() || !items.get() || !new_sorted.get())
        return;
    OBArrayGetValues(current, OBRangeMake(0, old_count), as_values(old_sorted.get()));
    const size_t new_count = take_new_sublayers(layer, sublayers, given, items.get(), new_sorted.get());
    if (old_count == 0 && new_count == 0)
        return;

    if (new_count == 0) {
        layer->sublayers = nullptr;
        layer_mark_changed(layer, kLayerChangeSublayers);
        for (OBIndex i = 0; i < old_count; ++i)
            if (old_sorted[size_t(i)]->superlayer == layer)
                layer_detach(old_sorted[size_t(i)]);
        OBRelease(current);
        return;
    }
    const bool made = !current;
    if (made) {
        current = OBArrayCreateMutable(nullptr, 0, nullptr);
        if (!current)
            return;
        layer->sublayers = current;
    }
    OBArrayReplaceValues(current, OBRangeMake(0, old_count), as_values(items.get()),
                         OBIndex(new_count));
    // The base-object library leaves an array it cannot change as it was: so stays the tree.
    if (!holds(current, items.get(), new_count)) {
        if (made) {
            layer->sublayers = nullptr;
            OBRelease(current);
        }
        return;
    }
    layer_mark_changed(layer, kLayerChangeSublayers);
    std::sort(old_sorted.get(), old_sorted.get() + old_count);
    merge_sublayers(layer, old_sorted.get(), size_t(old_count), new_sorted.get(), new_count);
}

} // namespace

void TNXLayerSetSublayers(TNXLayerRef layer, OBArrayRef sublayers)
{
    if (layer)
        x_stack_enter_with_room([&] { set_sublayers(layer, sublayers); });
}

void TNXLayerInsertSublayer(TNXLayerRef layer, TNXLayerRef sublayer, uint32_t index)
{
    if (!layer || !sublayer || sublayer->superlayer)
        return;
    if (layer_is_within(layer, sublayer)) {
        x_warn("TNXLayerInsertSublayer: a layer cannot become a sublayer of itself or of one of its sublayers\n");
        return;
    }
    if (!layer->sublayers) {
        layer->sublayers = OBArrayCreateMutable(nullptr, 0, nullptr);
        if (!layer->sublayers)
            return;
    }
    const OBIndex count = OBArrayGetCount(layer->sublayers);
    OBArrayInsertValueAtIndex(layer->sublayers, std::min(OBIndex(index), count), sublayer);
    if (OBArrayGetCount(layer->sublayers) != count + 1)
        return;
    layer_attach(sublayer, layer);
    layer_mark_changed(layer, kLayerChangeSublayers);
}

void TNXLayerRemoveFromSuperlayer(TNXLayerRef layer)
{
    if (!layer || !layer->superlayer)
        return;
    TNXLayer *superlayer = layer->superlayer;
    if (superlayer->mask == layer) {
        TNXLayerSetMask(superlayer, nullptr);
        return;
    }
    const OBIndex count = OBArrayGetCount(superlayer->sublayers);
    const OBIndex index = OBArrayGetFirstIndexOfValue(superlayer->sublayers, OBRangeMake(0, count), layer);
    if (index == kOBNotFound)
        return;
    if (count == 1) {
        OBRelease(superlayer->sublayers);
        superlayer->sublayers = nullptr;
    } else {
        OBArrayRemoveValueAtIndex(superlayer->sublayers, index);
    }
    layer_detach(layer);
    layer_mark_changed(superlayer, kLayerChangeSublayers);
}

TNXLayerRef TNXLayerGetMask(TNXLayerRef layer)
{
    return layer ? layer->mask : nullptr;
}

void TNXLayerSetMask(TNXLayerRef layer, TNXLayerRef mask)
{
    if (!layer || mask == layer->mask)
        return;
    if (mask && layer_is_within(layer, mask)) {
        x_warn("TNXLayerSetMask: a layer cannot become the mask of itself or of one of its sublayers\n");
        return;
    }
    if (mask && mask->superlayer) {
        x_warn("TNXLayerSetMask: the mask already has a superlayer\n");
        return;
    }
    if (TNXLayer *old = layer->mask) {
        layer->mask = nullptr;
        if (old->superlayer == layer)
            layer_detach(old);
    }
    if (mask) {
        layer_attach(mask, layer);
        layer->mask = mask;
    }
    layer_mark_changed(layer, kLayerChangeMask);
}
