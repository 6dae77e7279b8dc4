/*
 * Turns a layer's old appearance, held as a snapshot, into its new one. prepare comes first: it
 * fills an empty snapshot from the layer and draws the sequence numbers. Later apply_transition
 * maps the time to a progress and asks the effect of the effective type for a layer tree; where
 * there is no effect, it hands the animation's state to a new Transition for the renderer. The
 * snapshot and the filter stay referenced until they are replaced, released or the animation is
 * destroyed.
 */
#include "render/animation/transition.h"

#include "render/model/atom-names.h"
#include "render/model/filter.h"
#include "render/model/globals.h"
#include "render/layers/layer.h"
#include "render/model/object-assign.h"
#include "render/model/show.h"
#include "render/animation/transition-effect.h"
#include "x-log.h"

#include <Orelith/TNAtom.h>

#include <cstring>

namespace TN {
namespace Render {

namespace {

TNAtom transition_animation_filter_atom()
{
    // The lookup runs on the first call; later calls compare against the kept atom.
    static const TNAtom atom = static_atom_lookup("filter", std::strlen("filter"));
    return atom;
}

// The layer tree of the effect for the type (*found true when there is one).
Layer *transition_animation_apply_effect(TransitionAnimation &animation, Layer *presentation, TNAtom type,
                                         float progress, bool *found)
{
    const TransitionEffect *effect = Transition::find_effect(type);
    *found = effect != nullptr;
    return effect && effect->apply ? effect->apply(presentation, &animation, type, progress) : nullptr;
}

// Without an effect the renderer draws a transition object.
Object *transition_animation_new_transition(TransitionAnimation &animation, uint16_t flags, float progress)
{
    return new Transition(&animation, flags, progress);
}

void transition_animation_show_atom(const char *label, TNAtom atom)
{
    x_log(" (%s ", label);
    show_string(atom ? TNAtomGetString(atom) : nullptr);
    x_log(")");
}

} // namespace

TransitionAnimation::TransitionAnimation()
{
    live_count_add(type_number, 1);
}

TransitionAnimation::~TransitionAnimation()
{
    if (_filter)
        Object::unref(_filter);
    if (_snapshot)
        Object::unref(_snapshot);
    live_count_add(type_number, -1);
}

void TransitionAnimation::set_filter(Filter *filter)
{
    object_assign(_filter, filter);
}

void TransitionAnimation::set_snapshot(Layer *snapshot)
{
    object_assign(_snapshot, snapshot);
}

void TransitionAnimation::release_snapshot()
{
    set_snapshot(nullptr);
}

TNAtom TransitionAnimation::effective_type() const
{
    if (_type != transition_animation_filter_atom())
        return _type;
    return _filter ? _filter->filter_type() : 0;
}

bool TransitionAnimation::prepare(Layer *layer)
{
    if (!timing() || (layer && layer->has_flags(Layer::kLayerTransformLayer)))
        return false;
    // A snapshot set beforehand is kept, so preparing the animation again does not swap the old
    // appearance for a newer layer.
    if (!_snapshot && layer)
        set_snapshot(layer);
    if (has_flags(kAnimationClassFlag80))
        _first_sequence = next_serial();
    if (has_flags(kAnimationClassFlag100))
        _second_sequence = next_serial();
    return true;
}

Object *TransitionAnimation::apply_transition(Layer *presentation, bool *made_transition, float t)
{
    *made_transition = false;
    if (!_snapshot || _snapshot->type() != kTypeLayer)
        return nullptr;
    // With a start of 0.25 and an end of 0.75, t = 0.5 gives 0.25 + 0.5 * 0.5 = 0.5. t is not
    // clamped here, so a value outside 0 to 1 leaves the range.
    const float p = _start_progress + (_end_progress - _start_progress) * t;
    bool found = false;
    Layer *layer = transition_animation_apply_effect(*this, presentation, effective_type(), p, &found);
    // An effect that exists decides the result even when its layer is null; the transition object
    // is for types without an effect.
    if (found)
        return layer;
    *made_transition = true;
    return transition_animation_new_transition(*this, flags() & (kAnimationClassFlag80 | kAnimationClassFlag100), p);
}

void TransitionAnimation::show(int level, uint32_t flags)
{
    show_head(level, flags);
    transition_animation_show_atom("type", _type);
    if (_subtype)
        transition_animation_show_atom("subtype", _subtype);
    if (_snapshot) {
        show_indent(level + 1);
        show_object(_snapshot, level + 1, flags);
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
