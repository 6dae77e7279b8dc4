/*
 * Stores a particle cell's properties and copies, finds and colours cells. Copying a cell shares
 * its contents, rectangle and timing but copies its sub-cells, with the cell copy and the array
 * copy calling each other down the tree, so a copy's floats and sub-cells can change without
 * touching the source. Object fields are replaced through one helper that keeps the reference
 * counts balanced, and the destructor uses it with null to let them go.
 */
#include "render/layers/emitter-cell.h"

#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/model/key-path.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-log.h"

#include <cstring>

namespace TN {
namespace Render {

namespace {

// The cell's float properties by index; the four colour floats answer to "color" alone.
constexpr const char *kEmitterCellPropertyNames[EmitterCell::kPropertyCount] = {
    "birthRate", "lifetime", "lifetimeRange", "emissionLatitude", "emissionLongitude",
    "emissionRange", "velocity", "velocityRange", "xAcceleration", "yAcceleration",
    "zAcceleration", "scale", "scaleRange", "scaleSpeed", "spin", "spinRange",
    "color", nullptr, nullptr, nullptr, "redRange", "greenRange", "blueRange", "alphaRange",
    "redSpeed", "greenSpeed", "blueSpeed", "alphaSpeed", "minificationFilterBias",
};

template <typename T>
void emitter_cell_replace(T *&slot, T *value)
{
    // The new object is retained before the old one is released, so setting the object already
    // held cannot free it in between.
    if (value)
        Object::ref(value);
    if (slot)
        Object::unref(slot);
    slot = value;
}

} // namespace

EmitterCell::EmitterCell()
{
    live_count_add(type_number, 1);
}

EmitterCell::~EmitterCell()
{
    emitter_cell_replace<Timing>(_timing, nullptr);
    emitter_cell_replace<Object>(_contents, nullptr);
    emitter_cell_replace<Vector>(_contents_rect, nullptr);
    emitter_cell_replace<Array>(_emitter_cells, nullptr);
    live_count_add(type_number, -1);
}

EmitterCell *EmitterCell::copy(const EmitterCell *source)
{
    auto *cell = new EmitterCell;
    cell->init_flags(source->flags());
    cell->_name = source->_name;
    std::memcpy(cell->_values, source->_values, sizeof(_values));
    cell->set_contents(source->_contents);
    cell->set_contents_rect(source->_contents_rect);
    cell->set_timing(source->_timing);
    // Assigned directly because the new array already comes with the reference this cell will own;
    // the setter would retain it once more and it would never be freed.
    cell->_emitter_cells = copy_cells(source->_emitter_cells);
    return cell;
}

Array *EmitterCell::copy_cells(const Array *source)
{
    if (!source || source->count() == 0)
        return nullptr;
    Object *stack[16];
    // Up to 16 elements use the stack and 17 or more the heap. Sized by the element count, the
    // block has room even if every element is copied.
    Object **copies = source->count() <= 16 ? stack : new Object *[source->count()];
    uint32_t made = 0;
    for (Object *element : *source) {
        if (element && element->type() == kTypeEmitterCell)
            if (EmitterCell *copy = EmitterCell::copy(static_cast<EmitterCell *>(element)))
                copies[made++] = copy;
    }
    // The array takes over the copies' references.
    Array *array = made ? Array::new_array(made, copies, false) : nullptr;
    // Without an array nobody took over the copies, so each is released here.
    if (!array)
        for (uint32_t i = 0; i < made; ++i)
            Object::unref(copies[i]);
    if (copies != stack)
        delete[] copies;
    return array;
}

EmitterCell *EmitterCell::find(const Array *cells, uint32_t component)
{
    if (!cells)
        return nullptr;
    // An index counts array positions, not cells: position 1 is the second element even when the
    // first is not a cell, and a position holding something else gives null rather than the next
    // cell.
    if (KeyPath::is_index(component)) {
        const uint32_t index = component & KeyPath::kMaxIndex;
        Object *element = index < cells->count() ? cells->get(index) : nullptr;
        return element && element->type() == kTypeEmitterCell ? static_cast<EmitterCell *>(element) : nullptr;
    }
    for (Object *element : *cells)
        if (element && element->type() == kTypeEmitterCell && static_cast<EmitterCell *>(element)->_name == component)
            return static_cast<EmitterCell *>(element);
    return nullptr;
}

uint32_t EmitterCell::property_for_atom(TNAtom atom)
{
    const char *name = static_atom_name(atom);
    if (!name)
        return kPropertyCount;
    // Matched by text. The null names after "color" must be skipped, as strcmp cannot take null,
    // so green, blue and alpha of the colour are reachable by index alone.
    for (uint32_t i = 0; i < kPropertyCount; ++i)
        if (kEmitterCellPropertyNames[i] && std::strcmp(kEmitterCellPropertyNames[i], name) == 0)
            return i;
    return kPropertyCount;
}

void EmitterCell::set_contents(Object *contents)
{
    emitter_cell_replace(_contents, contents);
}

void EmitterCell::set_contents_rect(Vector *rect)
{
    emitter_cell_replace(_contents_rect, rect);
}

void EmitterCell::set_emitter_cells(Array *cells)
{
    emitter_cell_replace(_emitter_cells, cells);
}

void EmitterCell::set_timing(Timing *timing)
{
    emitter_cell_replace(_timing, timing);
}

void EmitterCell::set_color(const float rgba[4])
{
    // Storing (1, 0.5, 0, 0.5) keeps (0.5, 0.25, 0, 0.5), and reading it divides by the alpha to
    // give the first values back.
    const float a = rgba[3];
    _values[kRed] = rgba[0] * a;
    _values[kGreen] = rgba[1] * a;
    _values[kBlue] = rgba[2] * a;
    _values[kAlpha] = a;
}

void EmitterCell::get_color(float rgba[4]) const
{
    const float a = _values[kAlpha];
    // With alpha 0 the division has no usable result, and a colour stored with alpha 0 has already
    // lost its r, g and b.
    if (a == 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    rgba[0] = _values[kRed] / a;
    rgba[1] = _values[kGreen] / a;
    rgba[2] = _values[kBlue] / a;
    rgba[3] = a;
}

void EmitterCell::show(int, uint32_t)
{
    x_log("(emitter-cell %u)", _name);
}

} // namespace Render
} // namespace TN
