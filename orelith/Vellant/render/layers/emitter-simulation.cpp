/*
 * Ages a tree of particles to a requested time. update takes the state's lock, settles the
 * direction of time and runs simulate over the layer's cells; simulate walks the slots of each
 * cell, sends live particles to advance_particle and fills free slots through spawn_particle.
 * advance_particle calls simulate again for a particle's sub-cells, with the particle's age as
 * their clock. All random draws advance the one seed word in the shared state, so the order of
 * cells, slots and draws decides the result.
 */
#include "render/model/array.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-random.h"
#include "render/layers/emitter-state.h"
#include "render/images/texture.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "render/model/atom-names.h"
#include "x-alloc.h"

#include <Orelith/TNTransform3D.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The particle simulation: births at each cell's rate, motion, colour and scale over a particle's
// life, sub-cells emitted by particles, all deterministic from the state's seed.

namespace TN {
namespace Render {

namespace {

constexpr float kEmitterPi = 3.14159265f;
constexpr double kEmitterRestartStep = 1.0 / 60.0;   // a new or idle emitter restarts one frame ago
constexpr double kEmitterIdleLimit = 0.1;
constexpr double kEmitterResyncLimit = 1.0;
// Two components of this size make a unit vector, since 0.7071 squared is 0.5: an edge's normal
// points midway between the normals of its two faces.
constexpr float kEmitterEdgeNormal = 0.70710677f;

struct EmitterShapeAtoms {
    TNAtom line = static_atom_lookup("line");
    TNAtom rectangle = static_atom_lookup("rectangle");
    TNAtom cuboid = static_atom_lookup("cuboid");
    TNAtom circle = static_atom_lookup("circle");
    TNAtom sphere = static_atom_lookup("sphere");
    TNAtom points = static_atom_lookup("points");
    TNAtom outline = static_atom_lookup("outline");
    TNAtom surface = static_atom_lookup("surface");
};

// A function-local static is initialised once even when several threads arrive together, which
// matters because different states can be simulated at the same time, each under its own lock.
const EmitterShapeAtoms &emitter_shape_atoms()
{
    static const EmitterShapeAtoms atoms;
    return atoms;
}

// The cuboid's edges: corner in the unit cube, direction along the edge, normal.
struct EmitterCuboidEdge {
    float corner[3], direction[3], normal[3];
};
// simulate and advance_particle have a k of their own, which hides this one inside them.
constexpr float k = kEmitterEdgeNormal;
// A random value picks the row, so the order of rows is part of the result: moving one changes
// where a given seed puts its particles. corner + direction x t covers the edge for t from 0 to 1;
// the reader subtracts 0.5 to centre the cube, then multiplies by the size.
constexpr EmitterCuboidEdge kEmitterCuboidEdges[12] = {
    {{0, 0, 0}, {1, 0, 0}, {0, -k, -k}}, {{1, 0, 0}, {0, 1, 0}, {k, 0, -k}},
    {{1, 1, 0}, {-1, 0, 0}, {0, k, -k}}, {{0, 1, 0}, {0, -1, 0}, {-k, 0, -k}},
    {{0, 0, 1}, {1, 0, 0}, {0, -k, k}},  {{1, 0, 1}, {0, 1, 0}, {k, 0, k}},
    {{1, 1, 1}, {-1, 0, 0}, {0, k, k}},  {{0, 1, 1}, {0, -1, 0}, {-k, 0, k}},
    {{0, 0, 0}, {0, 0, 1}, {-k, -k, 0}}, {{1, 0, 0}, {0, 0, 1}, {k, -k, 0}},
    {{1, 1, 0}, {0, 0, 1}, {k, k, 0}},   {{0, 1, 0}, {0, 0, 1}, {-k, k, 0}},
};

// The cuboid's faces: corner, u axis, v axis, normal.
struct EmitterCuboidFace {
    float corner[3], u[3], v[3], normal[3];
};
// Rows are picked by a random value here too, so their order must stay. They come in pairs of
// opposite faces, across z, then x, then y.
constexpr EmitterCuboidFace kEmitterCuboidFaces[6] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
};

struct EmitterVec3 {
    float x, y, z;
};

// v turned by the rotation that carries the unit vector f onto g; -v when they are opposite.
EmitterVec3 emitter_rotate_onto(EmitterVec3 f, EmitterVec3 g, EmitterVec3 v)
{
    // For unit vectors the dot product is the cosine of the angle between them. Near 1 the cross
    // product is almost zero and gives no usable axis, so v comes back unturned.
    const float c = f.x * g.x + f.y * g.y + f.z * g.z;
    if (std::fabs(c - 1) <= 1e-5f)
        return v;
    const EmitterVec3 axis = {f.y * g.z - f.z * g.y, f.z * g.x - f.x * g.z, f.x * g.y - f.y * g.x};
    if (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z <= 1e-5f)
        return {-v.x, -v.y, -v.z};
    // The polynomial cosine of the circle and sphere shapes leaves normals slightly off unit length:
    // a cosine past 1 must not make the angle NaN.
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, c)));
    const TNTransform3D r = TNTransform3DMakeRotation(angle, axis.x, axis.y, axis.z);
    const TNPoint p = TNPointApplyTransform(TNPoint{v.x, v.y, v.z, 1}, r);
    return {p.x, p.y, p.z};
}

// The offset from the emitter's centre and the base direction of a top-level particle.
void emitter_shape_offset(const EmitterLayer &emitter, EmitterRandom &random, float offset[3], EmitterVec3 &normal)
{
    // offset must come in zeroed: the points mode of circle and sphere, an unknown shape and the
    // unused axes of flat shapes leave it as it was. normal stays on the x axis in the branches
    // that set none.
    const EmitterShapeAtoms &atoms = emitter_shape_atoms();
    const TNAtom shape = emitter.emitter_shape(), mode = emitter.emitter_mode();
    const float w = emitter.emitter_size()[0], h = emitter.emitter_size()[1], d = emitter.emitter_depth();
    const float size[3] = {w, h, d};
    normal = {1, 0, 0};
    if (shape == atoms.circle) {
        if (mode == atoms.points)
            return;
        // Area grows with the square of the radius, so the square root spreads particles evenly
        // over the disc: a value of 0.25 gives half the radius, and that inner disc is a quarter
        // of the area. The width is the diameter; the height has no effect on a circle.
        const float r = mode == atoms.outline ? w / 2 : (w / 2) * std::sqrt(random.next());
        // Subtracting 0.5 first keeps the angle in [-pi, pi], the range the polynomial sine and
        // cosine accept.
        const float a = 2 * kEmitterPi * (random.next() - 0.5f);
        const float ca = emitter_fast_cos(a), sa = emitter_fast_sin(a);
        offset[0] = r * ca;
        offset[1] = r * sa;
        if (mode == atoms.outline)
            normal = {ca, sa, 0};
    } else if (shape == atoms.cuboid) {
        if (mode == atoms.points) {
            // One draw per axis chooses the low or the high side, so the three draws together
            // reach all eight corners.
            for (int axis = 0; axis < 3; ++axis) {
                offset[axis] = -size[axis] / 2;
                if (random.next() > 0.5f)
                    offset[axis] += size[axis];
            }
        } else if (mode == atoms.outline) {
            // One draw gives both the edge and the place on it: 3.25 means edge 3, a quarter of
            // the way along. next() can return exactly 1, which makes u 12, so the index is held
            // at 11 and t becomes 1, the far end of the last edge.
            const float u = random.next() * 12;
            const int e = std::min(int(std::floor(u)), 11);
            const float t = u - float(e);
            const EmitterCuboidEdge &edge = kEmitterCuboidEdges[e];
            for (int axis = 0; axis < 3; ++axis)
                offset[axis] = (edge.corner[axis] - 0.5f + edge.direction[axis] * t) * size[axis];
            normal = {edge.normal[0], edge.normal[1], edge.normal[2]};
        } else if (mode == atoms.surface) {
            // The first draw gives the face and, by its fraction, the place along the u axis: 4.5
            // means face 4 at s = 0.5. The second gives the place along the v axis. Separate
            // statements keep the order of the two draws fixed.
            const float u1 = random.next() * 6;
            const float u2 = random.next();
            const int f = std::min(int(std::floor(u1)), 5);
            const float s = u1 - float(f);
            const EmitterCuboidFace &face = kEmitterCuboidFaces[f];
            for (int axis = 0; axis < 3; ++axis)
                offset[axis] = (face.corner[axis] - 0.5f + face.u[axis] * s + face.v[axis] * u2) * size[axis];
            normal = {face.normal[0], face.normal[1], face.normal[2]};
        } else {
            for (int axis = 0; axis < 3; ++axis)
                offset[axis] = random.ranged(0, size[axis]);
        }
    } else if (shape == atoms.line) {
        if (mode == atoms.points) {
            offset[0] = -w / 2;
            if (random.next() > 0.5f)
                offset[0] += w;
        } else {
            offset[0] = random.ranged(0, w);
            normal = {0, -1, 0};
        }
    } else if (shape == atoms.rectangle) {
        if (mode == atoms.points) {
            for (int axis = 0; axis < 2; ++axis) {
                offset[axis] = -size[axis] / 2;
                if (random.next() > 0.5f)
                    offset[axis] += size[axis];
            }
        } else if (mode == atoms.outline) {
            // A place along the perimeter picks a side in proportion to its length, and the
            // conditions subtract the sides already passed, so their order matters. With w = 4 and
            // h = 2, p = 7 becomes 3, then 1, which is below 4: the bottom side at x = 2 - 1 = 1.
            // The last branch has still to take off the second w.
            float p = (2 * w + 2 * h) * random.next();
            if (p < w) {
                offset[0] = w / 2 - p, offset[1] = h / 2, normal = {0, 1, 0};
            } else if ((p -= w) < h) {
                offset[0] = w / 2, offset[1] = h / 2 - p, normal = {1, 0, 0};
            } else if ((p -= h) < w) {
                offset[0] = w / 2 - p, offset[1] = -h / 2, normal = {0, -1, 0};
            } else {
                offset[0] = -w / 2, offset[1] = h / 2 - (p - w), normal = {-1, 0, 0};
            }
        } else {
            offset[0] = random.ranged(0, w);
            offset[1] = random.ranged(0, h);
        }
    } else if (shape == atoms.sphere) {
        if (mode == atoms.points)
            return;
        const bool on_surface = mode == atoms.outline || mode == atoms.surface;
        // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a
        // value of 0.125 gives half the radius.
        const float r = on_surface ? w / 2 : (w / 2) * std::pow(random.next(), 0.33333334f);
        const float phi = (random.next() - 0.5f) * 2 * kEmitterPi;
        // Drawing the cosine evenly, not the angle, keeps particles from crowding at the poles.
        // theta falls in [0, pi] and phi in [-pi, pi], both within the range of the polynomials.
        const float theta = std::acos(2 * random.next() - 1);
        const EmitterVec3 unit = {emitter_fast_cos(phi) * emitter_fast_sin(theta),
                                  emitter_fast_sin(phi) * emitter_fast_sin(theta), emitter_fast_cos(theta)};
        offset[0] = r * unit.x, offset[1] = r * unit.y, offset[2] = r * unit.z;
        if (on_surface)
            normal = unit;
    }
}

// The width and height a cell's contents show at; 0 for contents that are not a bitmap.
float emitter_particle_extent(const EmitterCell &cell)
{
    Object *contents = cell.contents();
    if (!contents)
        return 0;
    const uint32_t type = contents->type();
    if (type != kTypeImage && type != kTypePixelBuffer && type != kTypeSurface)
        return 0;
    Texture *texture = contents->as_texture();
    if (!texture)
        return 0;
    float width = float(texture->width()), height = float(texture->height());
    if (const Vector *rect = cell.contents_rect()) {
        if (rect->count() < 4)
            return 0;
        // The rectangle holds two corners as fractions of the texture, not an origin and a size:
        // (0.5, 0, 0.75, 1) on a 64 by 32 texture shows 16 by 32, so the extent is 32.
        width *= (*rect)[2] - (*rect)[0];
        height *= (*rect)[3] - (*rect)[1];
    }
    return std::max(width, height);
}

// Resizes the entries to count: the first kept in order, new ones zero-filled, the rest freed.
bool emitter_resize_cell_states(EmitterCellStates &states, uint32_t count)
{
    // The new array is obtained before anything changes, so a failure here leaves the states as
    // they were and simulate gives up for this run.
    auto **entries = static_cast<EmitterCellState **>(x_alloc(size_t(count) * sizeof(EmitterCellState *)));
    if (!entries)
        return false;
    const uint32_t kept = std::min(states.count, count);
    for (uint32_t i = 0; i < kept; ++i)
        entries[i] = states.entries[i];
    // Should an entry come back null it stays null in the list; simulate and
    // free_emitter_cell_states both skip such entries.
    for (uint32_t i = kept; i < count; ++i)
        entries[i] = static_cast<EmitterCellState *>(x_calloc(sizeof(EmitterCellState)));
    // The surplus goes through the common free, as a cell-state list of its own.
    EmitterCellStates surplus = {0, states.count - kept, nullptr};
    if (surplus.count) {
        surplus.entries = static_cast<EmitterCellState **>(x_alloc(size_t(surplus.count) * sizeof(EmitterCellState *)));
        for (uint32_t i = 0; i < surplus.count; ++i) {
            EmitterCellState *entry = states.entries[kept + i];
            // Freeing the surplus list does not touch the count of the list it came from, so the
            // live particles of the dropped entries are taken off here.
            states.live_count -= entry ? entry->live_count : 0;
            if (surplus.entries)
                surplus.entries[i] = entry;
        }
    }
    if (states.entries)
        x_free(states.entries, size_t(states.count) * sizeof(EmitterCellState *));
    if (surplus.entries)
        free_emitter_cell_states(surplus);
    states.entries = entries;
    states.count = count;
    return true;
}

// Doubles a cell's particle array (16 slots when empty); false when refused or not had.
bool emitter_grow_particles(EmitterCellState &state)
{
    const uint32_t capacity = state.capacity ? state.capacity * 2 : EmitterState::kFirstParticleSlots;
    if (capacity > EmitterState::kMaxParticleSlots)
        return false;
    auto *particles = static_cast<EmitterParticle *>(std::malloc(size_t(capacity) * sizeof(EmitterParticle)));
    if (!particles)
        return false;
    // The bytewise copy hands the sub-cell pointers over to the new array, so the old block is
    // freed without freeing what they point to. The added slots must be zeroed because a lifetime
    // of 0 is what marks a slot free.
    if (state.capacity)
        std::memcpy(particles, state.particles, size_t(state.capacity) * sizeof(EmitterParticle));
    std::memset(particles + state.capacity, 0, size_t(capacity - state.capacity) * sizeof(EmitterParticle));
    std::free(state.particles);
    state.particles = particles;
    state.capacity = capacity;
    return true;
}

// Frees an empty array; halves a sparse one while it stays at least 16 slots, live particles first.
void emitter_shrink_particles(EmitterCellState &state)
{
    // Slots without a live particle hold no sub-cell states, because emitter_kill_particle has
    // already freed them, so a plain free of the array is enough.
    if (state.live_count == 0) {
        std::free(state.particles);
        state.particles = nullptr;
        state.capacity = 0;
        return;
    }
    if (state.live_count >= state.capacity / 2)
        return;
    // With 128 slots and 20 live particles this tries 64, then 32, and stops because 20 is not
    // below 16. live_count stays below the chosen capacity throughout, so every live particle
    // fits.
    uint32_t capacity = state.capacity / 2;
    while (state.live_count < capacity / 2)
        capacity /= 2;
    if (capacity < EmitterState::kFirstParticleSlots)
        return;
    auto *particles = static_cast<EmitterParticle *>(std::calloc(capacity, sizeof(EmitterParticle)));
    if (!particles)
        return;
    uint32_t moved = 0;
    // Packing moves particles to other slots, so a pointer into the old array must not be kept
    // across this call.
    for (uint32_t i = 0; i < state.capacity && moved < capacity; ++i)
        if (state.particles[i].lifetime != 0)
            particles[moved++] = state.particles[i];
    std::free(state.particles);
    state.particles = particles;
    state.capacity = capacity;
}

// Both counts drop together, the cell's own and that of the list it belongs to. The sub-cell
// states have to go now, because spawn_particle later overwrites the slot's list without freeing
// it.
void emitter_kill_particle(EmitterCellStates &states, EmitterCellState &state, EmitterParticle &particle)
{
    particle.lifetime = 0;
    --state.live_count;
    --states.live_count;
    free_emitter_cell_states(particle.cells);
}

// Per-cell values of the first pass.
struct EmitterCellPass {
    double local_time;
    double interval;
};

// The cell's local time; before its begin (or after its end) the unclamped local time, so a cell
// that has not begun sees a negative time.
double emitter_cell_local_time(const EmitterCell &cell, double t)
{
    Timing *timing = cell.timing();
    if (!timing)
        return t;
    double local = t;
    if (timing->map_time(local)) {
        timing->fold_time(local, nullptr);
        return local;
    }
    // The plain linear mapping, with no clamping: at speed 1, with no offset and a begin time of
    // 3, t = 2 gives -1, which simulate takes as not yet begun and answers by holding back births.
    return timing->time_offset() + double(timing->speed()) * (t - timing->begin_time());
}

} // namespace

bool EmitterLayer::update(Layer *, double t)
{
    if (!_state)
        return false;
    EmitterState &state = *_state;
    x_spin_lock(&state._lock);
    // Layers that share this state may ask for the same time more than once; the later calls get
    // the stored answer and draw no random numbers.
    if (t == state._last_time) {
        const bool active = state._active;
        x_spin_unlock(&state._lock);
        return active;
    }
    // Past this point _last_time serves to give the direction of time; how far a particle moves
    // follows from its own birth time and age. Setting it one frame back therefore makes a first
    // or long-delayed run go forward. A small step back, such as 5.0 to 4.9, is kept and runs in
    // reverse.
    if (!(state._last_time > 0) || t - state._last_time > kEmitterIdleLimit)
        state._last_time = t - kEmitterRestartStep;
    EmitterRun run = {state, *this, t > state._last_time};
    state._max_scale = 0;
    // Minimum above maximum marks the box as empty until a cell with live particles adds to it.
    state._box = Box3D{1, 1, 1, -1, -1, -1};
    const bool active = simulate(run, _emitter_cells, state._cells, t, _birth_rate, nullptr);
    // Without depth the box is flattened onto z = 0, while the particles keep their own z.
    if (!preserves_depth()) {
        state._box.min_z = 0;
        state._box.max_z = 0;
    }
    state._active = active;
    x_spin_unlock(&state._lock);
    return active;
}

// Runs one list of cells: the layer's own, with t in the emitter's time and k the layer's birth
// rate, or a particle's sub-cells, with t the particle's age and k 1 or 0. True means that some
// cell had a rate above zero or some particle was live when the run began.
bool EmitterLayer::simulate(EmitterRun &run, const Array *cells, EmitterCellStates &states, double t, float k,
                            const EmitterParticle *parent)
{
    if (!cells || cells->count() == 0) {
        free_emitter_cell_states(states);
        return false;
    }
    const uint32_t count = cells->count();
    if (states.count != count && !emitter_resize_cell_states(states, count))
        return false;

    // First pass: local times, intervals and births resynchronised after a jump.
    EmitterCellPass stack_passes[16];
    // Up to 16 cells need no heap block; a longer list does, so the returns below have to free it.
    EmitterCellPass *passes = count <= 16 ? stack_passes : new EmitterCellPass[count];
    bool any_rate = false;
    for (uint32_t i = 0; i < count; ++i) {
        Object *element = cells->get(i);
        EmitterCellState *cs = states.entries[i];
        // An interval of 0 stands for no births, which covers skipped elements as well as zero
        // rates.
        passes[i] = {t, 0};
        if (!element || element->type() != kTypeEmitterCell || !cs)
            continue;
        const auto &cell = *static_cast<const EmitterCell *>(element);
        const float rate = std::max(0.0f, cell.value(EmitterCell::kBirthRate) * k);
        passes[i].local_time = emitter_cell_local_time(cell, t);
        if (rate > 0) {
            any_rate = true;
            // The sign carries the direction: in reverse, each birth moves next_birth_time back
            // instead of forward.
            passes[i].interval = run.forward ? 1.0 / rate : -1.0 / rate;
            // Without this a jump in time would replay all the births in between. At rate 10, with
            // local time 8 and the next birth at 5, the gap of 3 exceeds the limit and the next
            // birth becomes 7.9.
            if (std::fabs(cs->next_birth_time - passes[i].local_time) > kEmitterResyncLimit)
                cs->next_birth_time = passes[i].local_time - passes[i].interval;
        } else {
            // Once local time is past the resync limit, a rate that returns finds a large gap from
            // 0 and is resynchronised, so the pause is not made up for by a burst.
            cs->next_birth_time = 0;
        }
    }
    if (!any_rate && states.live_count == 0) {
        if (passes != stack_passes)
            delete[] passes;
        return false;
    }

    // Second pass: every live particle advanced or retired, births into free slots.
    EmitterState &state = run.state;
    // This holds a reference to the seed word, as do the generators made in spawn_particle and in
    // nested runs, so they all continue one sequence.
    EmitterRandom random(state._seed);
    for (uint32_t i = 0; i < count; ++i) {
        Object *element = cells->get(i);
        EmitterCellState *cs = states.entries[i];
        if (!element || element->type() != kTypeEmitterCell || !cs)
            continue;
        const auto &cell = *static_cast<const EmitterCell *>(element);
        const double ti = passes[i].local_time, interval = passes[i].interval;
        const Timing *timing = cell.timing();
        float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        const bool births_off = ti < 0 || interval == 0;
        // With births off, n is placed at infinity on the side where due() can never be true.
        double n = births_off ? (run.forward ? HUGE_VAL : -HUGE_VAL) : cs->next_birth_time;
        bool births_stuck = false;
        auto due = [&] { return !births_stuck && (run.forward ? ti > n : ti < n); };

        // Live particles can have free slots between them, so the walk counts those still to visit
        // instead of trusting a slot number. Particles born during the walk lie behind slot and
        // are not advanced twice.
        uint32_t unvisited = cs->live_count;
        uint32_t slot = 0;
        while (unvisited > 0 || due()) {
            // The array grows only for a birth that is due. If growth is refused n is not moved
            // on, so the birth is still pending in the next run. p is taken after this line
            // because growing moves the array.
            if (slot == cs->capacity && (!due() || !emitter_grow_particles(*cs)))
                break;
            EmitterParticle &p = cs->particles[slot];
            if (p.lifetime != 0) {
                --unvisited;
                const float age = float(t - p.birth_time);
                // A particle past its lifetime is kept while its sub-cells have live particles,
                // since killing it would free them too. advance_particle stops further births
                // under it meanwhile.
                if (p.cells.live_count > 0 || (age >= 0 && age < p.lifetime))
                    advance_particle(run, cell, p, age, box);
                else
                    emitter_kill_particle(states, *cs, p);
                ++slot;
                continue;
            }
            if (!due()) {
                ++slot;
                continue;
            }
            spawn_particle(run, cell, p, parent);
            const double lifetime = p.lifetime;
            // Going forward n is the moment of birth; in reverse it is the moment of death, since
            // that is the end met first. With a lifetime of 3, n = 2 forward and n = 5 in reverse
            // both give a life from 2 to 5.
            double b = run.forward ? n : n - lifetime;
            double d = run.forward ? n + lifetime : n;
            const double advanced = n + interval;
            // At n = 1 and a rate of 1e17 the interval is lost in rounding and n never passes ti;
            // without this flag the loop would not end.
            births_stuck = advanced == n;   // a rate too high to move the next birth time
            n = advanced;
            if (timing) {
                // Birth and death go from the cell's time back to the caller's. With speed 2 and
                // begin time 1, a life from 4 to 6 becomes 3 to 4, so the stored lifetime is 1.
                if (timing->speed() != 1) {
                    b /= timing->speed();
                    d /= timing->speed();
                }
                b += timing->begin_time();
                d += timing->begin_time();
            }
            p.birth_time = b;
            p.age = 0;
            p.lifetime = float(d - b);
            const double age = t - b;
            // Births whose particle is not alive at t are dropped, which happens to early ones
            // after a gap. They have used their random draws all the same, so skipping
            // spawn_particle for them would change the particles that follow.
            if (b > 0 && p.lifetime > 0 && age >= 0 && age < p.lifetime) {
                ++cs->live_count;
                ++states.live_count;
                // One step takes the particle from age 0 to its present age, so births that fall
                // between two frames are spread along their paths.
                advance_particle(run, cell, p, float(age), box);
                ++slot;
            } else {
                p.lifetime = 0;   // the next due birth tries this slot again
            }
        }
        // With births off n is an infinity and must not be stored as the next birth time.
        if (!births_off)
            cs->next_birth_time = n;

        if (cs->live_count > 0) {
            // The margin uses the greatest scale met so far in this update, over earlier cells and
            // sub-cells too. A 64-pixel image at scale 0.5 gives r = 32, so each side moves out by
            // 64.
            const float r = emitter_particle_extent(cell) * state._max_scale;
            Box3D grown = {box[0] - 2 * r, box[1] - 2 * r, box[2] - 2 * r, box[3] + 2 * r, box[4] + 2 * r, box[5] + 2 * r};
            grown.unite(state._box);
        }
        // Shrinking waits until the walk is over because it moves particles between slots.
        emitter_shrink_particles(*cs);
    }
    if (passes != stack_passes)
        delete[] passes;
    // In a nested run t is a particle's age, which must not replace the emitter's time.
    state._last_time = parent ? state._last_time : t;
    return true;
}

// Fills a free slot with the values at age 0; simulate then sets the birth time and converts the
// lifetime. The draws run in the order lifetime, shape, emission cone, speed, scale, spin, colour,
// and a zero range draws nothing, so reordering them or making a range nonzero changes what
// follows from the same seed.
void EmitterLayer::spawn_particle(EmitterRun &run, const EmitterCell &cell, EmitterParticle &particle,
                                  const EmitterParticle *parent)
{
    const EmitterLayer &emitter = run.emitter;
    EmitterRandom random(run.state._seed);
    particle.lifetime = random.ranged(cell.value(EmitterCell::kLifetime), cell.value(EmitterCell::kLifetimeRange)) *
                        emitter.lifetime();

    EmitterVec3 base = {1, 0, 0};
    float scale, rotation, color[4];
    if (parent) {
        // This is where the parent stands now, since advance_particle moves it before running its
        // sub-cells.
        std::memcpy(particle.position, parent->position, sizeof(particle.position));
        const float *v = parent->velocity;
        const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        // A parent at rest has no direction: its sub-particles take the emitter's base direction.
        if (length2 > 0) {
            const float inverse = 1 / std::sqrt(length2);
            base = {v[0] * inverse, v[1] * inverse, v[2] * inverse};
        }
        scale = parent->scale;
        rotation = parent->rotation;
        std::memcpy(color, parent->color, sizeof(color));
    } else {
        float offset[3] = {0, 0, 0};
        emitter_shape_offset(emitter, random, offset, base);
        particle.position[0] = emitter.emitter_position()[0] + offset[0];
        particle.position[1] = emitter.emitter_position()[1] + offset[1];
        particle.position[2] = emitter.emitter_z_position() + offset[2];
        particle.position[3] = 1;
        scale = emitter.scale();
        rotation = 0;
        color[0] = color[1] = color[2] = color[3] = 1;
    }

    // The quarter turn makes latitude 0 lie in the xy plane: with both angles 0, v is the x axis,
    // the same axis that is then turned onto base.
    const float lat = cell.value(EmitterCell::kEmissionLatitude) + kEmitterPi / 2;
    const float lon = cell.value(EmitterCell::kEmissionLongitude);
    const EmitterVec3 v = {std::cos(lon) * std::sin(lat), std::sin(lon) * std::sin(lat), std::cos(lat)};
    EmitterVec3 direction = emitter_rotate_onto({1, 0, 0}, base, v);
    const float range = cell.value(EmitterCell::kEmissionRange);
    if (range != 0) {
        // Picks a direction inside a cone around direction, range being its full opening angle.
        // The cosine is drawn evenly between 1 and cos(range / 2), which spreads directions evenly
        // over the cap: a range of pi covers a half sphere, 2 pi the whole one.
        const float u1 = random.next();
        const float u2 = random.next();
        const float phi = (u1 - 0.5f) * 2 * kEmitterPi;
        const float cos_theta = 1 - (1 - std::cos(range / 2)) * u2;
        const float sin_theta = std::sqrt(std::max(0.0f, 1 - cos_theta * cos_theta));
        const EmitterVec3 w = {std::cos(phi) * sin_theta, std::sin(phi) * sin_theta, cos_theta};
        direction = emitter_rotate_onto({0, 0, 1}, direction, w);
    }
    const float speed =
        random.ranged(cell.value(EmitterCell::kVelocity), cell.value(EmitterCell::kVelocityRange)) * emitter.velocity();
    particle.velocity[0] = speed * direction.x;
    particle.velocity[1] = speed * direction.y;
    particle.velocity[2] = speed * direction.z;
    particle.velocity[3] = 0;
    particle.scale =
        random.ranged(cell.value(EmitterCell::kScale), cell.value(EmitterCell::kScaleRange)) * emitter.scale() * scale;
    particle.scale_speed = cell.value(EmitterCell::kScaleSpeed);
    particle.spin = random.ranged(cell.value(EmitterCell::kSpin), cell.value(EmitterCell::kSpinRange));
    particle.rotation = rotation;
    // The index arithmetic needs the red, green, blue and alpha properties to follow one another,
    // as do their ranges and, in advance_particle, their speeds.
    for (uint32_t c = 0; c < 4; ++c)
        particle.color[c] =
            random.ranged(cell.value(EmitterCell::kRed + c), cell.value(EmitterCell::kRedRange + c)) * color[c];
    // A plain overwrite, which leaks nothing because a free slot no longer owns sub-cell states.
    particle.cells = EmitterCellStates{};
}

// Moves a particle from its stored age to age in a single step; dt is negative when time runs
// backward, which undoes motion in the same way.
void EmitterLayer::advance_particle(EmitterRun &run, const EmitterCell &cell, EmitterParticle &particle, float age,
                                    float box[6])
{
    const float dt = age - particle.age;
    particle.age = age;
    const float acceleration[3] = {cell.value(EmitterCell::kXAcceleration), cell.value(EmitterCell::kYAcceleration),
                                   cell.value(EmitterCell::kZAcceleration)};
    for (int axis = 0; axis < 3; ++axis) {
        // Position uses the velocity from before this step. From rest with acceleration 10 and dt
        // 0.1, the position stays put and the velocity becomes 1, so the path depends on the step
        // size.
        particle.position[axis] += particle.velocity[axis] * dt;
        particle.velocity[axis] += acceleration[axis] * dt;
        box[axis] = std::min(box[axis], particle.position[axis]);
        box[axis + 3] = std::max(box[axis + 3], particle.position[axis]);
    }
    for (uint32_t c = 0; c < 4; ++c)
        particle.color[c] += cell.value(EmitterCell::kRedSpeed + c) * dt;
    particle.scale += particle.scale_speed * dt;
    particle.rotation += particle.spin * dt;
    run.state._max_scale = std::max(run.state._max_scale, particle.scale);
    if (cell.emitter_cells()) {
        // A particle outside its lifetime gives its sub-cells a rate of 0: live sub-particles go
        // on, but no new ones are born.
        const float k = age >= 0 && age < particle.lifetime ? 1.0f : 0.0f;
        simulate(run, cell.emitter_cells(), particle.cells, age, k, &particle);
    }
}

} // namespace Render
} // namespace TN
