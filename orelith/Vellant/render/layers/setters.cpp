// The setters of a render layer, used by the commit's conversion and by animated key paths. A store of
// the default value into a layer without ext returns without making it.

#include "render/layers/layer.h"

#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/model/timing.h"
#include "render/model/vector.h"

namespace TN {
namespace Render {

namespace {

// Retains the new value before the old one is released, so storing the same object is harmless.
template <typename T>
void store(T *&field, T *value)
{
    // Compares pointers, not contents: an equal but distinct object still replaces the old one,
    // while storing the current pointer leaves both reference counts alone.
    if (field == value)
        return;
    // The field takes a reference of its own and leaves the caller's alone, which is why
    // take_over_sublayers still unrefs its new array after set_sublayers.
    if (value)
        Object::ref(value);
    // The field already points at the new value when the old one is released, so a release that
    // destroys the old object never leaves the layer holding a dead pointer.
    T *old = field;
    field = value;
    if (old)
        Object::unref(old);
}

bool same_point(DRPoint a, DRPoint b)
{
    return a.x == b.x && a.y == b.y;
}

// Bit positions in the ext's packed word: magnification in bits 0-1, minification in 2-3, edge
// mask in 4-7, gravity in 8-11. take_over_ext shifts by the same numbers, so the two must change
// together.
enum : uint32_t {
    kMagnificationShift = 0,
    kMinificationShift = 2,
    kEdgeMaskShift = 4,
    kGravityShift = 8,
};

} // namespace

// Gives null only when there is no ext and the value is the default. Once an ext exists it is
// returned for default values too, since an earlier value in it has to be overwritten.
LayerExt *Layer::ext_for(bool is_default)
{
    return !_ext && is_default ? nullptr : ext();
}

void Layer::set_contents(Object *contents)
{
    store(_contents, contents);
}

void Layer::set_sublayers(Array *sublayers)
{
    store(_sublayers, sublayers);
}

void Layer::set_animations(Array *animations)
{
    store(_animations, animations);
}

// The size lives in the layer itself and is stored in every case; only the origin needs the ext,
// so a layer with bounds at (0, 0) can do without one.
void Layer::set_bounds(DRRect bounds)
{
    _size = bounds.size;
    LayerExt *e = ext_for(bounds.origin.x == 0 && bounds.origin.y == 0);
    if (!e)
        return;
    e->bounds_origin = bounds.origin;
}

void Layer::set_anchor_point(DRPoint point)
{
    LayerExt *e = ext_for(same_point(point, DRPoint{0.5f, 0.5f}));
    if (!e)
        return;
    e->anchor_point = point;
}

void Layer::set_anchor_point_z(float z)
{
    LayerExt *e = ext_for(z == 0);
    if (!e)
        return;
    e->anchor_point_z = z;
}

void Layer::set_z_position(float z)
{
    LayerExt *e = ext_for(z == 0);
    if (!e)
        return;
    e->z_position = z;
}

void Layer::set_opacity(float opacity)
{
    LayerExt *e = ext_for(opacity == 1);
    if (!e)
        return;
    e->opacity = opacity;
}

void Layer::set_minification_filter_bias(float bias)
{
    LayerExt *e = ext_for(bias == 0);
    if (!e)
        return;
    e->minification_filter_bias = bias;
}

// Null stands for no transform. With an ext present it still goes through store, which releases
// the transform held before.
void Layer::set_transform(Vector *transform)
{
    LayerExt *e = ext_for(!transform);
    if (!e)
        return;
    store(e->transform, transform);
}

void Layer::set_sublayer_transform(Vector *transform)
{
    LayerExt *e = ext_for(!transform);
    if (!e)
        return;
    store(e->sublayer_transform, transform);
}

void Layer::set_contents_transform(Vector *transform)
{
    LayerExt *e = ext_for(!transform);
    if (!e)
        return;
    store(e->contents_transform, transform);
}

void Layer::set_contents_rect(Vector *rect)
{
    LayerExt *e = ext_for(!rect);
    if (!e)
        return;
    store(e->contents_rect, rect);
}

void Layer::set_contents_center(Vector *rect)
{
    LayerExt *e = ext_for(!rect);
    if (!e)
        return;
    store(e->contents_center, rect);
}

void Layer::set_subclass(LayerSubclass *subclass)
{
    LayerExt *e = ext_for(!subclass);
    if (!e)
        return;
    store(e->subclass, subclass);
}

void Layer::set_name(OBStringRef name)
{
    LayerExt *e = ext_for(!name);
    if (!e)
        return;
    // The name is an OB string rather than a render Object, so this repeats the steps of store
    // with OBRetain and OBRelease, in the same order: retain, replace, release.
    if (e->name == name)
        return;
    if (name)
        OBRetain(name);
    OBStringRef old = e->name;
    e->name = name;
    if (old)
        OBRelease(old);
}

void Layer::set_timing(Timing *timing)
{
    LayerExt *e = ext_for(!timing);
    if (!e)
        return;
    store(e->timing, timing);
}

void Layer::set_mask(Layer *mask)
{
    // The field holds an id until the commit resolves it; a layer stored there would never be released.
    if (has_flags(kLayerUnresolvedIds))
        return;
    LayerExt *e = ext_for(!mask);
    if (!e)
        return;
    store(e->mask, mask);
}

void Layer::set_mask_id(uint32_t id)
{
    // On the first id, a mask held as a layer is released while the field still counts as a
    // pointer. The flag must come after, because set_mask returns early once it is set. A later id
    // just overwrites the earlier one.
    if (!has_flags(kLayerUnresolvedIds)) {
        set_mask(nullptr);
        set_flags(this, kLayerUnresolvedIds);
    }
    LayerExt *e = ext_for(id == 0);
    if (!e)
        return;
    e->mask_id = id;
}

// Hands the id over and empties the field, so that the number is not later read as a layer
// pointer. Gives 0 when there is no ext or the field holds no id. The flag stays set, and set_mask
// ignores calls until it is cleared.
uint32_t Layer::take_mask_id()
{
    if (!_ext || !has_flags(kLayerUnresolvedIds))
        return 0;
    const uint32_t id = uint32_t(_ext->mask_id);
    _ext->mask = nullptr;
    return id;
}

void Layer::set_compositing_filter(Filter *filter)
{
    LayerExt *e = ext_for(!filter);
    if (!e)
        return;
    store(e->compositing_filter, filter);
}

void Layer::set_filters(Array *filters)
{
    LayerExt *e = ext_for(!filters);
    if (!e)
        return;
    store(e->filters, filters);
}

void Layer::set_background_filters(Array *filters)
{
    LayerExt *e = ext_for(!filters);
    if (!e)
        return;
    store(e->background_filters, filters);
}

void Layer::set_background_pattern(Object *pattern)
{
    LayerExt *e = ext_for(!pattern);
    if (!e)
        return;
    store(e->background_pattern, pattern);
}

void Layer::set_border_pattern(Object *pattern)
{
    LayerExt *e = ext_for(!pattern);
    if (!e)
        return;
    store(e->border_pattern, pattern);
}

void Layer::set_shadow_color(uint32_t color)
{
    LayerExt *e = ext_for(color == kDefaultShadowColor);
    if (!e)
        return;
    e->shadow_color = color;
}

void Layer::set_shadow_opacity(float opacity)
{
    LayerExt *e = ext_for(opacity == 0);
    if (!e)
        return;
    e->shadow_opacity = opacity;
}

void Layer::set_shadow_offset(DRSize offset)
{
    LayerExt *e = ext_for(offset.width == 0 && offset.height == -3);
    if (!e)
        return;
    e->shadow_offset = offset;
}

void Layer::set_shadow_radius(float radius)
{
    LayerExt *e = ext_for(radius == 3);
    if (!e)
        return;
    e->shadow_radius = radius;
}

void Layer::set_border_color(uint32_t color)
{
    LayerExt *e = ext_for(color == kDefaultBorderColor);
    if (!e)
        return;
    e->border_color = color;
}

void Layer::set_border_width(float width)
{
    // Written as a negated test so that negative widths and NaN count as default along with 0:
    // without an ext they are dropped, but an existing ext stores them as given. set_corner_radius
    // does the same.
    LayerExt *e = ext_for(!(width > 0));
    if (!e)
        return;
    e->border_width = width;
}

void Layer::set_corner_radius(float radius)
{
    LayerExt *e = ext_for(!(radius > 0));
    if (!e)
        return;
    e->corner_radius = radius;
}

void Layer::set_double_sided(bool double_sided)
{
    // Layers are double-sided by default, so it is false that makes the ext. The same holds for
    // set_sorts_sublayers.
    LayerExt *e = ext_for(double_sided);
    if (!e)
        return;
    e->flag_byte = uint8_t(double_sided ? e->flag_byte | LayerExt::kDoubleSided
                                        : e->flag_byte & ~LayerExt::kDoubleSided);
}

void Layer::clear_sorts_sublayers()
{
    set_sorts_sublayers(false);
}

void Layer::set_sorts_sublayers(bool sorts)
{
    LayerExt *e = ext_for(sorts);
    if (!e)
        return;
    e->flag_byte = uint8_t(sorts ? e->flag_byte | LayerExt::kSortsSublayers : e->flag_byte & ~LayerExt::kSortsSublayers);
}

// Stores value in the field of packed that starts at shift; bits is the field's mask before
// shifting, and default_value must fit in it.
void Layer::set_packed_field(uint32_t shift, uint32_t bits, uint32_t value, uint32_t default_value)
{
    // Masking comes before the default test, so callers may pass a whole shifted word, as
    // take_over_ext does. An edge mask of 0x1f becomes 0xf here, which is the default.
    value &= bits;
    LayerExt *e = ext_for(value == default_value);
    if (!e)
        return;
    // Clears the field, then puts the new value in; the shift binds tighter than the or. An edge
    // mask of 0x5 at shift 4 clears 0xf0 and sets 0x50, leaving the filters and gravity as they
    // were.
    e->packed = (e->packed & ~(bits << shift)) | value << shift;
}

void Layer::set_magnification_filter(uint32_t filter)
{
    set_packed_field(kMagnificationShift, 0x3, filter, kFilterLinear);
}

void Layer::set_minification_filter(uint32_t filter)
{
    set_packed_field(kMinificationShift, 0x3, filter, kFilterLinear);
}

void Layer::set_edge_antialiasing_mask(uint32_t mask)
{
    set_packed_field(kEdgeMaskShift, 0xf, mask, 0xf);
}

void Layer::set_contents_gravity(uint32_t gravity)
{
    set_packed_field(kGravityShift, 0xf, gravity, kGravityResize);
}

void Layer::set_object_flag(uint16_t flag, bool on)
{
    if (on)
        set_flags(this, flag);
    else
        clear_flags(this, flag);
}

} // namespace Render
} // namespace TN
