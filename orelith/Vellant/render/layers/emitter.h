#ifndef ORELITH_RENDER_LAYERS_EMITTER_H
#define ORELITH_RENDER_LAYERS_EMITTER_H

#include "render/layers/subclass.h"

#include <Orelith/TNAtom.h>

#include <cstdint>

// The particle emitter kind of a layer: cells spawn particles from a shape around the emitter
// position; the particles live in an EmitterState shared by every emitter committed with the same
// identifier into the same context.
//
// Threads: as every layer kind, changed before it is committed or on a presentation copy owned by
// the updating thread. The shared state is guarded by its own lock while it simulates.

namespace TN {
namespace Render {

class Array;
class EmitterCell;
class EmitterState;
struct EmitterCellStates;
struct EmitterParticle;
struct EmitterRun;

class EmitterLayer : public LayerSubclass, public ObjectType<kTypeEmitter>, public X::Allocator0 {
public:
    enum : uint16_t { kEmitterPreservesDepth = 0x1 };

    EmitterLayer();

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    // A copy sharing the state, with deep copies of the cells.
    LayerSubclass *copy() override;
    // Shares the state of (context, identifier), or makes it, when the emitter has none yet.
    void commit(Context *context, Layer *layer, Handle *handle) override;
    // "emitterCells", name, ("emitterCells", name)..., "contents": the cell's contents.
    bool has_key_path(uint32_t count, const uint32_t *components) override;
    Object *value_for_key_path(uint32_t count, const uint32_t *components) override;
    void set_value_for_key_path(Object *value, uint32_t count, const uint32_t *components) override;
    // The emitter's own floats and its cells' floats; a path that does not resolve reads 0 values
    // and writes nothing. Additive values arrive already combined.
    uint32_t get_float_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                              float **out_buffer) override;
    void set_float_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                          const float *values) override;
    // Runs the simulation to t; the state's active flag, false without a state.
    bool update(Layer *layer, double t) override;
    bool preserves_depth() const override { return has_flags(kEmitterPreservesDepth); }
    // The live particles' extent; false without a state or without live particles.
    bool get_box(const Layer *layer, float box[6]) override;
    bool get_bounds(const Layer *layer, DRRect *bounds) override;
    void accept(LayerSubclassVisitor &visitor) override;

    uint32_t identifier() const { return _identifier; }
    EmitterState *state() const { return _state; }
    Array *emitter_cells() const { return _emitter_cells; }
    TNAtom emitter_shape() const { return _emitter_shape; }
    TNAtom emitter_mode() const { return _emitter_mode; }
    TNAtom render_mode() const { return _render_mode; }
    float birth_rate() const { return _birth_rate; }
    float lifetime() const { return _lifetime; }
    const float *emitter_position() const { return _emitter_position; }
    float emitter_z_position() const { return _emitter_z_position; }
    const float *emitter_size() const { return _emitter_size; }
    float emitter_depth() const { return _emitter_depth; }
    float velocity() const { return _velocity; }
    float scale() const { return _scale; }
    float spin() const { return _spin; }
    uint32_t seed() const { return _seed; }

    void set_identifier(uint32_t identifier) { _identifier = identifier; }
    void set_seed(uint32_t seed) { _seed = seed; }
    // Retains the new cells, releases the old.
    void set_emitter_cells(Array *cells);
    void set_emitter_shape(TNAtom shape) { _emitter_shape = shape; }
    void set_emitter_mode(TNAtom mode) { _emitter_mode = mode; }
    void set_render_mode(TNAtom mode) { _render_mode = mode; }
    void set_preserves_depth(bool on);

    // The simulation steps (render/layers/emitter-simulation.cpp), all under the state's lock. simulate
    // runs cells over their states to time t with birth scale k (parent: the particle whose sub-cells
    // these are, or null); true while it has live particles or emitting cells.
    static bool simulate(EmitterRun &run, const Array *cells, EmitterCellStates &states, double t, float k,
                         const EmitterParticle *parent);
    // Fills particle with the cell's random initial values, drawing in a fixed order.
    static void spawn_particle(EmitterRun &run, const EmitterCell &cell, EmitterParticle &particle,
                               const EmitterParticle *parent);
    // Moves particle to age, growing box (min x, y, z, max x, y, z) by its position, and runs its
    // sub-cells.
    static void advance_particle(EmitterRun &run, const EmitterCell &cell, EmitterParticle &particle, float age,
                                 float box[6]);

private:
    ~EmitterLayer() override;

    // The cell a path names from components[start] = "emitterCells" on, and the index of the
    // first component after it; null when the path names none.
    EmitterCell *resolve_cell(uint32_t count, const uint32_t *components, uint32_t *next) const;
    // The field of a float path of the emitter itself and its length; null when none.
    float *own_floats(uint32_t count, const uint32_t *components, uint32_t *length);

    uint32_t _identifier = 0;
    EmitterState *_state = nullptr;
    Array *_emitter_cells = nullptr;
    TNAtom _emitter_shape = 0;
    TNAtom _emitter_mode = 0;
    TNAtom _render_mode = 0;
    float _birth_rate = 0;
    float _lifetime = 0;
    float _emitter_position[2] = {};
    float _emitter_z_position = 0;
    float _emitter_size[2] = {};
    float _emitter_depth = 0;
    float _velocity = 0;
    float _scale = 0;
    float _spin = 0;
    uint32_t _seed = 0;
};

} // namespace Render
} // namespace TN

#endif
