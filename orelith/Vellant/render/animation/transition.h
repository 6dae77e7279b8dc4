#ifndef ORELITH_RENDER_ANIMATION_TRANSITION_H
#define ORELITH_RENDER_ANIMATION_TRANSITION_H

#include "render/animation/animation.h"

#include <Orelith/TNAtom.h>

namespace TN {
namespace Render {

class Filter;

// Replaces a layer's old appearance (the snapshot taken when the animation joined the layer's
// handle) by its new one between a start and an end progress. It is not applied by the first pass
// but by apply_transitions: a transition effect of its type turns the two states into a layer
// tree, and without one the update gets a transition object that the renderer draws.
//
// Flags kAnimationClassFlag80 and kAnimationClassFlag100 ask prepare for a first and a second
// sequence number from the process-wide serial counter.
class TransitionAnimation : public Animation, public ObjectType<kTypeTransitionAnimation>, public X::Allocator {
public:
    TransitionAnimation();
    ~TransitionAnimation() override;

    TNAtom transition_type() const { return _type; }
    TNAtom subtype() const { return _subtype; }
    float start_progress() const { return _start_progress; }
    float end_progress() const { return _end_progress; }
    Filter *filter() const { return _filter; }
    Layer *snapshot() const { return _snapshot; }
    uint32_t first_sequence_number() const { return _first_sequence; }
    uint32_t second_sequence_number() const { return _second_sequence; }

    void set_transition_type(TNAtom type) { _type = type; }
    void set_subtype(TNAtom subtype) { _subtype = subtype; }
    void set_start_progress(float progress) { _start_progress = progress; }
    void set_end_progress(float progress) { _end_progress = progress; }
    // Each retains the new value and releases the old one; the same value changes nothing.
    void set_filter(Filter *filter);
    void set_snapshot(Layer *snapshot);

    // The type, or for "filter" the type atom of the filter (0 without one).
    TNAtom effective_type() const;

    // The appearance at progress t (mapped into start to end progress) on the presentation layer:
    // the layer tree a transition effect makes (*made_transition false), or a new transition object
    // (*made_transition true). Null when the snapshot is not a layer or nothing could be made. The
    // result is the caller's reference.
    Object *apply_transition(Layer *presentation, bool *made_transition, float t);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;
    // False without a timing or on a transform layer; takes the layer as the snapshot when there
    // is none and the sequence numbers the flags ask for.
    bool prepare(Layer *layer) override;
    void release_snapshot() override;

private:
    TNAtom _type = 0;
    TNAtom _subtype = 0;
    float _start_progress = 0;
    float _end_progress = 1;
    Filter *_filter = nullptr;
    Layer *_snapshot = nullptr;
    uint32_t _first_sequence = 0;
    uint32_t _second_sequence = 0;
};

} // namespace Render
} // namespace TN

#endif
