/*
 * Manages what a handle holds for one layer: the committed layer, its animations ordered by
 * beginning, its place under a parent and its match-move links to other handles. A new layer or a
 * due change is noted with the parent, which retains the noted handle until the note is taken or
 * forgotten. Changes to the animation list raise a flag, and removing finished animations also
 * writes the shortened list back to the layer. The context pointer has a spin lock of its own, so
 * lock_context can reach the context's mutex without holding it beforehand.
 */
#include "render/context/handle.h"

#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/model/scratch-list.h"
#include "render/model/timing.h"
#include "x-thread.h"

namespace TN {
namespace Render {

namespace {

// Match-move links of every handle of the process (each counted once, from its source's side).
std::atomic<int32_t> follow_link_count{0};

int32_t list_length(const x_list *list)
{
    int32_t length = 0;
    for (; list; list = list->next)
        ++length;
    return length;
}

} // namespace

namespace {

// Guards every handle's context pointer.
x_spin_lock_t handle_lock;

Animation *animation_of(x_list *node)
{
    return static_cast<Animation *>(node->value);
}

// The animation is removed on completion and has ended by time.
bool finished(Animation *animation, double time)
{
    // An animation whose end equals the given time counts as finished; one without a timing does
    // not.
    enum : uint16_t { kAnimationRemovedOnCompletion = 0x8 };
    Timing *timing = animation->timing();
    return animation->has_flags(kAnimationRemovedOnCompletion) && timing && timing->end_time() <= time;
}

// The animation begins after one that begins at `time` with sequence number `sequence`.
bool begins_after(Animation *animation, double time, uint32_t sequence)
{
    const double begin = animation->begin_time();
    // Equal beginnings fall back to the sequence number: of two animations that begin at 2.0 with
    // numbers 5 and 7, the one with 7 comes later.
    return begin > time || (begin == time && animation->sequence_number() > sequence);
}

bool key_is_set(KeyPath key)
{
    return !key.is_null() && key.count() > 0;
}

} // namespace

Handle::Handle() : _shape(shape_empty())
{
    live_count_add(type_number, 1);
}

Handle::~Handle()
{
    forget_replaced_below();
    _replaced_below.free();
    forget_due_below();
    // Must run while both lists are whole. A handle with two followers and one source takes three
    // links off the count, and the peers unlinked below do not subtract them again.
    follow_link_count.fetch_sub(list_length(_followers) + list_length(_sources), std::memory_order_relaxed);
    if (_layer)
        Object::unref(_layer);
    for (x_list *node = _animations; node; node = node->next)
        discard_animation(animation_of(node));
    x_list_free(_animations);
    // The links hold no references, so the other ends must forget this handle before it is freed.
    for (x_list *node = _followers; node; node = node->next)
        static_cast<Handle *>(node->value)->_sources = x_list_remove(static_cast<Handle *>(node->value)->_sources, this);
    for (x_list *node = _sources; node; node = node->next)
        static_cast<Handle *>(node->value)->_followers =
            x_list_remove(static_cast<Handle *>(node->value)->_followers, this);
    x_list_free(_followers);
    x_list_free(_sources);
    shape_release(_shape);
    release_layer_node();
    live_count_add(type_number, -1);
}

void Handle::set_layer(Layer *layer)
{
    Layer *previous = _layer;
    // The caller's reference moves into the field without a retain; the destructor or invalidate
    // releases it.
    _layer = layer;
    if (previous == layer)
        return;
    if (previous)
        Object::unref(previous);
    if (!_parent)
        return;
    if (_parent->_replaced_below.note(this))
        Object::ref(this);
    // A handle already noted as due is not noted twice, which keeps one reference to one note.
    if (!_noted_due)
        _parent->note_due_below(this);
}


int32_t Handle::follow_links()
{
    return follow_link_count.load(std::memory_order_relaxed);
}

void Handle::set_parent(Handle *parent, uint32_t index)
{
    // Has to happen before _parent changes, as the note and its reference belong to the old
    // parent's list.
    if (_noted_due && _parent != parent) {
        // Noted with the parent it leaves: the new one must hear of its due bits.
        _parent->_due_below.forget(this);
        _noted_due = false;
        Object::unref(this);
    }
    _parent = parent;
    _index_in_parent = index;
    note_with_parent_when_due();
}

void Handle::note_due_below(Handle *below)
{
    if (_due_below.note(below)) {
        Object::ref(below);
        below->_noted_due = true;
    }
}

// References of the handles written to out pass to the caller. With three noted and a capacity of
// 2, two are handed over, the third loses its mark and its reference, and 2 is returned.
uint32_t Handle::take_due_below(Handle **out, uint32_t capacity)
{
    uint32_t taken = 0;
    for (uint32_t i = 0; i < _due_below.count(); ++i) {
        Handle *below = _due_below.at(i);
        below->_noted_due = false;
        if (taken < capacity)
            out[taken++] = below;
        else
            Object::unref(below);
    }
    _due_below.clear();
    return taken;
}

void Handle::forget_due_below()
{
    for (uint32_t i = 0; i < _due_below.count(); ++i) {
        _due_below.at(i)->_noted_due = false;
        Object::unref(_due_below.at(i));
    }
    _due_below.free();
}

void Handle::forget_replaced_below()
{
    for (uint32_t i = 0; i < _replaced_below.count(); ++i)
        Object::unref(_replaced_below.at(i));
    _replaced_below.clear();
}

void Handle::set_context(Context *context)
{
    X::SpinLockGuard guard(&handle_lock);
    _context = context;
}

Context *Handle::context() const
{
    X::SpinLockGuard guard(&handle_lock);
    return _context;
}

Context *Handle::lock_context()
{
    Context *context;
    {
        X::SpinLockGuard guard(&handle_lock);
        // Retained before the spin lock is left, so a set_context on another thread cannot take
        // the context away in between. The mutex, which may wait long, is locked after that.
        context = _context ? static_cast<Context *>(Object::ref(_context)) : nullptr;
    }
    if (context)
        context->lock_mutex();
    return context;
}

void Handle::unlock_context(Context *context)
{
    if (!context)
        return;
    // The mutex is left first because dropping the reference may free the context that contains
    // it.
    context->unlock_mutex();
    Object::unref(context);
}

void Handle::set_shape(Shape *shape)
{
    // Retaining first keeps the shape alive when the one passed in is already the current one.
    shape_retain(shape);
    shape_release(_shape);
    _shape = shape;
}

void Handle::discard_animation(Animation *animation)
{
    // will_remove runs while the animation still has its snapshot and the list's reference.
    animation->will_remove(this);
    animation->release_snapshot();
    Object::unref(animation);
}

void Handle::add_animation(Animation *animation)
{
    if (!animation)
        return;
    // A transition without a snapshot takes the present layer here, so the animation must be added
    // before the new layer is installed if it is to show the old one.
    const bool added = animation->prepare(_layer);
    const KeyPath key = animation->key();
    if (key_is_set(key)) {
        for (x_list **link = &_animations; *link;) {
            x_list *node = *link;
            Animation *other = animation_of(node);
            // The animation being added is passed over, so it does not discard itself when it is
            // already in the list. Animations without a key never replace one another.
            if (other == animation || !key_is_set(other->key()) || !KeyPath::equal(other->key(), key)) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            x_free(node, sizeof(x_list));
            discard_animation(other);
            add_flag_word(kHandleListChanged);
        }
    }
    // The replacement above has already happened: an animation that prepare refuses still removes
    // those with its key.
    if (!added)
        return;

    const double begin = animation->begin_time();
    const uint32_t sequence = animation->sequence_number();
    // Walks past entries that begin no later. With beginnings 1, 2 and 3, a new animation
    // beginning at 2 with a higher sequence number lands between 2 and 3.
    x_list **link = &_animations;
    while (*link && !begins_after(animation_of(*link), begin, sequence))
        link = &(*link)->next;
    *link = x_list_prepend(*link, Object::ref(animation));
    add_flag_word(kHandleListChanged);
    animation->did_add(this);
}

void Handle::remove_animation(KeyPath key)
{
    // link points at the pointer that leads to the current node, so removing the head needs no
    // special case. After a removal it stays put and the next node is examined.
    for (x_list **link = &_animations; *link;) {
        x_list *node = *link;
        if (!KeyPath::equal(animation_of(node)->key(), key)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        Animation *animation = animation_of(node);
        x_free(node, sizeof(x_list));
        discard_animation(animation);
        add_flag_word(kHandleListChanged);
    }
}

void Handle::remove_all_animations()
{
    while (x_list *node = _animations) {
        // The node is unlinked before its animation is discarded, and the loop reads the head
        // afresh, so it never follows a freed node.
        _animations = node->next;
        Animation *animation = animation_of(node);
        x_free(node, sizeof(x_list));
        discard_animation(animation);
        add_flag_word(kHandleListChanged);
    }
}

bool Handle::remove_finished_animations(double time)
{
    bool removed = false;
    for (x_list **link = &_animations; *link;) {
        x_list *node = *link;
        if (!finished(animation_of(node), time)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        Animation *animation = animation_of(node);
        x_free(node, sizeof(x_list));
        discard_animation(animation);
        removed = true;
    }
    if (!removed)
        return false;
    if (_layer) {
        // Null once the list is empty, which then clears the layer's animations.
        Array *animations = animation_array();
        _layer->set_animations(animations);
        if (animations)
            Object::unref(animations);
    }
    _flag_word &= ~kHandleAnimationsChanged;
    return true;
}

Array *Handle::animation_array() const
{
    uint32_t count = 0;
    for (x_list *node = _animations; node; node = node->next)
        ++count;
    if (count == 0)
        return nullptr;
    ScratchList animations(count);
    if (!animations.ok())
        return nullptr;
    // The list runs from the earliest beginning; the array holds the latest first.
    animations.set_count(count);
    // slot starts one past the end and steps down before each store: of three entries, the first
    // goes to index 2 and the last to index 0.
    Object **slot = animations.items() + count;
    for (x_list *node = _animations; node; node = node->next)
        *--slot = animation_of(node);
    // With true the array retains the animations for itself, as the list keeps its own references.
    return Array::new_array(count, animations.items(), true);
}

void Handle::invalidate()
{
    // Cleared first, so that lock_context returns null while the rest is taken down. The
    // animations stay listed without their snapshots until they are removed or the handle is
    // destroyed.
    set_context(nullptr);
    for (x_list *node = _animations; node; node = node->next)
        animation_of(node)->release_snapshot();
    release_layer_node();
    if (_layer) {
        // The host is detached while the layer that owns it is still referenced.
        if (LayerSubclass *host = _layer->subclass_of_type(kTypeLayerHost))
            detach_layer_host(host);
        Object::unref(_layer);
        _layer = nullptr;
    }
}

void Handle::add_follower(Handle *follower)
{
    _followers = x_list_prepend(_followers, follower);
    follower->_sources = x_list_prepend(follower->_sources, this);
    follow_link_count.fetch_add(1, std::memory_order_relaxed);
}

void Handle::remove_follower(Handle *follower)
{
    // The count falls by the number of entries that really left the list, so removing a follower
    // that was not linked subtracts 0.
    const int32_t before = list_length(_followers);
    _followers = x_list_remove(_followers, follower);
    follower->_sources = x_list_remove(follower->_sources, this);
    follow_link_count.fetch_sub(before - list_length(_followers), std::memory_order_relaxed);
}

} // namespace Render
} // namespace TN
