// The layer's debug description: a head line with its placement, then one item per property that
// differs from its default, in a fixed order, so that two descriptions compare line by line.

#include "render/layers/layer.h"

#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/model/show.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "x-log.h"

namespace TN {
namespace Render {

namespace {

// "(label " then the object's show one level deeper, then ")", on a new line.
void show_item(int level, const char *label, Object *object, uint32_t flags)
{
    // Items sit one level below the layer's head line, and the object gets that same level, so
    // whatever it nests is indented further still.
    show_indent(level + 1);
    x_log("(%s ", label);
    show_object(object, level + 1, flags);
    x_log(")");
}

void show_line(int level)
{
    show_indent(level + 1);
}

void show_gravity(int level, uint32_t gravity)
{
    show_line(level);
    x_log("(contentsGravity ");
    // Numbers that have a name print as text, such as 9 as resize.
    if (OBStringRef name = gravity_string(gravity))
        show_string(name);
    else
        x_log("%u", gravity); // the animated numbers beyond the names have none
    x_log(")");
}

void show_filter_mode(int level, const char *label, uint32_t filter)
{
    show_line(level);
    x_log("(%s ", label);
    // The filter fields are two bits wide, and filter_mode_string names all four values, so no
    // fallback to a number is needed here.
    show_string(filter_mode_string(filter));
    x_log(")");
}

// Expands the vector to a full 4x4 matrix of 16 floats in a local buffer, so the output has the
// same form however the vector stores its transform.
void show_matrix_of(int level, const Vector *vector, const char *label)
{
    float m[16];
    vector->transform(m);
    show_matrix(level, m, label);
}

// Prints the 2-D affine form, in the order a, b, c, d, tx, ty. Layer::show uses it for the
// contents transform only.
void show_affine_of(int level, const Vector *vector, const char *label)
{
    const DRAffineTransform t = vector->affine();
    const float a[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    show_affine(level, a, label);
}

} // namespace

// Writes one parenthesised expression, calling itself through show_item for the mask and
// sublayers. Each default tested below must agree with the one the matching setter passes to
// ext_for; otherwise a layer without ext would list properties nobody set.
void Layer::show(int level, uint32_t flags)
{
    const DRRect bounds = get_bounds();
    const DRPoint anchor = anchor_point();
    // Position with z, then bounds as origin and size, then anchor point with z. A 100 by 50 layer
    // at (10, 20) with other values default begins "(layer [10 20 0] [0 0 100 50] [0.5 0.5 0]".
    // The parenthesis stays open for the items.
    x_log("(%slayer [%g %g %g] [%g %g %g %g] [%g %g %g]", has_flags(kLayerTransformLayer) ? "transform-" : "",
          _position.x, _position.y, z_position(), bounds.origin.x, bounds.origin.y, bounds.size.width,
          bounds.size.height, anchor.x, anchor.y, anchor_point_z());
    // Bit 0x1 asks for the head line alone, so the parenthesis is closed here. Nested objects are
    // reached only with the bit clear, and they get the same flags.
    if (flags & 0x1) {
        x_log(")");
        return;
    }
    if (OBStringRef layer_name = name()) {
        show_line(level);
        x_log("(name ");
        show_string(layer_name);
        x_log(")");
    }
    if (has_flags(kLayerHidden)) {
        show_line(level);
        x_log("(hidden true)");
    }
    if (has_flags(kLayerMasksToBounds)) {
        show_line(level);
        x_log("(masksToBounds true)");
    }
    // The default 15 has all four edge bits set. The mask is printed in hex, so 10 shows as a.
    if (edge_antialiasing_mask() != 15) {
        show_line(level);
        x_log("(edgeAntialiasingMask %x)", edge_antialiasing_mask());
    }
    if (contents_gravity() != kGravityResize)
        show_gravity(level, contents_gravity());
    if (const Vector *t = transform())
        show_matrix_of(level, t, "transform");
    if (const Vector *t = sublayer_transform())
        show_matrix_of(level, t, "sublayerTransform");
    if (opacity() != 1) {
        show_line(level);
        x_log("(opacity %g)", opacity());
    }
    if (corner_radius() != 0) {
        show_line(level);
        x_log("(cornerRadius %g)", corner_radius());
    }
    // A pattern takes the place of the plain colour: when both are set only the pattern is listed,
    // under the same label. The border colour below works the same way.
    if (Object *pattern = background_pattern()) {
        show_item(level, "backgroundColor", pattern, flags);
    } else if (_background_color != 0) {
        show_line(level);
        x_log("(backgroundColor #%08x)", _background_color);
    }
    if (border_width() != 0) {
        show_line(level);
        x_log("(borderWidth %g)", border_width());
    }
    if (Object *pattern = border_pattern()) {
        show_item(level, "borderColor", pattern, flags);
    } else if (border_color() != kDefaultBorderColor) {
        show_line(level);
        x_log("(borderColor #%08x)", border_color());
    }
    // The timing gets its line here but no label, unlike the objects that go through show_item.
    if (Timing *layer_timing = timing()) {
        show_line(level);
        layer_timing->show(level + 1, flags);
    }
    if (_contents)
        show_item(level, "contents", _contents, flags);
    if (magnification_filter() != kFilterLinear)
        show_filter_mode(level, "magnificationFilter", magnification_filter());
    if (minification_filter() != kFilterLinear)
        show_filter_mode(level, "minificationFilter", minification_filter());
    // Listed as lodBias, not under the property's own name, which matters when searching the
    // output.
    if (minification_filter_bias() != 0) {
        show_line(level);
        x_log("(lodBias %g)", minification_filter_bias());
    }
    // Contents transforms are shown in affine form, unlike the layer and sublayer transforms
    // above, which print as full matrices.
    if (const Vector *t = contents_transform())
        show_affine_of(level, t, "contentsTransform");
    if (Vector *rect = contents_rect())
        show_item(level, "contentsRect", rect, flags);
    if (Vector *rect = contents_center())
        show_item(level, "contentsCenter", rect, flags);
    if (shadow_color() != kDefaultShadowColor) {
        show_line(level);
        x_log("(shadowColor #%08x)", shadow_color());
    }
    if (shadow_opacity() != 0) {
        show_line(level);
        x_log("(shadowOpacity %g)", shadow_opacity());
    }
    if (shadow_radius() != 3) {
        show_line(level);
        x_log("(shadowRadius %g)", shadow_radius());
    }
    // The default offset is (0, -3), not zero, so a shadow offset of (0, 0) is listed.
    const DRSize offset = shadow_offset();
    if (offset.width != 0 || offset.height != -3) {
        show_line(level);
        x_log("(shadowOffset [%g %g])", offset.width, offset.height);
    }
    if (Layer *layer_mask = mask())
        show_item(level, "mask", layer_mask, flags);
    // Sublayers are left out while the layer is flagged as holding unresolved ids, since walking
    // them calls show on each entry as an object.
    if (_sublayers && !has_flags(kLayerUnresolvedIds))
        show_item(level, "sublayers", _sublayers, flags);
    if (Array *list = filters())
        show_item(level, "filters", list, flags);
    if (Array *list = background_filters())
        show_item(level, "backgroundFilters", list, flags);
    if (Filter *filter = compositing_filter())
        show_item(level, "compositingFilter", filter, flags);
    if (_animations)
        show_item(level, "animations", _animations, flags);
    if (LayerSubclass *kind = subclass())
        show_item(level, "subclass", kind, flags);
    // Closes the parenthesis opened by the head line; each item above has closed its own.
    x_log(")");
}

} // namespace Render
} // namespace TN
