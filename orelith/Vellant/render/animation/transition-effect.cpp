/*
 * Finds the effect record that draws a transition and keeps the registry of added effects. A
 * Transition takes what it needs from the animation when built; effect() then resolves its
 * effective type through find_effect, which tries the built-in names before the registry. The
 * answer is cached in the transition, even a null one, so an effect has to be registered before a
 * transition first asks for it.
 */
#include "render/animation/transition-effect.h"

#include "render/model/atom-names.h"
#include "render/animation/transition.h"
#include "render/model/filter.h"
#include "render/layers/layer.h"
#include "render/model/show.h"
#include "x-hash.h"
#include "x-log.h"
#include "x-thread.h"


namespace TN {
namespace Render {

namespace {

const TransitionEffect transition_builtin_effect = {0, Transition::apply_builtin, {nullptr, nullptr}};

bool transition_is_builtin(TNAtom type)
{
    static const TNAtom builtins[] = {
        static_atom_lookup("alignedCube"), static_atom_lookup("alignedFlip"), static_atom_lookup("cube"),
        static_atom_lookup("flip"),        static_atom_lookup("moveIn"),      static_atom_lookup("push"),
        static_atom_lookup("reveal"),
    };
    for (TNAtom atom : builtins)
        if (type != 0 && type == atom)
            return true;
    return false;
}

// Effective type -> effect record, made on the first registration.
x_spin_lock_t transition_registry_lock;
x_hash_table *transition_registry;

void *transition_key(TNAtom type)
{
    return reinterpret_cast<void *>(uintptr_t(type));
}

} // namespace

// Takes its own references to the filter and snapshot and does not keep the animation pointer.
Transition::Transition(TransitionAnimation *animation, uint16_t flags, float progress)
    : _type(animation->transition_type()), _subtype(animation->subtype()),
      _filter(animation->filter() ? static_cast<Filter *>(Object::ref(animation->filter())) : nullptr),
      _snapshot(animation->snapshot() ? static_cast<Layer *>(Object::ref(animation->snapshot())) : nullptr),
      _progress(progress), _effect(nullptr), _effect_found(false),
      _first_sequence(animation->first_sequence_number()), _second_sequence(animation->second_sequence_number())
{
    init_flags(flags & 0x180);
    live_count_add(type_number, 1);
}

Transition::~Transition()
{
    if (_filter)
        Object::unref(_filter);
    if (_snapshot)
        Object::unref(_snapshot);
    live_count_add(type_number, -1);
}

TNAtom Transition::effective_type() const
{
    if (_type != static_atom_lookup("filter"))
        return _type;
    return _filter ? _filter->filter_type() : 0;
}

const TransitionEffect *Transition::effect()
{
    if (_effect_found.load(std::memory_order_acquire))
        return _effect.load(std::memory_order_acquire);
    // Threads may search at the same time. The effect is stored before the flag is raised, so a
    // reader that sees the flag also sees the effect.
    const TransitionEffect *found = find_effect(effective_type());
    _effect.store(found, std::memory_order_release);
    _effect_found.store(true, std::memory_order_release);
    return found;
}

const TransitionEffect *Transition::find_effect(TNAtom type)
{
    // Built-in names win, so registering an effect under one of them has no influence here.
    if (transition_is_builtin(type))
        return &transition_builtin_effect;
    X::SpinLockGuard guard(&transition_registry_lock);
    if (!transition_registry)
        return nullptr;
    return static_cast<const TransitionEffect *>(x_hash_table_lookup(transition_registry, transition_key(type)));
}

void Transition::register_effect(TNAtom type, const TransitionEffect *effect)
{
    X::SpinLockGuard guard(&transition_registry_lock);
    // If the table cannot be created the registration is dropped, and the next call tries again.
    if (!transition_registry && !(transition_registry = x_hash_table_create(nullptr, nullptr, nullptr)))
        return;
    // The table holds the pointer, not a copy, so the record must outlive the transitions that use
    // it.
    x_hash_table_set(transition_registry, transition_key(type), const_cast<TransitionEffect *>(effect), false);
}

void Transition::show(int level, uint32_t flags)
{
    x_log("(transition ");
    show_string(_type ? TNAtomGetString(_type) : nullptr);
    if (_snapshot) {
        show_indent(level + 1);
        show_object(_snapshot, level + 1, flags);
    }
    x_log(")");
}

} // namespace Render
} // namespace TN
