#ifndef ORELITH_RENDER_LAYERS_EMITTER_CELL_H
#define ORELITH_RENDER_LAYERS_EMITTER_CELL_H

#include "render/model/object.h"

#include <Orelith/TNAtom.h>

#include <cstdint>

// One kind of particle an emitter spawns: its image, its timing, 29 float properties and the
// sub-cells its particles emit in turn. Cells are found by name (or "@index(n)") in key paths.
//
// Threads: a cell is changed only before it is shared, or on a presentation copy owned by the one
// thread that updates it; once committed it is read only.

namespace TN {
namespace Render {

class Array;
class Timing;
class Vector;

class EmitterCell : public Object, public ObjectType<kTypeEmitterCell>, public X::Allocator0 {
public:
    // The float properties by index; colour r, g, b are stored premultiplied by its alpha.
    enum Property : uint32_t {
        kBirthRate, kLifetime, kLifetimeRange, kEmissionLatitude, kEmissionLongitude,
        kEmissionRange, kVelocity, kVelocityRange, kXAcceleration, kYAcceleration,
        kZAcceleration, kScale, kScaleRange, kScaleSpeed, kSpin, kSpinRange,
        kRed, kGreen, kBlue, kAlpha, kRedRange, kGreenRange, kBlueRange, kAlphaRange,
        kRedSpeed, kGreenSpeed, kBlueSpeed, kAlphaSpeed, kMinificationFilterBias,
        kPropertyCount
    };

    EmitterCell();

    // A new cell with the source's flags, name and floats; contents, contents rect and timing
    // shared (retained); sub-cells copied deeply. Null when a block cannot be had.
    static EmitterCell *copy(const EmitterCell *source);
    // A new array of deep copies of the cells in source (cells whose copy fails left out); null for
    // null, an empty source, or no copy made.
    static Array *copy_cells(const Array *source);
    // The cell in cells named by component: an atom equal to a cell's name, or an index component
    // for the n-th cell. Null when none matches or cells is null.
    static EmitterCell *find(const Array *cells, uint32_t component);
    // The float property named by atom, or kPropertyCount ("color" is kRed and covers 4 floats).
    static uint32_t property_for_atom(TNAtom atom);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

    TNAtom name() const { return _name; }
    Object *contents() const { return _contents; }
    Vector *contents_rect() const { return _contents_rect; }
    Array *emitter_cells() const { return _emitter_cells; }
    Timing *timing() const { return _timing; }
    float value(uint32_t property) const { return _values[property]; }
    const float *values() const { return _values; }

    void set_name(TNAtom name) { _name = name; }
    // Each setter retains the new object and releases the old one.
    void set_contents(Object *contents);
    void set_contents_rect(Vector *rect);
    void set_emitter_cells(Array *cells);
    void set_timing(Timing *timing);
    void set_value(uint32_t property, float value) { _values[property] = value; }
    // Stores the colour premultiplied: r x a, g x a, b x a, a.
    void set_color(const float rgba[4]);
    // The colour unpremultiplied; (0, 0, 0, 0) when its alpha is 0.
    void get_color(float rgba[4]) const;

private:
    ~EmitterCell() override;

    TNAtom _name = 0;
    Object *_contents = nullptr;
    Vector *_contents_rect = nullptr;
    Array *_emitter_cells = nullptr;
    Timing *_timing = nullptr;
    float _values[kPropertyCount] = {};
};

} // namespace Render
} // namespace TN

#endif
