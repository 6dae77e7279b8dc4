#ifndef ORELITH_RENDER_ANIMATION_TRANSITION_EFFECT_H
#define ORELITH_RENDER_ANIMATION_TRANSITION_EFFECT_H

#include "render/model/object.h"

#include <Orelith/TNAtom.h>

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

class Array;
class Filter;
class Layer;
class TransitionAnimation;

// How a transition of one effective type is shown. apply turns the new layer and the animation's
// snapshot into the layer tree to show at a progress (the caller's reference), or null. The other
// two entries belong to the renderer, which draws registered effects through them.
struct TransitionEffect {
    uint32_t flags;
    Layer *(*apply)(Layer *layer, TransitionAnimation *animation, TNAtom type, float progress);
    void *renderer_entries[2];
};

// A transition for which no effect makes a layer tree ("fade", filter transitions): the renderer
// draws it as a cross-fade between the snapshot and the new layer, or through a registered effect.
// Immutable after construction except for the effect, looked up on first use and cached.
class Transition : public Object, public ObjectType<kTypeTransition>, public X::Allocator {
public:
    // Count 1; type, subtype, filter and snapshot (both retained) and the sequence numbers come
    // from the animation; flags (0x80, 0x100) and the progress from the arguments.
    Transition(TransitionAnimation *animation, uint16_t flags, float progress);
    ~Transition() override;

    TNAtom transition_type() const { return _type; }
    TNAtom subtype() const { return _subtype; }
    Filter *filter() const { return _filter; }
    Layer *snapshot() const { return _snapshot; }
    float progress() const { return _progress; }
    uint32_t first_sequence_number() const { return _first_sequence; }
    uint32_t second_sequence_number() const { return _second_sequence; }

    // The type, or for "filter" the filter's type (0 without a filter).
    TNAtom effective_type() const;
    // find_effect of the effective type, cached.
    const TransitionEffect *effect();

    // The built-in effect for "alignedCube", "alignedFlip", "cube", "flip", "moveIn", "push" and
    // "reveal", else the registered one, else null. Any thread.
    static const TransitionEffect *find_effect(TNAtom type);
    // Registers an effect for a type (the record must live as long as the process); the library
    // registers none. Any thread.
    static void register_effect(TNAtom type, const TransitionEffect *effect);

    // The built-in effects (render/animation/transition-builtin.cpp): the layer tree showing the animation's
    // snapshot turning into layer at progress t, retained for the caller, or null when no layer
    // results or memory is short. A result that is not layer itself carries layer's own timing.
    static Layer *apply_builtin(Layer *layer, TransitionAnimation *animation, TNAtom type, float t);
    // The filters of the containers of flip and cube: one enabled "lighting" filter, made once and
    // kept for the life of the process (no reference for the caller).
    static Array *lighting_filters();

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

private:
    TNAtom _type;
    TNAtom _subtype;
    Filter *_filter;
    Layer *_snapshot;
    float _progress;
    std::atomic<const TransitionEffect *> _effect;
    std::atomic<bool> _effect_found;
    uint32_t _first_sequence;
    uint32_t _second_sequence;
};

} // namespace Render
} // namespace TN

#endif
