// The setters of a render layer, used by the commit's conversion and by animated key paths. A store of
// the default value into a layer without ext returns without making it.

#include "render/render-layer.h"

#include "render/render-array.h"
#include "render/render-filter.h"
#include "render/render-timing.h"
#include "render/render-vector.h"

namespace TN {
namespace Render {

namespace {

// Retains the new value before the old one is released, so storing the same object is harmless.
template <typename T>
void store(T *&field, T *value)
{
    if (field == value)
        return;
    if (value)
        Object::ref(value);
    // The field already holds the new value when the old object is released, so code run by that
    // release cannot find a stale pointer in it.
    T *old = field;
    field = value;
    if (old)
        Object::unref(old);
}

bool same_point(DRPoint a, DRPoint b)
{
    return a.x == b.x && a.y == b.y;
}

// Bit positions inside the ext's packed word: two 2-bit filters at 0 and 2, the 4-bit edge mask at
// 4 and the 4-bit gravity at 8. The widths the setters pass to set_packed_field must agree with
// these, or neighbouring fields overwrite each other.
enum : uint32_t {
    kMagnificationShift = 0,
    kMinificationShift = 2,
    kEdgeMaskShift = 4,
    kGravityShift = 8,
};

} // namespace

// The ext to store a value into: null when the value is the default and there is no ext yet, or
// when the ext cannot be made.
#define LAYER_EXT_FOR(is_default) \
    LayerExt *e = (!_ext && (is_default)) ? nullptr : ext(); \
    if (!e)                                                  \
        return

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

void Layer::set_bounds(DRRect bounds)
{
    // The size is a field of the layer itself and has to be stored first: the macro leaves the
    // method when the origin is (0, 0) and there is no ext.
    _size = bounds.size;
    LAYER_EXT_FOR(bounds.origin.x == 0 && bounds.origin.y == 0);
    e->bounds_origin = bounds.origin;
}

void Layer::set_anchor_point(DRPoint point)
{
    // The default anchor is the centre, (0.5, 0.5). Once an ext exists the default is written like
    // any other value, which is how an earlier anchor is reset.
    LAYER_EXT_FOR(same_point(point, DRPoint{0.5f, 0.5f}));
    e->anchor_point = point;
}

void Layer::set_anchor_point_z(float z)
{
    LAYER_EXT_FOR(z == 0);
    e->anchor_point_z = z;
}

void Layer::set_z_position(float z)
{
    LAYER_EXT_FOR(z == 0);
    e->z_position = z;
}

void Layer::set_opacity(float opacity)
{
    LAYER_EXT_FOR(opacity == 1);
    e->opacity = opacity;
}

void Layer::set_minification_filter_bias(float bias)
{
    LAYER_EXT_FOR(bias == 0);
    e->minification_filter_bias = bias;
}

void Layer::set_transform(Vector *transform)
{
    // Null stands for no transform. With an ext present, storing null releases the old vector and
    // keeps the ext.
    LAYER_EXT_FOR(!transform);
    store(e->transform, transform);
}

void Layer::set_sublayer_transform(Vector *transform)
{
    LAYER_EXT_FOR(!transform);
    store(e->sublayer_transform, transform);
}

void Layer::set_contents_transform(Vector *transform)
{
    LAYER_EXT_FOR(!transform);
    store(e->contents_transform, transform);
}

void Layer::set_contents_rect(Vector *rect)
{
    LAYER_EXT_FOR(!rect);
    store(e->contents_rect, rect);
}

void Layer::set_contents_center(Vector *rect)
{
    LAYER_EXT_FOR(!rect);
    store(e->contents_center, rect);
}

void Layer::set_subclass(LayerSubclass *subclass)
{
    LAYER_EXT_FOR(!subclass);
    store(e->subclass, subclass);
}

void Layer::set_name(OBStringRef name)
{
    LAYER_EXT_FOR(!name);
    // Compared by pointer: an equal string in another object replaces the old one.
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
    LAYER_EXT_FOR(!timing);
    store(e->timing, timing);
}

void Layer::set_mask(Layer *mask)
{
    // The field holds an id until the commit resolves it; a layer stored there would never be released.
    if (has_flags(kLayerUnresolvedIds))
        return;
    LAYER_EXT_FOR(!mask);
    store(e->mask, mask);
}

void Layer::set_mask_id(uint32_t id)
{
    if (!has_flags(kLayerUnresolvedIds)) {
        // A mask layer already held is released before the flag goes up. In the other order
        // set_mask would return at once and the id would overwrite a pointer that still owns a
        // reference.
        set_mask(nullptr);
        set_flags(this, kLayerUnresolvedIds);
    }
    LAYER_EXT_FOR(id == 0);
    // Ids carry no reference, so a later id simply replaces an earlier one.
    e->mask_id = id;
}

uint32_t Layer::take_mask_id()
{
    // Setting id 0 on a layer without ext raises the flag but makes no ext, hence both tests; 0
    // means no mask.
    if (!_ext || !has_flags(kLayerUnresolvedIds))
        return 0;
    const uint32_t id = uint32_t(_ext->mask_id);
    // Clears the id so that the field can take a layer pointer. The flag stays up here, and
    // set_mask ignores its argument for as long as it does.
    _ext->mask = nullptr;
    return id;
}

void Layer::set_compositing_filter(Filter *filter)
{
    LAYER_EXT_FOR(!filter);
    store(e->compositing_filter, filter);
}

void Layer::set_filters(Array *filters)
{
    LAYER_EXT_FOR(!filters);
    store(e->filters, filters);
}

void Layer::set_background_filters(Array *filters)
{
    LAYER_EXT_FOR(!filters);
    store(e->background_filters, filters);
}

void Layer::set_background_pattern(Object *pattern)
{
    LAYER_EXT_FOR(!pattern);
    store(e->background_pattern, pattern);
}

void Layer::set_border_pattern(Object *pattern)
{
    LAYER_EXT_FOR(!pattern);
    store(e->border_pattern, pattern);
}

void Layer::set_shadow_color(uint32_t color)
{
    LAYER_EXT_FOR(color == kDefaultShadowColor);
    e->shadow_color = color;
}

void Layer::set_shadow_opacity(float opacity)
{
    LAYER_EXT_FOR(opacity == 0);
    e->shadow_opacity = opacity;
}

void Layer::set_shadow_offset(DRSize offset)
{
    // The default offset is (0, -3), so an offset of (0, 0) is a real value and makes an ext.
    LAYER_EXT_FOR(offset.width == 0 && offset.height == -3);
    e->shadow_offset = offset;
}

void Layer::set_shadow_radius(float radius)
{
    // The default radius is 3, not 0; a radius of 0 has to be stored.
    LAYER_EXT_FOR(radius == 3);
    e->shadow_radius = radius;
}

void Layer::set_border_color(uint32_t color)
{
    LAYER_EXT_FOR(color == kDefaultBorderColor);
    e->border_color = color;
}

void Layer::set_border_width(float width)
{
    // Written as a negated comparison so that NaN counts as the default along with zero and
    // negative widths. This only decides whether an ext is made; an existing ext receives the
    // width as given.
    LAYER_EXT_FOR(!(width > 0));
    e->border_width = width;
}

void Layer::set_corner_radius(float radius)
{
    LAYER_EXT_FOR(!(radius > 0));
    e->corner_radius = radius;
}

void Layer::set_double_sided(bool double_sided)
{
    // True is the default, so only turning the flag off can make an ext.
    LAYER_EXT_FOR(double_sided);
    e->flag_byte = uint8_t(double_sided ? e->flag_byte | LayerExt::kDoubleSided
                                        : e->flag_byte & ~LayerExt::kDoubleSided);
}

void Layer::clear_sorts_sublayers()
{
    set_sorts_sublayers(false);
}

void Layer::set_sorts_sublayers(bool sorts)
{
    LAYER_EXT_FOR(sorts);
    e->flag_byte = uint8_t(sorts ? e->flag_byte | LayerExt::kSortsSublayers : e->flag_byte & ~LayerExt::kSortsSublayers);
}

void Layer::set_packed_field(uint32_t shift, uint32_t bits, uint32_t value, uint32_t default_value)
{
    // Masked before the comparison, so the default test sees the value that would be stored and
    // extra bits cannot reach the next field. An edge mask of 0x1f becomes 0xf, which is the
    // default.
    value &= bits;
    LAYER_EXT_FOR(value == default_value);
    // Clears the field, then inserts the value; the shift binds tighter than the or. Gravity 5
    // clears 0xf00 and sets 0x500.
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
    // These flags live in the object's own flag word, so no ext is needed for either state.
    if (on)
        set_flags(this, flag);
    else
        clear_flags(this, flag);
}

} // namespace Render
} // namespace TN
