#ifndef ORELITH_RENDER_ANIMATION_ANIMATION_H
#define ORELITH_RENDER_ANIMATION_ANIMATION_H

// render/animation/: committed animations and their kinds (basic, group, keyframe, match-move,
// property, transition), their evaluation over a layer, transition effects (built-in and
// registered) and the summary of a layer's animation state that the update reads.
// May include render/model/, render/layers/, render/update/, render/context/, geometry/, util/.

#include "render/model/key-path.h"
#include "render/model/object.h"

#include <cstdint>

namespace TN {
namespace Render {

class Handle;
class Layer;
class Timing;
class Vector;
struct AnimationApplyState;
struct LayerNode;

// The base of every committed animation: its media timing, an optional timing function, the key it
// was added under (which replaces and removes it) and a sequence number that orders animations
// beginning at the same time. A handle keeps its layer's animations in begin-time order and calls
// prepare, did_add and will_remove around their membership.
//
// Built and filled by one commit, then never changed except for what its own prepare sets. The
// animation owns a reference of its timing and timing function and the block of its key.
class Animation : public Object {
public:
    // Object flags; the commit copies 0x1 to 0x80 from the interface animation.
    enum : uint16_t {
        kAnimationEnabled = 0x1,            // only enabled animations are evaluated or counted
        kAnimationAdditive = 0x2,           // added to the layer's current value
        kAnimationCumulative = 0x4,         // each completed iteration adds the accumulation once more
        kAnimationRemovedOnCompletion = 0x8,
        kAnimationCommitted = 0x10,         // classification bits read by Layer::animation_state
        kAnimationCommittedFlag20 = 0x20,
        kAnimationDeferred = 0x40,          // evaluated in the deferred pass (match-move)
        kAnimationClassFlag80 = 0x80,       // basic: round; keyframe: rotate; transition, match-move
        kAnimationClassFlag100 = 0x100,     // keyframe: rotate turned by pi; transition, match-move
        kAnimationClassFlag200 = 0x200,     // match-move: scale
        kAnimationClassFlag400 = 0x400,     // match-move: rotate
    };

    Timing *timing() const { return _timing; }
    // The cubic control points x1 y1 x2 y2, or null for a linear curve.
    Vector *timing_function() const { return _timing_function; }
    KeyPath key() const { return _key; }
    uint32_t sequence_number() const { return _sequence_number; }
    float frame_interval() const { return _frame_interval; }
    // The begin time of the timing; 0 without one.
    double begin_time() const;

    // Each replaces its field and releases (or frees) the old value; the value already stored
    // changes nothing. set_key takes over the key path's block.
    void set_timing(Timing *timing);
    void set_timing_function(Vector *function);
    void set_key(KeyPath key);
    void set_sequence_number(uint32_t number) { _sequence_number = number; }
    void set_frame_interval(float interval) { _frame_interval = interval; }

    // Parent time to progress: the local time of the timing folded into one iteration, divided by
    // the duration and put through the timing function. False (time unchanged) when inactive, and
    // for a timing whose duration is not a positive number, so no division by zero reaches a layer.
    // iteration, when given, receives the iteration number (a forward and backward pass counting as
    // one when the timing autoreverses; 0 for an infinite duration), held within int32_t.
    bool progress(double &time, int32_t *iteration) const;

    // True when the animation wants frames at a rate.
    virtual bool is_timed() const { return true; }
    // May lower next, the parent time at which a frame is next needed.
    virtual void next_time(double parent_time, double &next);
    // Writes the animated value into the state's presentation layer.
    virtual void apply(AnimationApplyState &state, double progress, int32_t iteration);
    // Called once when the animation joins a handle, with the handle's committed layer (may be null);
    // false keeps it out. By default an animation needs a timing.
    virtual bool prepare(Layer *layer);
    virtual void did_add(Handle *handle);
    virtual void will_remove(Handle *handle);
    // Drops what a transition animation took at prepare (its snapshot of the layer); other
    // animations hold nothing of the kind.
    virtual void release_snapshot();

    // True for a render object of one of the animation types (null is none).
    static bool is_animation(const Object *object);

    // The cubic timing function's epsilon for this animation: 1 / (200 x duration), 0 when the
    // duration is not a finite positive number.
    double timing_epsilon() const;

protected:
    Animation() = default;
    ~Animation() override;

    // Prints "(<type name>" and the timing and timing-function lines shared by every animation.
    void show_head(int level, uint32_t flags);

private:
    float _frame_interval = 0;
    Timing *_timing = nullptr;
    Vector *_timing_function = nullptr;
    KeyPath _key;
    uint32_t _sequence_number = 0;
};

// The state of one layer's evaluation, on the caller's stack. The presentation layer is a copy of
// the model layer made on the first active animation; the state's creator releases it.
struct AnimationApplyState {
    enum : uint8_t {
        kDeferredPresent = 0x1,      // animations for the deferred pass were seen
        kTransitionsPresent = 0x2,   // transition animations were seen
        kTransitionReplaced = 0x4,   // a transition effect replaced the presentation layer
    };

    double time = 0;                 // the layer's parent time of the frame
    Layer *model_layer = nullptr;    // the committed layer, not owned
    LayerNode *layer_node = nullptr; // the update's node of the layer, or null
    Layer *presentation_layer = nullptr;
    uint8_t flags = 0;

    // The presentation layer, copied from the model layer when missing; null when memory is short.
    Layer *presentation();
};

// The three evaluation passes over the model layer's animations, run in this order. The first
// applies every enabled active animation except the deferred ones and the transitions, which it
// only notes in the state's flags; the second applies the deferred ones (kDeferredPresent set).
void apply_animations(AnimationApplyState &state);
void apply_deferred_animations(AnimationApplyState &state);
// The first enabled transition animation active at the state's time (kTransitionsPresent set;
// none on transform layers). A layer an effect makes replaces the presentation layer and null is
// returned; otherwise the new transition object is returned (the caller's reference), or null.
Object *apply_transitions(AnimationApplyState &state);

} // namespace Render
} // namespace TN

#endif
