/*
 * Walks the model layer's animations in array order and writes their results to the presentation
 * layer held by the shared state. The first pass also records in the state's flags which kinds it
 * put off, so a caller can skip the deferred and transition passes when nothing needs them. Later
 * animations see what earlier ones wrote, since they all work on the same copy.
 */
#include "render/animation/animation.h"

#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/layers/layer.h"

// The three passes of one layer's evaluation over the model layer's animations array.

namespace TN {
namespace Render {

namespace {

enum class AnimationPass { kFirst, kDeferred };

// Applies the animation when it is active at the state's time, making the presentation layer.
void animation_pass_apply(AnimationApplyState &state, Animation *animation)
{
    // In and out: it enters progress() as the parent time and comes back as the progress, so it is
    // not a time after the call.
    double progress = state.time;
    int32_t iteration = 0;
    if (!animation->progress(progress, &iteration))
        return;
    // Asked for only after the activity test, so an inactive animation causes no layer copy.
    if (!state.presentation())
        return;
    animation->apply(state, progress, iteration);
}

void animation_pass_run(AnimationApplyState &state, AnimationPass pass)
{
    Array *animations = state.model_layer ? state.model_layer->animations() : nullptr;
    if (!animations)
        return;
    for (Object *object : *animations) {
        if (!Animation::is_animation(object) || !object->has_flags(Animation::kAnimationEnabled))
            continue;
        Animation *animation = static_cast<Animation *>(object);
        const bool deferred = animation->has_flags(Animation::kAnimationDeferred);
        if (pass == AnimationPass::kDeferred) {
            if (deferred)
                animation_pass_apply(state, animation);
            continue;
        }
        if (deferred) {
            state.flags |= AnimationApplyState::kDeferredPresent;
            continue;
        }
        // Only noted here, since a transition may replace the whole presentation layer and so has
        // to wait for the property values to be in place.
        if (animation->type() == kTypeTransitionAnimation) {
            state.flags |= AnimationApplyState::kTransitionsPresent;
            continue;
        }
        animation_pass_apply(state, animation);
    }
}

} // namespace

void apply_animations(AnimationApplyState &state)
{
    animation_pass_run(state, AnimationPass::kFirst);
    // Makes the copy even when no animation in this pass was active.
    if (state.flags & AnimationApplyState::kDeferredPresent)
        state.presentation();
}

void apply_deferred_animations(AnimationApplyState &state)
{
    animation_pass_run(state, AnimationPass::kDeferred);
}

Object *apply_transitions(AnimationApplyState &state)
{
    Layer *model = state.model_layer;
    Array *animations = model ? model->animations() : nullptr;
    if (!animations || model->has_flags(Layer::kLayerTransformLayer))
        return nullptr;
    for (Object *object : *animations) {
        if (!object || object->type() != kTypeTransitionAnimation ||
            !object->has_flags(Animation::kAnimationEnabled))
            continue;
        TransitionAnimation *transition = static_cast<TransitionAnimation *>(object);
        double progress = state.time;
        // An inactive transition is passed over; the first active one ends the search whatever its
        // outcome.
        if (!transition->progress(progress, nullptr))
            continue;
        Layer *presentation = state.presentation();
        if (!presentation)
            return nullptr;
        bool made_transition = false;
        Object *result = transition->apply_transition(presentation, &made_transition, float(progress));
        // Here the result is the transition object, not a layer, so the presentation layer stays
        // and the reference goes to the caller.
        if (made_transition)
            return result;
        if (result) {
            // The state gives up its old copy and takes over the reference to the new layer, which
            // its creator later releases.
            Object::unref(presentation);
            state.presentation_layer = static_cast<Layer *>(result);
            state.flags |= AnimationApplyState::kTransitionReplaced;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace Render
} // namespace TN
