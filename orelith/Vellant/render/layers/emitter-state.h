#ifndef ORELITH_RENDER_LAYERS_EMITTER_STATE_H
#define ORELITH_RENDER_LAYERS_EMITTER_STATE_H

#include "geometry/box3d.h"
#include "render/model/object.h"
#include "x-thread.h"

#include <cstdint>

// The simulation state of an emitter layer: the live particles of every cell, shared by every
// emitter layer committed with the same identifier into the same context, so recommitting a layer
// continues its particles.
//
// Threads: states live in one process-wide list guarded by its own spin lock; find_or_make and
// the destructor take it, nothing else is taken while it is held. A state's own lock word is held
// while a simulation runs over it.

namespace TN {
namespace Render {

class Context;
class EmitterLayer;
class EmitterState;
struct EmitterCellState;

// One run of the simulation: the state it changes, the emitter whose multipliers it reads, and
// its direction in time.
struct EmitterRun {
    EmitterState &state;
    const EmitterLayer &emitter;
    bool forward;
};

// The cell states of one emitter, or of one particle's sub-cells.
struct EmitterCellStates {
    uint32_t live_count;            // live particles of every entry, sub-particles not counted
    uint32_t count;                 // entries
    EmitterCellState **entries;     // from x_alloc, each entry from x_calloc
};

// One particle, as the renderer reads it.
struct EmitterParticle {
    double birth_time;      // in the emitter's time, or the parent particle's age for sub-cells
    float age;              // at the last advance
    float lifetime;         // 0 marks a free slot
    float position[4];      // x, y, z, w = 1
    float velocity[4];      // x, y, z, w = 0
    float color[4];         // r, g, b, a
    float scale;
    float scale_speed;
    float rotation;         // radians
    float spin;             // radians per second
    EmitterCellStates cells;   // the particle's own sub-cell states
};

struct EmitterCellState {
    double next_birth_time;
    uint32_t live_count;
    uint32_t capacity;
    EmitterParticle *particles;   // from malloc, capacity records
};

// Frees the entries, their particles and, through every particle, their sub-cell states; leaves
// states empty.
void free_emitter_cell_states(EmitterCellStates &states);

class EmitterState : public Object, public ObjectType<kTypeEmitterState>, public X::Allocator0 {
public:
    // The state for (context, identifier) with a new reference: an existing one from the list (a
    // dying one is skipped), else a new one seeded with seed, pushed at the list's head. Contexts
    // are matched by id, so a state never outlives into a later context at the same address.
    static EmitterState *find_or_make(Context *context, uint32_t identifier, uint32_t seed);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    uint32_t identifier() const { return _identifier; }
    Context *context() const { return _context; }
    uint32_t seed() const { return _seed; }
    double last_time() const { return _last_time; }
    bool active() const { return _active; }
    const Box3D &box() const { return _box; }
    float max_scale() const { return _max_scale; }
    const EmitterCellStates &cells() const { return _cells; }

    // Slots of one cell's particle array: it grows by doubling from 16 up to this many.
    static constexpr uint32_t kMaxParticleSlots = 131072;
    static constexpr uint32_t kFirstParticleSlots = 16;

    // States in the process-wide list; for tests.
    static uint32_t list_count();

private:
    friend class EmitterLayer;

    EmitterState(Context *context, uint32_t identifier, uint32_t seed);
    ~EmitterState() override;

    EmitterState *_next = nullptr;
    x_spin_lock_t _lock = 0;
    Box3D _box;
    float _max_scale = 0;
    double _last_time = -1;
    uint32_t _identifier;
    Context *_context;       // not retained
    uint32_t _context_id;
    EmitterCellStates _cells = {};
    uint32_t _seed;
    bool _active = false;
};

} // namespace Render
} // namespace TN

#endif
