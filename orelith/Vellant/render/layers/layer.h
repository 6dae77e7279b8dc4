#ifndef ORELITH_RENDER_LAYERS_LAYER_H
#define ORELITH_RENDER_LAYERS_LAYER_H

// render/layers/: the committed layer and its kinds: the layer record, its setters, names, values
// read and written by key path, geometry, debug printing and the takeover at commit; the kind base
// (subclass), the emitter and its particle simulation, the gradient and its ramp, the layer host.
// May include render/model/, render/images/, render/context/, geometry/, util/, public headers.

#include "render/model/key-path.h"
#include "render/layers/subclass.h"
#include "render/model/object.h"

#include <Dravia/DRGeometry.h>
#include <Obrion/OBString.h>

#include <cstdint>

struct TNTransform3D;

namespace TN {
namespace Render {

class Array;
class Filter;
class Handle;
class Timing;
class Vector;

// The properties of a layer that most layers leave at their defaults, in a record of their own that
// exists only once one of them differs (Layer::ext). Object fields hold one reference each.
struct LayerExt {
    enum : uint8_t { kDoubleSided = 0x1, kSortsSublayers = 0x2 };

    LayerSubclass *subclass;
    OBStringRef name;
    Timing *timing;
    float opacity;
    float minification_filter_bias;
    DRPoint bounds_origin;
    DRPoint anchor_point;             // in unit coordinates of the bounds
    float anchor_point_z;
    Vector *transform;                // 16 floats; null is the identity
    float z_position;
    Vector *sublayer_transform;       // 16 floats; null is the identity
    Vector *contents_transform;       // affine a b c d tx ty; null is the identity
    Vector *contents_rect;            // x0 y0 x1 y1 of the contents; null is all of it
    Vector *contents_center;          // x0 y0 x1 y1
    Object *background_pattern;       // drawn instead of the background colour
    union {
        Layer *mask;
        uintptr_t mask_id;            // an object id, without reference, while ids are unresolved
    };
    Filter *compositing_filter;
    Array *filters;
    Array *background_filters;
    uint32_t shadow_color;            // packed 0xRRGGBBAA
    float shadow_opacity;
    DRSize shadow_offset;
    float shadow_radius;
    float corner_radius;
    float border_width;
    Object *border_pattern;           // drawn instead of the border colour
    uint32_t border_color;            // packed 0xRRGGBBAA
    uint8_t flag_byte;                // kDoubleSided, kSortsSublayers
    uint32_t packed;                  // filters, edge mask and gravity (Layer's accessors)
};

// The render-side copy of one layer of the object interface. The commit builds a new Layer for every
// changed interface layer, fills it through the setters and hands it to the context, which installs
// it in the layer's handle and lets it take over the property groups that did not change from the
// layer committed before (copy_unchanged_properties). A committed layer is never changed again: the
// update, the layer nodes and the renderer read it without locks from any thread, and animations
// change presentation copies (Layer::copy) private to one evaluation.
//
// Properties most layers use live in the layer; the others in a LayerExt made on the first store of a
// value that differs from its default. A reader of a layer without the record reads the default.
class Layer : public Object, public ObjectType<kTypeLayer>, public X::Allocator {
public:
    // Object flags.
    enum : uint16_t {
        kLayerMasksToBounds = 0x1,
        kLayerHidden = 0x2,
        kLayerTransformLayer = 0x4,
        kLayerGeometryFlipped = 0x8,
        kLayerContentInsideClip = 0x40,   // set by the update: the masksToBounds clip can be skipped
        kLayerProvidesBackdrop = 0x80,    // set by the update: a sublayer filters the backdrop
        kLayerUnresolvedIds = 0x200,      // mask and sublayers still hold object ids
    };
    // Texture filters.
    enum : uint32_t { kFilterNearest = 0, kFilterLinear = 1, kFilterTrilinear = 2, kFilterLanczos = 3 };
    // Contents gravity.
    enum : uint32_t {
        kGravityCenter = 0,
        kGravityTop,
        kGravityBottom,
        kGravityLeft,
        kGravityRight,
        kGravityTopLeft,
        kGravityTopRight,
        kGravityBottomLeft,
        kGravityBottomRight,
        kGravityResize,
        kGravityResizeAspect,
        kGravityResizeAspectFill,
        kGravityCount
    };
    // Property groups of the change mask: a group whose bit is clear is taken over from the layer
    // committed before.
    enum : uint32_t {
        kChangeContents = 0x1,
        kChangeSublayers = 0x2,
        kChangeMask = 0x4,
        kChangePlacement = 0x8,        // position, hidden, opacity, zPosition
        kChangeGeometry = 0x10,        // size, masksToBounds, geometryFlipped, bounds origin, anchor, sorting
        kChangeTransform = 0x20,
        kChangeSublayerTransform = 0x40,
        kChangeContentsTransform = 0x80,
        kChangeContentsRect = 0x100,
        kChangeFilters = 0x200,
        kChangeBackgroundFilters = 0x400,
        kChangeCompositingFilter = 0x800,
        kChangeTiming = 0x1000,
        kChangeShadow = 0x2000,
        kChangeAppearance = 0x8000,    // colours, patterns, name, filters, edges, gravity, border, corners
        kChangeSubclass = 0x10000,
        kChangeContentsCenter = 0x20000,
        kChangeGeometryOnly = 0x40000, // read by the context: the layer node may be kept
    };

    // Count 1, every property at its default, no ext. The caller owns the reference.
    Layer();
    // A presentation copy (count 1) of source: its properties, handle, contents, sublayers and object
    // flags, a copy of its ext (the subclass through LayerSubclass::copy), no animations. Null when
    // memory is short.
    static Layer *copy(const Layer *source);

    uint32_t type() const override { return type_number; }
    void visit(VisitCallback callback, void *context) override;

    // The ext, made with the defaults when missing; null only when memory is short.
    LayerExt *ext();
    const LayerExt *existing_ext() const { return _ext; }
    // The ext's subclass when it has this type number.
    LayerSubclass *subclass_of_type(uint32_t type) const;

    // Fields of the layer.
    uint32_t background_color() const { return _background_color; }
    void set_background_color(uint32_t color) { _background_color = color; }
    Handle *handle() const { return _handle; }
    void set_handle(Handle *handle);
    Object *contents() const { return _contents; }
    DRPoint position() const { return _position; }
    void set_position(DRPoint position) { _position = position; }
    DRSize size() const { return _size; }
    Array *sublayers() const { return _sublayers; }
    Array *animations() const { return _animations; }
    // Origin from the ext (0 0 without), size from the layer.
    DRRect get_bounds() const;

    // Readers of the ext, giving the default without one.
    LayerSubclass *subclass() const { return _ext ? _ext->subclass : nullptr; }
    OBStringRef name() const { return _ext ? _ext->name : nullptr; }
    Timing *timing() const { return _ext ? _ext->timing : nullptr; }
    float opacity() const { return _ext ? _ext->opacity : 1; }
    float minification_filter_bias() const { return _ext ? _ext->minification_filter_bias : 0; }
    DRPoint anchor_point() const { return _ext ? _ext->anchor_point : DRPoint{0.5f, 0.5f}; }
    float anchor_point_z() const { return _ext ? _ext->anchor_point_z : 0; }
    Vector *transform() const { return _ext ? _ext->transform : nullptr; }
    float z_position() const { return _ext ? _ext->z_position : 0; }
    Vector *sublayer_transform() const { return _ext ? _ext->sublayer_transform : nullptr; }
    Vector *contents_transform() const { return _ext ? _ext->contents_transform : nullptr; }
    Vector *contents_rect() const { return _ext ? _ext->contents_rect : nullptr; }
    Vector *contents_center() const { return _ext ? _ext->contents_center : nullptr; }
    Object *background_pattern() const { return _ext ? _ext->background_pattern : nullptr; }
    // The mask layer; null while ids are unresolved (mask_id then holds the id).
    Layer *mask() const { return _ext && !has_flags(kLayerUnresolvedIds) ? _ext->mask : nullptr; }
    uint32_t mask_id() const { return _ext && has_flags(kLayerUnresolvedIds) ? uint32_t(_ext->mask_id) : 0; }
    Filter *compositing_filter() const { return _ext ? _ext->compositing_filter : nullptr; }
    Array *filters() const { return _ext ? _ext->filters : nullptr; }
    Array *background_filters() const { return _ext ? _ext->background_filters : nullptr; }
    uint32_t shadow_color() const { return _ext ? _ext->shadow_color : kDefaultShadowColor; }
    float shadow_opacity() const { return _ext ? _ext->shadow_opacity : 0; }
    DRSize shadow_offset() const { return _ext ? _ext->shadow_offset : DRSize{0, -3}; }
    float shadow_radius() const { return _ext ? _ext->shadow_radius : 3; }
    float corner_radius() const { return _ext ? _ext->corner_radius : 0; }
    float border_width() const { return _ext ? _ext->border_width : 0; }
    Object *border_pattern() const { return _ext ? _ext->border_pattern : nullptr; }
    uint32_t border_color() const { return _ext ? _ext->border_color : kDefaultBorderColor; }
    bool is_double_sided() const { return (flag_byte() & LayerExt::kDoubleSided) != 0; }
    bool sorts_sublayers() const { return (flag_byte() & LayerExt::kSortsSublayers) != 0; }
    uint32_t magnification_filter() const { return packed() & 0x3; }
    uint32_t minification_filter() const { return (packed() >> 2) & 0x3; }
    uint32_t edge_antialiasing_mask() const { return (packed() >> 4) & 0xf; }
    uint32_t contents_gravity() const { return (packed() >> 8) & 0xf; }

    // Setters. Objects are retained (the old value released); storing the default into a layer
    // without ext stores nothing. When the ext cannot be made nothing is stored.
    void set_contents(Object *contents);
    void set_sublayers(Array *sublayers);
    void set_animations(Array *animations);
    void set_bounds(DRRect bounds);
    void set_anchor_point(DRPoint point);
    void set_anchor_point_z(float z);
    void set_z_position(float z);
    void set_opacity(float opacity);
    void set_minification_filter_bias(float bias);
    void set_transform(Vector *transform);
    void set_sublayer_transform(Vector *transform);
    void set_contents_transform(Vector *transform);
    void set_contents_rect(Vector *rect);
    void set_contents_center(Vector *rect);
    void set_subclass(LayerSubclass *subclass);
    void set_name(OBStringRef name);
    void set_timing(Timing *timing);
    // A mask layer; nothing is stored while kLayerUnresolvedIds is set.
    void set_mask(Layer *mask);
    // The object id of the mask layer, kept without a reference; sets kLayerUnresolvedIds (a mask
    // layer stored before is released). The conversion sets the flag only through this, or while
    // the layer has no mask.
    void set_mask_id(uint32_t id);
    // The mask id (0 for none), cleared from the ext, for the commit that resolves it.
    uint32_t take_mask_id();
    void set_compositing_filter(Filter *filter);
    void set_filters(Array *filters);
    void set_background_filters(Array *filters);
    void set_background_pattern(Object *pattern);
    void set_border_pattern(Object *pattern);
    void set_shadow_color(uint32_t color);
    void set_shadow_opacity(float opacity);
    void set_shadow_offset(DRSize offset);
    void set_shadow_radius(float radius);
    void set_border_color(uint32_t color);
    // Values not above 0 (NaN included) are not stored into a layer without ext.
    void set_border_width(float width);
    void set_corner_radius(float radius);
    void set_double_sided(bool double_sided);
    // Always makes the ext.
    void clear_sorts_sublayers();
    void set_magnification_filter(uint32_t filter);
    void set_minification_filter(uint32_t filter);
    // The low 4 bits of the values.
    void set_edge_antialiasing_mask(uint32_t mask);
    void set_contents_gravity(uint32_t gravity);

    // Takes over from previous (the layer committed before under the same handle) every property
    // group whose bit in changes is clear. Sublayers and mask become the layers their handles hold
    // now, so an unchanged parent picks up the newest commit of each sublayer; an array whose
    // layers all are current is shared whole.
    void copy_unchanged_properties(const Layer *previous, uint32_t changes);

    // Placement in the superlayer (null: none). Points are row vectors: p x M maps the layer's
    // bounds coordinates into the superlayer's.
    //
    // True with the offset when the layer reaches its superlayer by a pure translation: no
    // transform, not geometry-flipped, and a superlayer without sublayer transform.
    bool get_translation(const Layer *superlayer, float offset[3]) const;
    // The full layer-to-superlayer matrix. With flip_height the layer is mirrored about
    // y = *flip_height in the superlayer; extra is applied with the sublayer transform, about the
    // superlayer's anchor position.
    void get_transform(TNTransform3D *out, const Layer *superlayer, const float *flip_height,
                       const TNTransform3D *extra) const;
    // The bounds in superlayer coordinates (the bounding box when not a translation).
    DRRect get_frame(const Layer *superlayer) const;
    // The plane {a, b, c, d} of the layer's line y = value in its transformed space.
    void reflection_plane(float y, float plane[4]) const;
    // Contents pixels of this size to layer coordinates: placement by the contents gravity, then
    // the contents transform.
    DRAffineTransform contents_transform(DRSize contents_size) const;
    // Puts the contents placement in front of matrix. With translation_only allowed and a placement
    // that is a pure translation, only the matrix's translation moves and the result is true.
    // scale (may be null) receives the gravity's x and y scale.
    bool contents_matrix(DRSize contents_size, TNTransform3D *matrix, bool translation_only,
                         float scale[2]) const;

    // Animation values: a property named by a key path, exchanged as a short run of floats
    // (colours r g b a in 0..1, rectangles x0 y0 x1 y1, matrices of 16 and affine contents
    // transforms of 6). Only presentation copies are written: a write replaces shared objects
    // (vectors) by new ones and never changes an object another layer may hold.
    //
    // The number of floats written to out, 0 when the path is unknown, the layer has no value for
    // it or capacity is too small (below 4 always; transforms need 16, the contents transform 6).
    // out_buffer, when given, is set to out; a reader handing back a buffer of its own sets it to
    // that buffer, which the caller frees with free when it differs from out.
    uint32_t get_values(KeyPath path, uint32_t capacity, float *out, float **out_buffer) const;
    uint32_t get_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                        float **out_buffer) const;
    // The additive write flag of set_values, and the contents rectangle {x0, y0, x1, y1} a layer
    // without one shows.
    enum : uint32_t { kValuesAdditive = 0x1 };
    static constexpr float kUnitRect[4] = {0, 0, 1, 1};
    // Stores count floats; a count that does not fit the property stores nothing. Bit 0 of flags
    // (kValuesAdditive) is the additive write: transforms become current then given, other values are summed element
    // by element. The whole flag word goes on to the layer's subclass, which receives every key the
    // layer does not know.
    void set_values(KeyPath path, uint32_t flags, uint32_t count, const float *values);
    void set_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                    const float *values);
    // A new 16-float Vector as the transform (key kAtomTransform) or the sublayer transform (key
    // kAtomSublayerTransform): values, or with additive the current matrix (identity without one)
    // followed by values. Other keys store nothing.
    void set_transform_vector(uint32_t key, const float values[16], bool additive);
    // A new 6-float Vector a b c d tx ty as the contents transform, as set_transform_vector.
    void set_affine_vector(const float values[6], bool additive);

    // Render objects by key path. The leading "sublayers", name-or-index pairs lead to a sublayer;
    // one key must remain. "backgroundFilters", "compositingFilter", "contents", "filters" and
    // "sublayers" are the layer's; the Vector keys ("contentsCenter", "contentsRect",
    // "contentsTransform", "sublayerTransform", "transform") read the Vector but are the subclass's
    // to claim; any other path goes whole to the subclass. object_for_key_path adds no reference.
    // A write through a sublayer path is refused, as is a value of the wrong type or null (except
    // for "contents").
    bool has_object_key_path(KeyPath path) const;
    Object *object_for_key_path(KeyPath path) const;
    void set_object_for_key_path(Object *object, KeyPath path);
    // Follows leading "sublayers", name-or-index pairs from *layer while another component follows
    // each pair: the components consumed, *layer the sublayer reached; -1 when a lookup fails.
    static int32_t resolve_sublayer_path(const Layer **layer, uint32_t count, const uint32_t *components);

    // Bits of animation_state, which the layer-tree update ORs into the handle's flag word.
    enum : uint32_t {
        kStateRunningCommitted = 0x100,   // a running animation carrying the commit's flag 0x10
        kStateRunning = 0x200,            // a running animation without it
        kStateRunningFlag20 = 0x400,      // a running animation carrying the commit's flag 0x20
        kStateNextTime = 0x800,           // *next_time was set
        kStateFilling = 0x1000,           // an animation fills before its start or after its end
    };
    // Sums up the timing of the layer's own timing and of its enabled animations at the parent time
    // (and the local time it maps to, with both rates): the bits above, and in *next_time the parent
    // time of the next frame the layer needs (HUGE_VAL for none). Timings cache their end times.
    uint32_t animation_state(double parent_time, double parent_rate, double local_time, double local_rate,
                             double *next_time) const;

    // Prints the layer for TNRenderShow; flags bit 0 prints the head line only.
    void show(int level, uint32_t flags) override;

    // The index of the sublayer that a key-path component names: an index component its number
    // when below the count, a name the first sublayer of that name; -1 for none.
    static int32_t find_sublayer(uint32_t component, const Array *sublayers);

    static constexpr uint32_t kDefaultShadowColor = 0x000000ff;
    static constexpr uint32_t kDefaultBorderColor = 0x000000ff;
    static constexpr uint32_t kDefaultPacked = 0x9f5;   // linear, linear, all edges, resize

private:
    Layer(const Layer &source, LayerExt *ext);
    ~Layer() override;

    // The ext to store a value into: null when the value is the default and there is no ext yet,
    // or when the ext cannot be made.
    LayerExt *ext_for(bool is_default);
    uint8_t flag_byte() const { return _ext ? _ext->flag_byte : LayerExt::kDoubleSided | LayerExt::kSortsSublayers; }
    uint32_t packed() const { return _ext ? _ext->packed : kDefaultPacked; }
    void set_packed_field(uint32_t shift, uint32_t bits, uint32_t value, uint32_t default_value);
    // Paths of two or more components into a part of one property: the floats read (-1 when the
    // first component names no such property), or false when it names none.
    int32_t get_part_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                            float **out_buffer) const;
    bool set_part_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                         const float *values);
    // The same for paths through linked objects: filter parameters and sublayers.
    int32_t get_linked_values(uint32_t count, const uint32_t *components, uint32_t capacity, float *out,
                              float **out_buffer) const;
    bool set_linked_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                           const float *values);
    void set_sorts_sublayers(bool sorts);
    void set_object_flag(uint16_t flag, bool on);
    void take_over_sublayers(const Layer *previous);
    void take_over_mask(const Layer *previous);
    void take_over_ext(const LayerExt &previous, uint32_t changes);

    uint32_t _background_color;   // packed 0xRRGGBBAA, premultiplied
    LayerExt *_ext;
    Handle *_handle;
    Object *_contents;
    DRPoint _position;
    DRSize _size;
    Array *_sublayers;            // object ids (raw values) while kLayerUnresolvedIds is set
    Array *_animations;
};

// The placement of contents of contents_size in rect by a contents gravity. Gravities beyond the
// named ones, and contents without area under the resizing gravities, give the identity.
DRAffineTransform gravity_transform(const DRRect &rect, DRSize contents_size, uint32_t gravity);

// Names of the contents gravities and texture filters, through their atoms. A string that names
// none gives gravity 0 (center) and filter 1 (linear); a number beyond the names gives null.
uint32_t gravity_from_string(OBStringRef string);
OBStringRef gravity_string(uint32_t gravity);
uint32_t filter_mode_from_string(OBStringRef string);
OBStringRef filter_mode_string(uint32_t filter);

} // namespace Render
} // namespace TN

#endif
