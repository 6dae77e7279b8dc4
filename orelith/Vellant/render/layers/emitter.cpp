/*
 * Holds an emitter layer's settings and opens them, and those of its cells, to key paths. The
 * float accessors try the layer's own fields through own_floats first and then a cell through
 * resolve_cell; the object accessors reach a cell's contents. commit attaches the simulation
 * state, and until then the box queries report nothing.
 */
#include "render/layers/emitter.h"

#include "render/model/atom-names.h"
#include "render/model/layer-atoms.h"
#include "render/model/array.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter-state.h"
#include "x-log.h"

#include <cstring>

namespace TN {
namespace Render {

namespace {

// These strings are the key-path names of the layer's properties, so changing one breaks the paths
// that use it.
struct EmitterLayerAtoms {
    TNAtom cells = static_atom_lookup("emitterCells");
    TNAtom birth_rate = static_atom_lookup("birthRate");
    TNAtom lifetime = static_atom_lookup("lifetime");
    TNAtom position = static_atom_lookup("emitterPosition");
    TNAtom z_position = static_atom_lookup("emitterZPosition");
    TNAtom size = static_atom_lookup("emitterSize");
    TNAtom depth = static_atom_lookup("emitterDepth");
    TNAtom velocity = static_atom_lookup("velocity");
    TNAtom spin = static_atom_lookup("spin");
    TNAtom color = static_atom_lookup("color");
};

// Built on first use; the language makes that single initialisation hold for concurrent callers.
const EmitterLayerAtoms &emitter_layer_atoms()
{
    static const EmitterLayerAtoms atoms;
    return atoms;
}

} // namespace

EmitterLayer::EmitterLayer()
{
    live_count_add(type_number, 1);
}

EmitterLayer::~EmitterLayer()
{
    // This gives up the layer's reference only: copies and other layers with the same identifier
    // may hold the state too, and its particles then live on.
    if (_state)
        Object::unref(_state);
    if (_emitter_cells)
        Object::unref(_emitter_cells);
    live_count_add(type_number, -1);
}

void EmitterLayer::set_emitter_cells(Array *cells)
{
    // The new array is referenced before the old one is released, so setting the array already
    // held cannot free it in between.
    if (cells)
        Object::ref(cells);
    if (_emitter_cells)
        Object::unref(_emitter_cells);
    _emitter_cells = cells;
}

void EmitterLayer::set_preserves_depth(bool on)
{
    if (on)
        Object::set_flags(this, kEmitterPreservesDepth);
    else
        Object::clear_flags(this, kEmitterPreservesDepth);
}

// The copy shares the simulation state, so both layers show the same particles, while the cells go
// through copy_cells. The depth setting lives in the flags and travels with init_flags. A setting
// added to the class must be added here as well, or copies fall back to its default.
LayerSubclass *EmitterLayer::copy()
{
    auto *copy = new EmitterLayer;
    copy->init_flags(flags());
    copy->_identifier = _identifier;
    copy->_state = _state ? static_cast<EmitterState *>(Object::ref(_state)) : nullptr;
    copy->_emitter_cells = EmitterCell::copy_cells(_emitter_cells);
    copy->_emitter_shape = _emitter_shape;
    copy->_emitter_mode = _emitter_mode;
    copy->_render_mode = _render_mode;
    copy->_birth_rate = _birth_rate;
    copy->_lifetime = _lifetime;
    std::memcpy(copy->_emitter_position, _emitter_position, sizeof(_emitter_position));
    copy->_emitter_z_position = _emitter_z_position;
    std::memcpy(copy->_emitter_size, _emitter_size, sizeof(_emitter_size));
    copy->_emitter_depth = _emitter_depth;
    copy->_velocity = _velocity;
    copy->_scale = _scale;
    copy->_spin = _spin;
    copy->_seed = _seed;
    return copy;
}

void EmitterLayer::commit(Context *context, Layer *, Handle *)
{
    // A layer that already has a state, such as a copy of a committed one, keeps it. The
    // identifier and seed are therefore read only at the first commit, and changing them later
    // does not switch states.
    if (!_state)
        _state = EmitterState::find_or_make(context, _identifier, _seed);
}

// Walks the cell part of a key path and leaves in next the index of the first component after it.
// For ("emitterCells", "spark", "velocity") it finds the cell named spark and sets next to 2. A
// path that does not begin with a pair gives null. next is not written when a name is missing, so
// callers must test the cell before reading it.
EmitterCell *EmitterLayer::resolve_cell(uint32_t count, const uint32_t *components, uint32_t *next) const
{
    const TNAtom cells_atom = emitter_layer_atoms().cells;
    const Array *cells = _emitter_cells;
    EmitterCell *cell = nullptr;
    uint32_t i = 0;
    // ("emitterCells", name) pairs, each into the sub-cells of the cell before.
    while (i + 1 < count && components[i] == cells_atom) {
        cell = EmitterCell::find(cells, components[i + 1]);
        if (!cell)
            return nullptr;
        cells = cell->emitter_cells();
        i += 2;
    }
    *next = i;
    return cell;
}

// True just for paths that name a cell and end in its contents; float properties are not reported
// here.
bool EmitterLayer::has_key_path(uint32_t count, const uint32_t *components)
{
    uint32_t next;
    return resolve_cell(count, components, &next) && next + 1 == count && components[next] == kAtomContents;
}

Object *EmitterLayer::value_for_key_path(uint32_t count, const uint32_t *components)
{
    uint32_t next;
    EmitterCell *cell = resolve_cell(count, components, &next);
    return cell && next + 1 == count && components[next] == kAtomContents ? cell->contents() : nullptr;
}

// A path that does not lead to a cell's contents is ignored without notice.
void EmitterLayer::set_value_for_key_path(Object *value, uint32_t count, const uint32_t *components)
{
    uint32_t next;
    EmitterCell *cell = resolve_cell(count, components, &next);
    if (cell && next + 1 == count && components[next] == kAtomContents)
        cell->set_contents(value);
}

// Returns a pointer into the layer itself, so set_float_values writes through it.
// ("emitterPosition") gives both coordinates with length 2, and adding the y atom gives the second
// one with length 1. components[0] is read unchecked, so count must be at least 1; both callers
// return early on 0.
float *EmitterLayer::own_floats(uint32_t count, const uint32_t *components, uint32_t *length)
{
    const EmitterLayerAtoms &atoms = emitter_layer_atoms();
    struct Field {
        TNAtom atom;
        float *field;
        uint32_t length;
    };
    // The table holds addresses of this object's members, so it is built at each call and cannot
    // be static.
    const Field fields[] = {
        {atoms.birth_rate, &_birth_rate, 1}, {atoms.lifetime, &_lifetime, 1},
        {atoms.position, _emitter_position, 2}, {atoms.z_position, &_emitter_z_position, 1},
        {atoms.size, _emitter_size, 2}, {atoms.depth, &_emitter_depth, 1},
        {atoms.velocity, &_velocity, 1}, {kAtomScale, &_scale, 1}, {atoms.spin, &_spin, 1},
    };
    for (const Field &f : fields) {
        if (f.atom != components[0])
            continue;
        if (count == 1) {
            *length = f.length;
            return f.field;
        }
        // Only the two-float fields can be taken apart; a second component after a single value is
        // refused.
        if (count != 2 || f.length != 2)
            return nullptr;
        // One coordinate of the position, one dimension of the size.
        const bool is_position = f.field == _emitter_position;
        const TNAtom first = is_position ? kAtomX : kAtomWidth;
        const TNAtom second = is_position ? kAtomY : kAtomHeight;
        *length = 1;
        if (components[1] == first)
            return f.field;
        if (components[1] == second)
            return f.field + 1;
        return nullptr;
    }
    return nullptr;
}

// Returns how many floats were written, 0 when the path is unknown or out is too small; a value is
// not cut short to fit.
uint32_t EmitterLayer::get_float_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                                        float **)
{
    if (count == 0)
        return 0;
    uint32_t length = 0;
    if (const float *field = own_floats(count, components, &length)) {
        if (length > capacity)
            return 0;
        std::memcpy(out, field, length * sizeof(float));
        return length;
    }
    uint32_t next;
    EmitterCell *cell = resolve_cell(count, components, &next);
    if (!cell || next + 1 != count)
        return 0;
    const uint32_t property = EmitterCell::property_for_atom(components[next]);
    // kPropertyCount is the answer for an atom that names no cell property.
    if (property == EmitterCell::kPropertyCount)
        return 0;
    // A path that resolves to kRed stands for the whole colour, so four floats are copied instead
    // of one.
    if (property == EmitterCell::kRed) {
        if (capacity < 4)
            return 0;
        cell->get_color(out);
        return 4;
    }
    if (capacity < 1)
        return 0;
    out[0] = cell->value(property);
    return 1;
}

// Mirrors get_float_values. Too few values leave the target unchanged, and surplus ones are
// ignored: three values for the position set its two coordinates from the first two.
void EmitterLayer::set_float_values(uint32_t count, const uint32_t *components, uint32_t, uint32_t value_count,
                                    const float *values)
{
    if (count == 0 || value_count == 0)
        return;
    uint32_t length = 0;
    if (float *field = own_floats(count, components, &length)) {
        if (value_count >= length)
            std::memcpy(field, values, length * sizeof(float));
        // The path belongs to the layer even when too few values came, so no cell is tried.
        return;
    }
    uint32_t next;
    EmitterCell *cell = resolve_cell(count, components, &next);
    if (!cell || next + 1 != count)
        return;
    const uint32_t property = EmitterCell::property_for_atom(components[next]);
    if (property == EmitterCell::kPropertyCount)
        return;
    if (property == EmitterCell::kRed) {
        if (value_count >= 4)
            cell->set_color(values);
        return;
    }
    cell->set_value(property, values[0]);
}

bool EmitterLayer::get_box(const Layer *, float box[6])
{
    // The top-level count is enough: a particle that has outlived its lifetime stays counted while
    // its sub-particles live, so 0 means none are left at any depth.
    if (!_state || _state->cells().live_count == 0)
        return false;
    // Relies on Box3D starting with six floats in a row, the three minimums before the three
    // maximums.
    std::memcpy(box, &_state->box(), 6 * sizeof(float));
    return true;
}

bool EmitterLayer::get_bounds(const Layer *, DRRect *bounds)
{
    // The same test as get_box, so the two agree on when the emitter has an extent; bounds is left
    // untouched on false.
    if (!_state || _state->cells().live_count == 0)
        return false;
    *bounds = _state->box().get_rect();
    return true;
}

void EmitterLayer::accept(LayerSubclassVisitor &visitor)
{
    visitor.visit_emitter_layer(this);
}

void EmitterLayer::show(int, uint32_t)
{
    x_log("(emitter %u)", _identifier);
}

} // namespace Render
} // namespace TN
