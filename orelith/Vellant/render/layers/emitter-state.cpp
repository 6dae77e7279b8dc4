/*
 * Keeps emitter states findable by context and identifier, and frees the tree of particles they
 * own. find_or_make and the destructor meet on one spin lock around an intrusive list, which holds
 * no references, so a state stays listed until its destructor unlinks it.
 */
#include "render/layers/emitter-state.h"

#include "render/context/context.h"
#include "x-alloc.h"
#include "x-log.h"

#include <cstdlib>

namespace TN {
namespace Render {

namespace {

// The process-wide list of emitter states and its lock.
x_spin_lock_t emitter_state_list_lock = 0;
// Linked through _next, newest first.
EmitterState *emitter_state_list_head = nullptr;

} // namespace

void free_emitter_cell_states(EmitterCellStates &states)
{
    for (uint32_t i = 0; i < states.count; ++i) {
        EmitterCellState *entry = states.entries[i];
        if (!entry)
            continue;
        // Goes over the whole capacity, not the live count, because live particles may sit in any
        // slot; free slots have empty lists, where the recursion ends at once.
        for (uint32_t p = 0; p < entry->capacity; ++p)
            free_emitter_cell_states(entry->particles[p].cells);
        std::free(entry->particles);
        x_free(entry, sizeof(EmitterCellState));
    }
    if (states.entries)
        x_free(states.entries, size_t(states.count) * sizeof(EmitterCellState *));
    states = EmitterCellStates{};
}

// The box starts with its minimum z above its maximum, hence empty. The context's id is copied
// because the context itself is not retained.
EmitterState::EmitterState(Context *context, uint32_t identifier, uint32_t seed)
    : _box{0, 0, 1, 0, 0, 0}, _identifier(identifier), _context(context),
      _context_id(context ? context->id() : 0), _seed(seed)
{
    live_count_add(type_number, 1);
}

// Unlinking comes first, so no other thread can reach the state through the list while its cells
// are freed.
EmitterState::~EmitterState()
{
    x_spin_lock(&emitter_state_list_lock);
    for (EmitterState **link = &emitter_state_list_head; *link; link = &(*link)->_next) {
        if (*link == this) {
            *link = _next;
            break;
        }
    }
    x_spin_unlock(&emitter_state_list_lock);
    free_emitter_cell_states(_cells);
    live_count_add(type_number, -1);
}

EmitterState *EmitterState::find_or_make(Context *context, uint32_t identifier, uint32_t seed)
{
    const uint32_t context_id = context ? context->id() : 0;
    x_spin_lock(&emitter_state_list_lock);
    for (EmitterState *state = emitter_state_list_head; state; state = state->_next) {
        if (state->_context_id != context_id || state->_identifier != identifier)
            continue;
        // A state whose count already reached 0 is leaving the list: look further.
        if (Object::ref(state)) {
            x_spin_unlock(&emitter_state_list_lock);
            return state;
        }
    }
    // Made with the lock still held, so two threads asking for the same key cannot both add a
    // state. The seed matters only here; a state that is found goes on with its own sequence.
    auto *state = new EmitterState(context, identifier, seed);
    state->_next = emitter_state_list_head;
    emitter_state_list_head = state;
    x_spin_unlock(&emitter_state_list_lock);
    return state;
}

// A state whose count has reached 0 is still counted until its destructor unlinks it.
uint32_t EmitterState::list_count()
{
    uint32_t count = 0;
    x_spin_lock(&emitter_state_list_lock);
    for (EmitterState *state = emitter_state_list_head; state; state = state->_next)
        ++count;
    x_spin_unlock(&emitter_state_list_lock);
    return count;
}

void EmitterState::show(int, uint32_t)
{
    x_log("(emitter-state %u %u particles)", _identifier, _cells.live_count);
}

} // namespace Render
} // namespace TN
