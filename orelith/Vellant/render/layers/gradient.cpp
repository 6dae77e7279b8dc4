/*
 * Storage, key-path access and lifetime of a gradient layer whose colour stops, and optional
 * locations, sit in the same memory block as the object. Blocks come from new_gradient and go back
 * through finalize, both sized by block_size, so the stop count is fixed for the object's life.
 * Float reads and writes resolve a one- or two-component path against interned atoms. Writes to
 * the stops also drop the cached ramp image, which ramp_image rebuilds on its next call, and keep
 * the opaque flag from claiming too much.
 */
#include "render/layers/gradient.h"

#include "geometry/color.h"
#include "render/model/atom-names.h"
#include "render/model/layer-atoms.h"
#include "render/images/image.h"
#include "render/model/key-path.h"
#include "render/layers/layer.h"
#include "x-alloc.h"
#include "x-log.h"

#include <cstring>
#include <new>

namespace TN {
namespace Render {

namespace {

struct GradientLayerAtoms {
    TNAtom colors = static_atom_lookup("colors");
    TNAtom locations = static_atom_lookup("locations");
    TNAtom start_point = static_atom_lookup("startPoint");
    TNAtom end_point = static_atom_lookup("endPoint");
};

// The atoms are looked up once, on the first call, and the language makes that initialisation
// thread-safe.
const GradientLayerAtoms &gradient_layer_atoms()
{
    static const GradientLayerAtoms atoms;
    return atoms;
}

// Copies count floats into out, or into a malloc buffer handed back through out_buffer when out
// is too small; only capacity floats when that buffer cannot be had.
uint32_t gradient_layer_read(const float *values, uint32_t count, uint32_t capacity, float *out, float **out_buffer)
{
    // When the buffer is used, out stays untouched and the caller takes over memory it must
    // release with free. Without an out_buffer the copy is cut to capacity, and the returned count
    // says how many floats were written.
    if (count > capacity && out_buffer) {
        if (auto *buffer = static_cast<float *>(std::malloc(size_t(count) * sizeof(float)))) {
            std::memcpy(buffer, values, size_t(count) * sizeof(float));
            *out_buffer = buffer;
            return count;
        }
    }
    const uint32_t n = count < capacity ? count : capacity;
    std::memcpy(out, values, size_t(n) * sizeof(float));
    return n;
}

} // namespace

// Four floats per stop, then one per stop for locations: 3 stops with locations add 48 + 12 = 60
// bytes after the object.
size_t GradientLayer::block_size(uint32_t count, bool with_locations)
{
    return sizeof(GradientLayer) + size_t(count) * 4 * sizeof(float) + (with_locations ? size_t(count) * sizeof(float) : 0);
}

// Null when the allocation fails.
GradientLayer *GradientLayer::new_gradient(uint32_t count, bool with_locations)
{
    void *block = x_calloc(block_size(count, with_locations));
    return block ? new (block) GradientLayer(count, with_locations) : nullptr;
}

// The arrays start right after the object, colours first, so the block must have been allocated
// with block_size for these same arguments. A null _locations means the stops have no stored
// positions.
GradientLayer::GradientLayer(uint32_t count, bool with_locations)
    : _count(count), _colors(reinterpret_cast<float *>(this + 1)),
      _locations(with_locations ? _colors + size_t(count) * 4 : nullptr)
{
    live_count_add(type_number, 1);
}

GradientLayer::~GradientLayer()
{
    drop_ramp();
    live_count_add(type_number, -1);
}

void GradientLayer::finalize()
{
    // Computed before the destructor runs, since it reads members, and from the same inputs as the
    // allocation, so x_free gets the size x_calloc was given.
    const size_t size = block_size(_count, _locations != nullptr);
    this->~GradientLayer();
    x_free(this, size);
}

void GradientLayer::drop_ramp()
{
    if (_ramp)
        Object::unref(_ramp);
    // ramp_image returns any non-null _ramp as it is, so clearing the pointer is what triggers a
    // rebuild and avoids handing out a released image.
    _ramp = nullptr;
}

// Recomputes the opaque flag from scratch: it is set only if the alpha of every stop equals 1
// exactly.
void GradientLayer::stops_changed()
{
    bool opaque = true;
    for (uint32_t i = 0; i < _count; ++i)
        opaque = opaque && _colors[i * 4 + 3] == 1;
    if (opaque)
        Object::set_flags(this, kGradientOpaque);
    else
        Object::clear_flags(this, kGradientOpaque);
    drop_ramp();
}

LayerSubclass *GradientLayer::copy()
{
    GradientLayer *copy = new_gradient(_count, _locations != nullptr);
    if (!copy)
        return nullptr;
    // The flags carry the opaque state over, so the copied colours need no new scan.
    copy->init_flags(flags());
    std::memcpy(copy->_start_point, _start_point, sizeof(_start_point));
    std::memcpy(copy->_end_point, _end_point, sizeof(_end_point));
    copy->_type = _type;
    std::memcpy(copy->_colors, _colors, size_t(_count) * 4 * sizeof(float));
    if (_locations)
        std::memcpy(copy->_locations, _locations, size_t(_count) * sizeof(float));
    // The ramp is shared by reference: a later write to either gradient releases only its own
    // reference and leaves the other's image alone.
    if (_ramp)
        copy->_ramp = static_cast<Image *>(Object::ref(_ramp));
    return copy;
}

uint32_t GradientLayer::get_float_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                                         float **out_buffer)
{
    const GradientLayerAtoms &atoms = gradient_layer_atoms();
    if (count == 0 || count > 2)
        return 0;
    const uint32_t key = components[0];
    if (key == atoms.start_point || key == atoms.end_point) {
        const float *point = key == atoms.start_point ? _start_point : _end_point;
        // A point is read whole or not at all, unlike the arrays, which may be cut short.
        if (count == 1)
            return capacity >= 2 ? (out[0] = point[0], out[1] = point[1], 2) : 0;
        if (components[1] != kAtomX && components[1] != kAtomY)
            return 0;
        out[0] = point[components[1] == kAtomX ? 0 : 1];
        return 1;
    }
    if (key == atoms.colors) {
        if (count == 1)
            return gradient_layer_read(_colors, _count * 4, capacity, out, out_buffer);
        // The masked index is used only once is_index has accepted the component. Index 2 reads
        // floats 8 to 11.
        const uint32_t n = components[1] & KeyPath::kMaxIndex;
        if (!KeyPath::is_index(components[1]) || n >= _count || capacity < 4)
            return 0;
        std::memcpy(out, _colors + size_t(n) * 4, 4 * sizeof(float));
        return 4;
    }
    if (key == atoms.locations) {
        if (count == 1) {
            if (_locations)
                return gradient_layer_read(_locations, _count, capacity, out, out_buffer);
            // Evenly spaced, built where the caller reads.
            float stack[64];
            // Up to 64 stops need no heap allocation; a larger temporary array is freed below,
            // after its values have been copied out.
            float *even = _count <= 64 ? stack : static_cast<float *>(std::malloc(size_t(_count) * sizeof(float)));
            if (!even)
                return 0;
            for (uint32_t i = 0; i < _count; ++i)
                even[i] = float(i) / float(_count);
            const uint32_t read = gradient_layer_read(even, _count, capacity, out, out_buffer);
            if (even != stack)
                std::free(even);
            return read;
        }
        const uint32_t n = components[1] & KeyPath::kMaxIndex;
        if (!_locations || !KeyPath::is_index(components[1]) || n >= _count || capacity < 1)
            return 0;
        out[0] = _locations[n];
        return 1;
    }
    return 0;
}

void GradientLayer::set_float_values(uint32_t count, const uint32_t *components, uint32_t, uint32_t value_count,
                                     const float *values)
{
    const GradientLayerAtoms &atoms = gradient_layer_atoms();
    if (count == 0 || count > 2)
        return;
    const uint32_t key = components[0];
    if (key == atoms.start_point || key == atoms.end_point) {
        float *point = key == atoms.start_point ? _start_point : _end_point;
        if (count == 1) {
            if (value_count >= 2)
                point[0] = values[0], point[1] = values[1];
        } else if ((components[1] == kAtomX || components[1] == kAtomY) && value_count >= 1) {
            point[components[1] == kAtomX ? 0 : 1] = values[0];
        }
        return;
    }
    if (key != atoms.colors && key != atoms.locations)
        return;
    // Every write through the stops, applied or not, drops the cached ramp.
    drop_ramp();
    const bool indexed = count == 2;
    const uint32_t n = indexed ? components[1] & KeyPath::kMaxIndex : 0;
    if (indexed && (!KeyPath::is_index(components[1]) || n >= _count))
        return;
    if (key == atoms.colors) {
        if (!indexed) {
            // Only a full replacement is accepted, because the arrays cannot grow: 3 stops take
            // exactly 12 floats.
            if (value_count == _count * 4) {
                std::memcpy(_colors, values, size_t(value_count) * sizeof(float));
                stops_changed();
            }
        } else if (value_count >= 4) {
            std::memcpy(_colors + size_t(n) * 4, values, 4 * sizeof(float));
            // A single stop can clear the opaque flag but not set it, as the other stops are not
            // examined. After a translucent stop turns opaque the flag stays clear until the whole
            // array is written.
            if (values[3] != 1)
                Object::clear_flags(this, kGradientOpaque);
        }
        return;
    }
    if (!_locations)
        return;
    if (!indexed) {
        if (_count > 0 && value_count == _count)
            std::memcpy(_locations, values, size_t(_count) * sizeof(float));
    } else if (value_count >= 1) {
        _locations[n] = values[0];
    }
}

bool GradientLayer::hit_test(const Layer *layer, DRPoint point)
{
    // The hit area is the layer's rounded bounds; the colours and their alpha play no part.
    return rounded_rect_contains_point(layer->get_bounds(), point, layer->corner_radius());
}

void GradientLayer::accept(LayerSubclassVisitor &visitor)
{
    visitor.visit_gradient_layer(this);
}

void GradientLayer::show(int, uint32_t)
{
    x_log("(gradient %u stops)", _count);
}

} // namespace Render
} // namespace TN
