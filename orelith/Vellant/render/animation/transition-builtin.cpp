// The built-in transition effects: move-in, push and reveal slide and fade copies of the old and
// new layers; flip and cube turn them in 3-D under a lit container layer.

#include "render/animation/transition-effect.h"

#include "render/model/atom-names.h"
#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/layers/layer.h"
#include "render/model/vector.h"

#include <Orelith/TNTransform3D.h>

#include <cmath>
#include <mutex>

namespace TN {
namespace Render {

namespace {

constexpr double kBuiltinPi = 3.14159265358979323846;
// Used when the animation has no filter, and passed as the fallback when inputAmount is read from
// one.
constexpr float kBuiltinDefaultAmount = 3;

struct BuiltinAtoms {
    TNAtom move_in = static_atom_lookup("moveIn"), push = static_atom_lookup("push"), reveal = static_atom_lookup("reveal");
    TNAtom flip = static_atom_lookup("flip"), aligned_flip = static_atom_lookup("alignedFlip");
    TNAtom cube = static_atom_lookup("cube"), aligned_cube = static_atom_lookup("alignedCube");
    TNAtom from_left = static_atom_lookup("fromLeft"), from_right = static_atom_lookup("fromRight");
    TNAtom from_top = static_atom_lookup("fromTop"), from_bottom = static_atom_lookup("fromBottom");
    TNAtom input_amount = static_atom_lookup("inputAmount");
};

const BuiltinAtoms &builtin_atoms()
{
    // The atoms are looked up on the first call only; C++ makes the initialisation of a local
    // static safe across threads.
    static const BuiltinAtoms atoms;
    return atoms;
}

// Made at most once and then shared by the lit containers. It stays null if an allocation failed,
// because call_once does not run a function again after it has returned normally.
Array *builtin_lighting;
std::once_flag builtin_lighting_made;

void builtin_make_lighting()
{
    const float scale = 0.75f, bias = 0.25f;
    const TNAtom keys[2] = {static_atom_lookup("inputScale"), static_atom_lookup("inputBias")};
    Object *values[2] = {Vector::new_vector(1, &scale), Vector::new_vector(1, &bias)};
    if (!values[0] || !values[1]) {
        for (Object *value : values)
            if (value)
                Object::unref(value);
        return;
    }
    auto *filter = new Filter(static_atom_lookup("lighting"), nullptr, 2, keys, values, false);
    Object::set_flags(filter, Filter::kFilterEnabled);
    Object *element = filter;
    // With false the array takes over the filter's reference, so the filter is released by hand
    // only when no array was made.
    builtin_lighting = Array::new_array(1, &element, false);
    if (!builtin_lighting)
        Object::unref(filter);
}

Vector *builtin_matrix_vector(const TNTransform3D &m)
{
    // Reads 16 floats in a row starting at m11. The caller owns the new vector and must release
    // it.
    return Vector::new_vector(16, &m.m11);
}

TNTransform3D builtin_translation(float x, float y, float z)
{
    return TNTransform3DMakeTranslation(x, y, z);
}

// Identity with m34 = sign / (extent / 2 x amount); a zero or non-finite denominator leaves 0.
TNTransform3D builtin_perspective(float sign, float extent, float amount)
{
    TNTransform3D p = TNTransform3DMakeTranslation(0, 0, 0);
    // A larger amount weakens the perspective: extent 400 and amount 3 give a denominator of 600,
    // so m34 = sign / 600.
    const float denominator = extent / 2 * amount;
    if (denominator != 0 && std::isfinite(denominator))
        p.m34 = sign / denominator;
    return p;
}

// a then b then c ... (row vectors: the leftmost acts first).
TNTransform3D builtin_concat(std::initializer_list<TNTransform3D> steps)
{
    // A translation by zero serves as the identity, so an empty list gives the identity.
    TNTransform3D result = TNTransform3DMakeTranslation(0, 0, 0);
    for (const TNTransform3D &step : steps)
        TNTransform3DConcat_(&result, &result, &step);
    return result;
}

float builtin_amount(TransitionAnimation *animation)
{
    Filter *filter = animation->filter();
    return filter ? filter->float_value(builtin_atoms().input_amount, kBuiltinDefaultAmount) : kBuiltinDefaultAmount;
}

// A copy of the layer without its own timing; null for no layer or no memory.
Layer *builtin_untimed_copy(const Layer *layer)
{
    // apply_builtin puts the layer's timing on the finished result, so the copies placed below it
    // carry none.
    Layer *copy = layer ? Layer::copy(layer) : nullptr;
    if (copy)
        copy->set_timing(nullptr);
    return copy;
}

// The layer itself when nothing changes, otherwise a copy faded by factor and moved by (dx, dy).
Layer *builtin_derived(Layer *layer, float factor, float dx, float dy)
{
    if (!layer)
        return nullptr;
    // The caller gets a reference of its own here as well, so it can release or hand on the result
    // without knowing whether it is a copy.
    if (factor == 1 && dx == 0 && dy == 0 && !layer->timing())
        return static_cast<Layer *>(Object::ref(layer));
    Layer *copy = builtin_untimed_copy(layer);
    if (!copy)
        return nullptr;
    // The fade multiplies the layer's own opacity: factor 0.5 on an opacity of 0.8 gives 0.4.
    const float opacity = factor * layer->opacity();
    if (opacity != 1 || copy->existing_ext())
        copy->set_opacity(opacity);
    if (dx != 0 || dy != 0) {
        const DRPoint p = copy->position();
        copy->set_position(DRPoint{p.x + dx, p.y + dy});
    }
    return copy;
}

// A new empty layer holding the given layers (back to front, nulls skipped) as sublayers; takes
// over their references.
Layer *builtin_container(Layer *const *layers, uint32_t count)
{
    // There is room for two layers, so count must not exceed 2.
    Object *present[2];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (layers[i])
            present[n++] = layers[i];
    auto *container = new Layer;
    // On success the array owns the layers' references. On failure they are released below, so the
    // caller's references are used up either way and must not be released again.
    if (Array *sublayers = Array::new_array(n, present, false)) {
        container->set_sublayers(sublayers);
        Object::unref(sublayers);
        return container;
    }
    for (uint32_t i = 0; i < n; ++i)
        Object::unref(present[i]);
    Object::unref(container);
    return nullptr;
}

Layer *builtin_slide(Layer *layer, TransitionAnimation *animation, TNAtom type, float t)
{
    const BuiltinAtoms &a = builtin_atoms();
    const TNAtom subtype = animation->subtype() ? animation->subtype() : a.from_left;
    const DRSize size = layer->size();
    // dx, dy is the travel so far and ox, oy the new layer's starting offset, one full size to the
    // side. For fromLeft with width 100 at t = 0.25, dx = 25 and ox = -100, so the new layer
    // stands at -75; at t = 1 the two cancel.
    float dx = 0, dy = 0, ox = 0, oy = 0;
    if (subtype == a.from_top || subtype == a.from_bottom) {
        // Adding 0.5 before floor rounds the travel to whole units. fromTop starts at +height and
        // moves towards smaller y, so larger y counts as up.
        dy = std::floor(t * size.height + 0.5f);
        oy = -size.height;
        if (subtype == a.from_top) {
            dy = -dy;
            oy = -oy;
        }
    } else {
        // A subtype that is none of the four directions also lands here and slides like fromLeft.
        dx = std::floor(t * size.width + 0.5f);
        ox = -size.width;
        if (subtype == a.from_right) {
            dx = -dx;
            ox = -ox;
        }
    }
    // The new layer is fully opaque from the midpoint on, and only then does the old one begin to
    // fade. At t = 0.25 the factors are 0.5 for new and 1 for old, at t = 0.75 they are 1 and 0.5.
    const float new_factor = t < 0.5f ? 2 * t : 1;
    const float old_factor = t > 0.5f ? 1 - (t - 0.5f) * 2 : 1;
    Layer *old_layer = animation->snapshot();
    Layer *derived_new, *derived_old;
    // moveIn slides the new layer over an old one that stays in place, so the new one comes last,
    // in front.
    if (type == a.move_in) {
        derived_old = builtin_derived(old_layer, old_factor, 0, 0);
        derived_new = builtin_derived(layer, new_factor, dx + ox, dy + oy);
        Layer *order[2] = {derived_old, derived_new};
        // With no snapshot, or when a copy failed, the remaining layer is returned by itself
        // without a container.
        if (!derived_old || !derived_new)
            return derived_old ? derived_old : derived_new;
        return builtin_container(order, 2);
    }
    // push moves both layers together, one size apart, while reveal keeps the new one still and
    // slides only the old.
    derived_old = builtin_derived(old_layer, old_factor, dx, dy);
    derived_new = type == a.push ? builtin_derived(layer, new_factor, dx + ox, dy + oy)
                                 : builtin_derived(layer, new_factor, 0, 0);
    if (!derived_old || !derived_new)
        return derived_old ? derived_old : derived_new;
    // The new layer goes to the back so that reveal uncovers it as the old one leaves.
    Layer *order[2] = {derived_new, derived_old};
    return builtin_container(order, 2);
}

// A container with the given faces, sublayer transform and the lighting filters.
Layer *builtin_lit_container(Layer *const *faces, uint32_t count, const TNTransform3D &transform)
{
    Layer *container = builtin_container(faces, count);
    if (!container)
        return nullptr;
    // The faces' references already belong to the container. If only the matrix cannot be
    // allocated, the container is still returned, without the sublayer transform.
    if (Vector *vector = builtin_matrix_vector(transform)) {
        container->set_sublayer_transform(vector);
        Object::unref(vector);
    }
    container->set_filters(Transition::lighting_filters());
    return container;
}

Layer *builtin_flip(Layer *layer, TransitionAnimation *animation, TNAtom type, float t)
{
    const BuiltinAtoms &a = builtin_atoms();
    const TNAtom subtype = animation->subtype() ? animation->subtype() : a.from_top;
    const bool first_half = t < 0.5f;
    Layer *face = builtin_untimed_copy(first_half ? animation->snapshot() : layer);
    if (!face)
        return nullptr;
    // The angle jumps from a quarter turn to three quarters at the midpoint, where both faces are
    // edge-on and the swap does not show. The old face runs from 0 to pi/2, the new one from 3
    // pi/2 to 2 pi, which leaves it upright and facing forward.
    const double c = first_half ? t : t + 1.0;
    double angle = c * kBuiltinPi;
    if (subtype == a.from_left || subtype == a.from_top)
        angle = -angle;
    // A subtype that is none of the four directions turns about the x axis without the sign
    // change, as fromBottom does.
    const bool horizontal = subtype == a.from_left || subtype == a.from_right;
    const float axis_x = horizontal ? 0 : 1, axis_y = horizontal ? 1 : 0;
    const DRPoint p = face->position();
    const DRSize size = face->size();
    // For a layer centred on its position, this is how far an edge swings out of the plane. Larger
    // z recedes under the positive m34 used here, so the shift keeps the nearer edge in the plane:
    // a size of 200 turned by a quarter gives z = 100.
    const float z = type == a.aligned_flip
                        ? float(std::fabs(std::sin(angle)) * 0.5 * (size.height * axis_x + size.width * axis_y))
                        : 0;
    TNTransform3D rotation;
    TNTransform3DMakeRotation_(&rotation, angle, axis_x, axis_y, 0);
    // The position is moved to the origin before the turn and the perspective and moved back last,
    // so the face turns about it and the vanishing point lies there too.
    const TNTransform3D m = builtin_concat({builtin_translation(-p.x, -p.y, 0), rotation, builtin_translation(0, 0, z),
                                            builtin_perspective(1, size.width + size.height, builtin_amount(animation)),
                                            builtin_translation(p.x, p.y, 0)});
    return builtin_lit_container(&face, 1, m);
}

// A cube face: a copy without timing, its own transform then turn, never drawn from behind.
Layer *builtin_cube_face(const Layer *layer, const TNTransform3D &turn)
{
    Layer *face = builtin_untimed_copy(layer);
    if (!face)
        return nullptr;
    // A layer without a transform vector counts as having the identity.
    TNTransform3D own = TNTransform3DMakeTranslation(0, 0, 0);
    if (const Vector *transform = layer->transform())
        transform->transform(&own.m11);
    const TNTransform3D m = builtin_concat({own, turn});
    if (Vector *vector = builtin_matrix_vector(m)) {
        face->set_transform(vector);
        Object::unref(vector);
    }
    face->set_double_sided(false);
    return face;
}

Layer *builtin_cube(Layer *layer, TransitionAnimation *animation, TNAtom type, float t)
{
    const BuiltinAtoms &a = builtin_atoms();
    const TNAtom subtype = animation->subtype() ? animation->subtype() : a.from_top;
    // Bottom and right play the same turn backwards: the layers swap roles and tp runs from 1 to
    // 0. At t = 0 the snapshot is then the second face, whose angle (tp - 1) x pi/2 is 0, so it
    // faces forward.
    const bool reversed = subtype == a.from_bottom || subtype == a.from_right;
    const float tp = reversed ? 1 - t : t;
    Layer *first = reversed ? layer : animation->snapshot();
    Layer *second = reversed ? animation->snapshot() : layer;
    DRRect u = DRRectNull;
    float cx = 0, cy = 0;
    for (const Layer *l : {first, second}) {
        // The null rectangle adds nothing to a union, so a missing layer does not affect the
        // cube's size.
        u = DRRectUnion(u, l ? l->get_bounds() : DRRectNull);
        if (l) {
            cx += l->position().x / 2;
            cy += l->position().y / 2;
        }
    }
    if (DRRectIsNull(u))
        u = DRRectMake(0, 0, 0, 0);
    const bool vertical = subtype == a.from_top || subtype == a.from_bottom;
    // Negative half of the cube's side, taken across the turning axis: a height of 200 gives -100
    // for fromTop and fromBottom.
    const float half = vertical ? -u.size.height / 2 : -u.size.width / 2;
    const float axis_x = vertical ? 1 : 0, axis_y = vertical ? 0 : 1;
    // Sets the cube back by as much as its leading edge would stick out. The half diagonal is
    // 0.7071 of the side and a resting face lies at 0.5, so a side of 200 gives 0 at both ends and
    // about 41.4 at the midpoint.
    const float z = type == a.aligned_cube ? float((std::cos(std::fabs(0.5 - tp) * kBuiltinPi / 2) * 0.70710678 - 0.5) *
                                                   (u.size.width * axis_y + u.size.height * axis_x))
                                           : 0;
    const TNTransform3D q =
        builtin_concat({builtin_translation(-cx, -cy, -z),
                        builtin_perspective(-1, u.size.width + u.size.height, builtin_amount(animation)),
                        builtin_translation(cx, cy, 0)});
    TNTransform3D r1, r2;
    // The faces stay a quarter turn apart: while tp goes from 0 to 1, r1 goes from 0 to 90 degrees
    // and r2 from -90 to 0.
    TNTransform3DMakeRotation_(&r1, tp * kBuiltinPi / 2, axis_x, axis_y, 0);
    TNTransform3DMakeRotation_(&r2, (tp - 1) * kBuiltinPi / 2, axis_x, axis_y, 0);
    // half is negative, so each face is first pushed out towards the viewer, turned about the
    // cube's axis and then drawn back. At angle 0 the two shifts cancel and the face lies in its
    // own plane.
    const TNTransform3D f1 = builtin_concat({builtin_translation(0, 0, -half), r1, builtin_translation(0, 0, half)});
    const TNTransform3D f2 = builtin_concat({builtin_translation(0, 0, -half), r2, builtin_translation(0, 0, half)});
    Layer *faces[2] = {first ? builtin_cube_face(first, f1) : nullptr, second ? builtin_cube_face(second, f2) : nullptr};
    if (!faces[0] && !faces[1])
        return nullptr;
    return builtin_lit_container(faces, 2, q);
}

} // namespace

// The returned array is shared and comes without a new reference, so callers must not release it.
Array *Transition::lighting_filters()
{
    std::call_once(builtin_lighting_made, [] { builtin_make_lighting(); });
    return builtin_lighting;
}

// The caller owns the returned reference. Null comes back for a null layer or a type not listed
// here, and may come back when memory is short.
Layer *Transition::apply_builtin(Layer *layer, TransitionAnimation *animation, TNAtom type, float t)
{
    const BuiltinAtoms &a = builtin_atoms();
    if (!layer)
        return nullptr;
    Layer *result = nullptr;
    if (type == a.move_in || type == a.push || type == a.reveal)
        result = builtin_slide(layer, animation, type, t);
    else if (type == a.flip || type == a.aligned_flip)
        result = builtin_flip(layer, animation, type, t);
    else if (type == a.cube || type == a.aligned_cube)
        result = builtin_cube(layer, animation, type, t);
    // The timing moves up to the new top layer, since the copies lost theirs. When the result is
    // the layer itself there is nothing to carry over.
    if (result && result != layer)
        result->set_timing(layer->timing());
    return result;
}

} // namespace Render
} // namespace TN
