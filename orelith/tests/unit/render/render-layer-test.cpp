/*
 * Checks how a layer stores its properties, who owns the objects in it, how it is copied and how a
 * new layer takes over what did not change from the previous one. Less common values live in an
 * ext block that setters do not make for a default value, so many cases look at existing_ext()
 * besides the getters. In a takeover a clear bit in the change mask means that the group comes
 * from the previous layer. Sublayers and masks are looked up through their handles, so the new
 * layer gets each handle's current layer.
 */
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/context/handle.h"
#include "render/model/key-path.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/model/vector.h"
#include "render-test-support.h"

#include <Orelith/TNAtom.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace TN::Render;
using RenderTest::TestObject;

namespace {

OBStringRef text(const char *s)
{
    // The caller owns the new string and has to release it with OBRelease.
    return OBStringCreateWithCString(nullptr, s, kOBStringEncodingDefault8Bit);
}

std::string c_string(OBStringRef string)
{
    // A null string becomes an empty one, so that group can also print a layer without a name.
    return string ? OBStringGetCStringPtr(string, kOBStringEncodingUTF8) : "";
}

// A layer kind that makes its own object for copies, or shares itself.
class TestSubclass : public LayerSubclass, public X::Allocator {
public:
    explicit TestSubclass(bool own_copies) : _own_copies(own_copies) {}
    uint32_t type() const override { return kTypeGradient; }
    // The inherited copy hands back the same object with one more reference, which the count of 3
    // in the copy test relies on.
    LayerSubclass *copy() override { return _own_copies ? new TestSubclass(true) : LayerSubclass::copy(); }

private:
    bool _own_copies;
};

TEST(RenderLayer, DefaultsWithoutExt)
{
    auto *layer = new Layer;
    // Each setter is given the default value, which must be recognised as such and not stored;
    // otherwise plain layers would all pay for an ext.
    layer->set_opacity(1);
    layer->set_anchor_point(DRPoint{0.5f, 0.5f});
    layer->set_shadow_offset(DRSize{0, -3});
    layer->set_anchor_point_z(0);
    layer->set_z_position(0);
    layer->set_minification_filter_bias(0);
    layer->set_transform(nullptr);
    layer->set_name(nullptr);
    layer->set_shadow_color(0x000000ff);
    layer->set_shadow_opacity(0);
    layer->set_shadow_radius(3);
    layer->set_border_color(0x000000ff);
    layer->set_double_sided(true);
    layer->set_magnification_filter(1);
    layer->set_minification_filter(1);
    layer->set_edge_antialiasing_mask(0x1f);   // only the low four bits count: 15
    // Gravity 9 is "resize" and filter 1 is "linear" in the name tables at the end.
    layer->set_contents_gravity(9);
    layer->set_mask(nullptr);
    EXPECT_EQ(layer->existing_ext(), nullptr);

    // With no ext to read from, the getters have to supply the same defaults themselves.
    EXPECT_EQ(layer->shadow_radius(), 3);
    EXPECT_EQ(layer->shadow_color(), 0x000000ffu);
    EXPECT_EQ(layer->border_color(), 0x000000ffu);
    EXPECT_EQ(layer->contents_gravity(), 9u);
    EXPECT_EQ(layer->magnification_filter(), 1u);
    EXPECT_EQ(layer->minification_filter(), 1u);
    EXPECT_EQ(layer->edge_antialiasing_mask(), 15u);
    EXPECT_TRUE(layer->is_double_sided());
    EXPECT_TRUE(layer->sorts_sublayers());
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_EQ(layer->anchor_point().x, 0.5f);
    EXPECT_EQ(layer->shadow_offset().height, -3);
    EXPECT_EQ(layer->background_color(), 0u);
    EXPECT_EQ(layer->flags(), 0);
    Object::unref(layer);
}

TEST(RenderLayer, BorderWidthAndCornerRadiusNotAboveZeroMakeNoExt)
{
    // NAN belongs in this list because it compares false with everything: a test for "above zero"
    // rejects it, while a test for "equal to zero" would let it through and make an ext.
    for (float value : {0.0f, -1.0f, NAN}) {
        auto *layer = new Layer;
        layer->set_border_width(value);
        layer->set_corner_radius(value);
        EXPECT_EQ(layer->existing_ext(), nullptr) << value;
        Object::unref(layer);
    }
    auto *layer = new Layer;
    // An opacity other than 1 brings the ext into being. From then on even -1 is stored as given,
    // since there is no allocation left to avoid.
    layer->set_opacity(0.5f);
    ASSERT_NE(layer->existing_ext(), nullptr);
    layer->set_border_width(-1);
    EXPECT_EQ(layer->border_width(), -1);
    Object::unref(layer);
}

TEST(RenderLayer, BoundsOriginGoesIntoTheExt)
{
    auto *layer = new Layer;
    // The size has a place in the layer itself; only an origin other than 0, 0 needs the ext.
    layer->set_bounds(DRRect{{0, 0}, {20, 10}});
    EXPECT_EQ(layer->existing_ext(), nullptr);
    EXPECT_EQ(layer->size().width, 20);
    layer->set_bounds(DRRect{{5, 5}, {30, 40}});
    ASSERT_NE(layer->existing_ext(), nullptr);
    const DRRect bounds = layer->get_bounds();
    EXPECT_EQ(bounds.origin.x, 5);
    EXPECT_EQ(bounds.origin.y, 5);
    EXPECT_EQ(bounds.size.height, 40);
    Object::unref(layer);
}

TEST(RenderLayer, SortsSublayersIsClearedIntoANewExt)
{
    auto *layer = new Layer;
    layer->clear_sorts_sublayers();
    ASSERT_NE(layer->existing_ext(), nullptr);
    EXPECT_FALSE(layer->sorts_sublayers());
    // A new ext must start with the defaults of the other fields, so clearing one flag may not
    // take the double-sided one along.
    EXPECT_TRUE(layer->is_double_sided());
    Object::unref(layer);
}

TEST(RenderLayer, PackedFieldsKeepTheirLowBits)
{
    auto *layer = new Layer;
    // Four bits are kept: 0x13 is 10011 in binary and leaves 0011, which is 3.
    layer->set_edge_antialiasing_mask(0x13);
    // Gravity also keeps four bits: 0x1b is 11011 and leaves 1011, which is 11.
    layer->set_contents_gravity(0x1b);
    layer->set_magnification_filter(0);
    // The filter keeps two bits, so 7 becomes 3. A neighbouring field that took the overflow would
    // show up in the other checks.
    layer->set_minification_filter(7);
    EXPECT_EQ(layer->edge_antialiasing_mask(), 3u);
    EXPECT_EQ(layer->contents_gravity(), 11u);
    EXPECT_EQ(layer->magnification_filter(), 0u);
    EXPECT_EQ(layer->minification_filter(), 3u);
    Object::unref(layer);
}

TEST(RenderLayer, ObjectsAreRetainedAndReleased)
{
    int destroyed = 0;
    auto *contents = new TestObject(kTypeImage, &destroyed);
    auto *pattern = new TestObject(kTypePattern, &destroyed);
    auto *layer = new Layer;
    layer->set_contents(contents);
    layer->set_contents(contents);
    layer->set_background_pattern(pattern);
    // One reference is the test's and one the layer's. Setting the same contents a second time
    // must not add another, nor drop the object in between.
    EXPECT_EQ(Object::ref_count(contents), 2u);
    Object::unref(contents);
    Object::unref(pattern);
    EXPECT_EQ(destroyed, 0);
    layer->set_background_pattern(nullptr);
    // The test has already given up its reference to the pattern, so replacing it in the layer
    // destroys it at once.
    EXPECT_EQ(destroyed, 1);
    Object::unref(layer);
    EXPECT_EQ(destroyed, 2);
}

void note_visit(Shmem *block, void *context)
{
    static_cast<std::vector<Shmem *> *>(context)->push_back(block);
}

// Reports itself as a shared-memory block.
class Block : public TestObject {
public:
    // The cast only carries the object's identity to the callback; note_visit stores the pointer
    // and never reads through it.
    void visit(VisitCallback callback, void *context) override { callback(reinterpret_cast<Shmem *>(this), context); }
};

TEST(RenderLayer, VisitsContentsThenPatterns)
{
    auto *layer = new Layer;
    Block *contents = new Block, *background = new Block, *border = new Block;
    // The setters run in the reverse of the expected order, so the result shows the order of visit
    // and not that of the calls.
    layer->set_border_pattern(border);
    layer->set_background_pattern(background);
    layer->set_contents(contents);
    std::vector<Shmem *> seen;
    layer->visit(note_visit, &seen);
    EXPECT_EQ(seen, (std::vector<Shmem *>{reinterpret_cast<Shmem *>(contents), reinterpret_cast<Shmem *>(background),
                                          reinterpret_cast<Shmem *>(border)}));
    Object::unref(layer);
    for (Object *o : {static_cast<Object *>(contents), static_cast<Object *>(background), static_cast<Object *>(border)})
        Object::unref(o);
}

TEST(RenderLayer, MaskIdsAreNotReleased)
{
    auto *layer = new Layer;
    layer->set_mask_id(0x1234);
    // The flag marks the mask as a number rather than an object. While it is set, mask() must
    // answer null, or a caller would use 0x1234 as a pointer.
    EXPECT_TRUE(layer->has_flags(Layer::kLayerUnresolvedIds));
    EXPECT_EQ(layer->mask_id(), 0x1234u);
    EXPECT_EQ(layer->mask(), nullptr);
    Object::unref(layer);   // no release of 0x1234

    auto *resolved = new Layer, *mask = new Layer;
    resolved->set_mask_id(7);
    // The order matters when an id is resolved: the id is taken out first, then the flag is
    // cleared, and only then is the real mask stored and retained.
    EXPECT_EQ(resolved->take_mask_id(), 7u);
    Object::clear_flags(resolved, Layer::kLayerUnresolvedIds);
    resolved->set_mask(mask);
    EXPECT_EQ(resolved->mask(), mask);
    EXPECT_EQ(Object::ref_count(mask), 2u);
    Object::unref(resolved);
    EXPECT_EQ(Object::ref_count(mask), 1u);
    Object::unref(mask);
}

TEST(RenderLayer, CopyTakesPropertiesAndExtButNoAnimations)
{
    auto *kind = new TestSubclass(true);
    auto *shared_kind = new TestSubclass(false);
    auto *source = new Layer;
    auto *contents = new TestObject(kTypeImage);
    auto *animations = Array::new_array(0, nullptr, false);
    source->set_contents(contents);
    // Animations are set on the source so that the null found in the copy is a real result and not
    // just an unset field.
    source->set_animations(animations);
    source->set_background_color(0x11223344);
    source->set_position(DRPoint{3, 4});
    source->set_opacity(0.25f);
    OBStringRef name = text("name");
    source->set_name(name);
    source->set_subclass(kind);
    Object::set_flags(source, Layer::kLayerHidden | Layer::kLayerMasksToBounds);

    Layer *copy = Layer::copy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->contents(), contents);
    EXPECT_EQ(copy->animations(), nullptr);
    EXPECT_EQ(copy->background_color(), 0x11223344u);
    EXPECT_EQ(copy->position().y, 4);
    EXPECT_EQ(copy->opacity(), 0.25f);
    EXPECT_EQ(copy->name(), name);
    EXPECT_NE(copy->subclass(), nullptr);
    EXPECT_NE(copy->subclass(), kind);   // a kind with its own copy gives the copy its own object
    EXPECT_EQ(copy->flags(), source->flags());
    // Each layer needs an ext of its own; with a shared one, a later setter on the copy would
    // change the source too.
    EXPECT_NE(copy->existing_ext(), source->existing_ext());

    source->set_subclass(shared_kind);
    Layer *second = Layer::copy(source);
    EXPECT_EQ(second->subclass(), shared_kind);
    // The three references belong to the test, the source and the second copy.
    EXPECT_EQ(Object::ref_count(shared_kind), 3u);

    Object::unref(second);
    Object::unref(copy);
    Object::unref(source);
    // Every layer that held the contents is gone, so only the creation reference is left; a higher
    // count would mean that a copy leaked one.
    EXPECT_EQ(Object::ref_count(contents), 1u);
    OBRelease(name);
    Object::unref(contents);
    Object::unref(animations);
    Object::unref(kind);
    Object::unref(shared_kind);
}

// Everything a layer holds, grouped by the change-mask bit that governs it.
struct Values {
    // The position in this list is the key that full_layer passes to object(), so the order of the
    // entries below must stay in step with it.
    std::vector<Object *> objects;
    OBStringRef name;
    Layer *mask;

    Values() : name(text("named")), mask(new Layer)
    {
        // Zeros are enough for all vectors, since the groups are compared by pointer and never by
        // the numbers inside.
        const float floats[16] = {};
        objects = {new TestObject(kTypeImage),
                   Vector::new_vector(16, floats),
                   Vector::new_vector(16, floats),
                   Vector::new_vector(6, floats),
                   Vector::new_vector(4, floats),
                   Array::new_array(0, nullptr, false),
                   Array::new_array(0, nullptr, false),
                   new Filter(TNInternAtomWithCString("gaussianBlur"), nullptr, 0, nullptr, nullptr, false),
                   new Timing,
                   new TestObject(kTypePattern),
                   new TestObject(kTypePattern),
                   new TestSubclass(false),
                   Vector::new_vector(4, floats)};
    }
    ~Values()
    {
        // Layers that hold these objects have references of their own, so this drops only the
        // creation references.
        for (Object *o : objects)
            Object::unref(o);
        OBRelease(name);
        Object::unref(mask);
    }
    template <typename T>
    T *object(int i)
    {
        // The cast is unchecked: the index has to name an entry that really is a T.
        return static_cast<T *>(objects[i]);
    }
};

// A layer with a value different from the default in every group.
Layer *full_layer(Values &v)
{
    auto *layer = new Layer;
    layer->set_contents(v.objects[0]);
    layer->set_position(DRPoint{1, 2});
    layer->set_opacity(0.5f);
    layer->set_z_position(3);
    // The origin 4, 5 is not zero, so the part of the geometry that lives in the ext is covered as
    // well as the size.
    layer->set_bounds(DRRect{{4, 5}, {6, 7}});
    layer->set_anchor_point(DRPoint{0, 1});
    layer->set_anchor_point_z(8);
    layer->clear_sorts_sublayers();
    layer->set_transform(v.object<Vector>(1));
    layer->set_sublayer_transform(v.object<Vector>(2));
    layer->set_contents_transform(v.object<Vector>(3));
    layer->set_contents_rect(v.object<Vector>(4));
    layer->set_filters(v.object<Array>(5));
    layer->set_background_filters(v.object<Array>(6));
    layer->set_compositing_filter(v.object<Filter>(7));
    layer->set_timing(v.object<Timing>(8));
    layer->set_shadow_color(0x10203040);
    layer->set_shadow_opacity(0.75f);
    layer->set_shadow_offset(DRSize{2, 2});
    layer->set_shadow_radius(9);
    layer->set_background_color(0xff0000ff);
    layer->set_name(v.name);
    layer->set_background_pattern(v.objects[9]);
    layer->set_minification_filter_bias(0.5f);
    // The defaults are 1 for both filters, 15 for the edge mask and 9 for the gravity, so 0, 2, 3
    // and 4 all differ from them.
    layer->set_magnification_filter(0);
    layer->set_minification_filter(2);
    layer->set_edge_antialiasing_mask(3);
    layer->set_contents_gravity(4);
    layer->set_border_color(0x00ff00ff);
    layer->set_border_pattern(v.objects[10]);
    layer->set_border_width(2);
    layer->set_corner_radius(5);
    layer->set_double_sided(false);
    layer->set_subclass(v.object<LayerSubclass>(11));
    layer->set_contents_center(v.object<Vector>(12));
    // The flags fall into two groups: hidden goes with the placement, the other two with the
    // geometry.
    Object::set_flags(layer, Layer::kLayerHidden | Layer::kLayerMasksToBounds | Layer::kLayerGeometryFlipped);
    return layer;
}

// A text of the values of one group of a layer.
std::string group(const Layer *l, uint32_t bit)
{
    // Objects are printed as addresses, so two texts agree only if both layers hold the very same
    // object. A bit without a case gives an empty text.
    std::ostringstream s;
    switch (bit) {
    case Layer::kChangeContents: s << l->contents(); break;
    case Layer::kChangePlacement:
        s << l->position().x << l->position().y << l->has_flags(Layer::kLayerHidden) << l->opacity() << l->z_position();
        break;
    case Layer::kChangeGeometry:
        // This group draws on three places: the size in the layer, the flag bits, and the origin
        // and anchor in the ext.
        s << l->size().width << l->size().height << l->has_flags(Layer::kLayerMasksToBounds)
          << l->has_flags(Layer::kLayerGeometryFlipped) << l->get_bounds().origin.x << l->get_bounds().origin.y
          << l->anchor_point().x << l->anchor_point().y << l->anchor_point_z() << l->sorts_sublayers();
        break;
    case Layer::kChangeTransform: s << l->transform(); break;
    case Layer::kChangeSublayerTransform: s << l->sublayer_transform(); break;
    case Layer::kChangeContentsTransform: s << l->contents_transform(); break;
    case Layer::kChangeContentsRect: s << l->contents_rect(); break;
    case Layer::kChangeFilters: s << l->filters(); break;
    case Layer::kChangeBackgroundFilters: s << l->background_filters(); break;
    case Layer::kChangeCompositingFilter: s << l->compositing_filter(); break;
    case Layer::kChangeTiming: s << l->timing(); break;
    case Layer::kChangeShadow:
        s << l->shadow_color() << l->shadow_opacity() << l->shadow_offset().width << l->shadow_offset().height
          << l->shadow_radius();
        break;
    case Layer::kChangeAppearance:
        s << l->background_color() << c_string(l->name()) << l->background_pattern() << l->minification_filter_bias()
          << l->magnification_filter() << l->minification_filter() << l->edge_antialiasing_mask()
          << l->contents_gravity() << l->border_color() << l->border_pattern() << l->border_width()
          << l->corner_radius() << l->is_double_sided();
        break;
    case Layer::kChangeSubclass: s << l->subclass(); break;
    case Layer::kChangeContentsCenter: s << l->contents_center(); break;
    }
    return s.str();
}

// The fifteen groups whose values are carried over as they are. Sublayers and mask are left out
// because they are replaced by their handles' current layers, and they have cases of their own.
const uint32_t kGroups[] = {
    Layer::kChangeContents,          Layer::kChangePlacement,     Layer::kChangeGeometry,
    Layer::kChangeTransform,         Layer::kChangeSublayerTransform, Layer::kChangeContentsTransform,
    Layer::kChangeContentsRect,      Layer::kChangeFilters,       Layer::kChangeBackgroundFilters,
    Layer::kChangeCompositingFilter, Layer::kChangeTiming,        Layer::kChangeShadow,
    Layer::kChangeAppearance,        Layer::kChangeSubclass,      Layer::kChangeContentsCenter,
};
// The low eighteen bits are set. Clearing one of them says that this group did not change.
const uint32_t kAllChanges = 0x3ffff;

TEST(RenderLayerTakeOver, EachClearBitTakesOverItsGroupOnly)
{
    Values v;
    Layer *previous = full_layer(v);
    auto *fresh = new Layer;
    // Each group has to differ between the two layers beforehand, or the comparisons below would
    // pass even if nothing were taken over.
    for (uint32_t bit : kGroups)
        ASSERT_NE(group(previous, bit), group(fresh, bit)) << "bit 0x" << std::hex << bit;
    for (uint32_t bit : kGroups) {
        SCOPED_TRACE(testing::Message() << "bit 0x" << std::hex << bit);
        auto *layer = new Layer;
        // Just one bit is clear, so one group must match the previous layer and the other fourteen
        // must still match an untouched one.
        layer->copy_unchanged_properties(previous, kAllChanges & ~bit);
        for (uint32_t other : kGroups)
            EXPECT_EQ(group(layer, other), group(other == bit ? previous : fresh, other)) << "group 0x" << std::hex
                                                                                           << other;
        Object::unref(layer);
    }
    // Nothing changed: every group comes over.
    auto *layer = new Layer;
    layer->copy_unchanged_properties(previous, 0);
    for (uint32_t bit : kGroups)
        EXPECT_EQ(group(layer, bit), group(previous, bit));
    Object::unref(layer);
    Object::unref(fresh);
    Object::unref(previous);
}

// Without an ext on the previous layer, only what lives in the layer itself comes over.
TEST(RenderLayerTakeOver, APreviousLayerWithoutExtGivesOnlyItsOwnFields)
{
    auto *previous = new Layer;
    previous->set_position(DRPoint{7, 8});
    // The origin stays at 0, 0 on purpose: any other would give the previous layer an ext and
    // defeat the case.
    previous->set_bounds(DRRect{{0, 0}, {30, 40}});
    previous->set_background_color(0x80808080);
    Object::set_flags(previous, Layer::kLayerHidden | Layer::kLayerGeometryFlipped);
    ASSERT_EQ(previous->existing_ext(), nullptr);

    auto *layer = new Layer;
    // These three values live in the new layer's ext. They must survive, as the previous layer has
    // no ext to take replacements from, although the mask of 0 calls every group unchanged.
    layer->set_opacity(0.5f);
    layer->set_bounds(DRRect{{2, 2}, {1, 1}});
    layer->set_border_width(4);
    layer->copy_unchanged_properties(previous, 0);
    EXPECT_EQ(layer->position().x, 7);
    EXPECT_EQ(layer->size().height, 40);
    EXPECT_EQ(layer->background_color(), 0x80808080u);
    EXPECT_TRUE(layer->has_flags(Layer::kLayerHidden));
    EXPECT_TRUE(layer->has_flags(Layer::kLayerGeometryFlipped));
    EXPECT_EQ(layer->opacity(), 0.5f);
    // The geometry group is split here: the height of 40 comes from the previous layer while the
    // origin of 2 stays.
    EXPECT_EQ(layer->get_bounds().origin.x, 2);
    EXPECT_EQ(layer->border_width(), 4);
    Object::unref(layer);

    // Flags that the previous layer lacks are cleared when their group is taken over.
    auto *flagged = new Layer;
    Object::set_flags(flagged, Layer::kLayerMasksToBounds);
    flagged->copy_unchanged_properties(previous, kAllChanges & ~Layer::kChangeGeometry);
    EXPECT_FALSE(flagged->has_flags(Layer::kLayerMasksToBounds));
    EXPECT_TRUE(flagged->has_flags(Layer::kLayerGeometryFlipped));
    // The previous layer is hidden, but the placement bit is still set in the mask, so that flag
    // must not come along with the geometry flags.
    EXPECT_FALSE(flagged->has_flags(Layer::kLayerHidden));
    Object::unref(flagged);
    Object::unref(previous);
}

// Defaults taken over into a layer without ext make none.
TEST(RenderLayerTakeOver, DefaultsTakenOverMakeNoExt)
{
    auto *previous = new Layer;
    // Setting 2 creates the ext and setting 0 does not remove it, which leaves an ext filled with
    // nothing but defaults.
    previous->set_z_position(2);
    previous->set_z_position(0);
    ASSERT_NE(previous->existing_ext(), nullptr);
    auto *layer = new Layer;
    layer->copy_unchanged_properties(previous, 0);
    EXPECT_EQ(layer->existing_ext(), nullptr);
    Object::unref(layer);
    Object::unref(previous);
}

// A committed layer: installed in a handle that it points back to. The two hold each other until
// the handle is invalidated, as its context does when it drops it.
Layer *commit(Handle *handle)
{
    auto *layer = new Layer;
    layer->set_handle(handle);
    // The handle keeps this extra reference. The creation reference stays with the caller, who
    // releases it at the end of the test.
    Object::ref(layer);
    handle->set_layer(layer);
    return layer;
}

Array *array_of(std::vector<Object *> objects)
{
    // The array takes references of its own, so callers release both the array and the layers they
    // put in it.
    return Array::new_array(uint32_t(objects.size()), objects.data(), true);
}

TEST(RenderLayerTakeOver, SublayersAreTheirHandlesCurrentLayers)
{
    auto *a = new Handle, *b = new Handle, *c = new Handle;
    Layer *a1 = commit(a), *b1 = commit(b), *c1 = commit(c);
    Array *sublayers = array_of({a1, b1, c1});
    auto *previous = new Layer;
    previous->set_sublayers(sublayers);

    // Nothing recommitted: the same array.
    auto *unchanged = new Layer;
    // All three are still their handles' current layers, so the array is shared and no new one is
    // built.
    unchanged->copy_unchanged_properties(previous, kAllChanges & ~Layer::kChangeSublayers);
    EXPECT_EQ(unchanged->sublayers(), sublayers);

    // b recommitted, c's handle lost its layer: [a1, b2].
    Layer *b2 = commit(b);
    c->invalidate();
    auto *parent = new Layer;
    parent->copy_unchanged_properties(previous, kAllChanges & ~Layer::kChangeSublayers);
    ASSERT_NE(parent->sublayers(), nullptr);
    ASSERT_NE(parent->sublayers(), sublayers);
    // The result keeps the order of the old array: a1 stays, b2 stands in for b1, and c1 drops out
    // without leaving a gap.
    ASSERT_EQ(parent->sublayers()->count(), 2u);
    EXPECT_EQ(parent->sublayers()->get(0), a1);
    EXPECT_EQ(parent->sublayers()->get(1), b2);

    // A changed group keeps what the conversion stored.
    auto *changed = new Layer;
    changed->copy_unchanged_properties(previous, kAllChanges);
    EXPECT_EQ(changed->sublayers(), nullptr);

    // Handle and layer refer to each other, so the handles are invalidated first; the releases
    // below could not free a pair that is still tied together.
    for (Handle *h : {a, b, c})
        h->invalidate();
    for (Object *o : std::vector<Object *>{changed, parent, unchanged, previous, sublayers, a1, b1, c1, b2, a, b, c})
        Object::unref(o);
}

TEST(RenderLayerTakeOver, SublayersWhoseHandlesAllLostTheirLayersGoAway)
{
    auto *h = new Handle;
    Layer *l = commit(h);
    auto *bare = new Layer;
    Array *sublayers = array_of({l, bare});
    auto *previous = new Layer;
    previous->set_sublayers(sublayers);
    h->invalidate();
    auto *layer = new Layer;
    // The layer starts with sublayers, so the null below shows that they were removed and not
    // merely never set.
    layer->set_sublayers(sublayers);
    layer->copy_unchanged_properties(previous, 0);
    // One entry's handle has lost its layer and the other entry never had a handle. With no entry
    // left the result is null, not an empty array.
    EXPECT_EQ(layer->sublayers(), nullptr);
    for (Object *o : std::vector<Object *>{layer, previous, sublayers, bare, l, h})
        Object::unref(o);
}

TEST(RenderLayerTakeOver, MaskIsItsHandlesCurrentLayer)
{
    auto *h = new Handle;
    Layer *mask1 = commit(h);
    auto *previous = new Layer;
    previous->set_mask(mask1);
    Layer *mask2 = commit(h);
    auto *layer = new Layer;
    layer->copy_unchanged_properties(previous, kAllChanges & ~Layer::kChangeMask);
    // The previous layer still holds mask1, but its handle now points to mask2, and the handle
    // decides.
    EXPECT_EQ(layer->mask(), mask2);

    // A mask without handle leaves the new layer's mask as it is.
    auto *loose = new Layer, *own = new Layer;
    auto *before = new Layer;
    before->set_mask(loose);
    auto *next = new Layer;
    next->set_mask(own);
    next->copy_unchanged_properties(before, kAllChanges & ~Layer::kChangeMask);
    // This differs from sublayers, where an entry without a handle is dropped.
    EXPECT_EQ(next->mask(), own);
    h->invalidate();
    for (Object *o : std::vector<Object *>{next, before, own, loose, layer, previous, mask2, mask1, h})
        Object::unref(o);
}

TEST(RenderLayer, FindSublayer)
{
    OBStringRef first = text("first"), twin = text("twin");
    auto *a = new Layer, *b = new Layer, *c = new Layer;
    a->set_name(first);
    b->set_name(twin);
    c->set_name(twin);
    Array *sublayers = array_of({a, b, c});
    Array *two = array_of({a, b});
    const uint32_t twin_atom = TNInternAtom(twin, true), first_atom = TNInternAtom(first, true);
    // Both b and c carry this name; the first match wins, so the answer is 1 and not 2.
    EXPECT_EQ(Layer::find_sublayer(twin_atom, sublayers), 1);
    EXPECT_EQ(Layer::find_sublayer(first_atom, sublayers), 0);
    EXPECT_EQ(Layer::find_sublayer(TNInternAtomWithCString("nobody"), sublayers), -1);
    // An "@index" key is a position and not a name. It is checked against the count: 2 is past the
    // end of two layers but valid for three.
    EXPECT_EQ(Layer::find_sublayer(KeyPath::parse_index("@index(2)"), two), -1);
    EXPECT_EQ(Layer::find_sublayer(KeyPath::parse_index("@index(2)"), sublayers), 2);
    EXPECT_EQ(Layer::find_sublayer(KeyPath::parse_index("@index(0)"), nullptr), -1);
    Array *empty = Array::new_array(0, nullptr, false);
    EXPECT_EQ(Layer::find_sublayer(twin_atom, empty), -1);
    for (Object *o : std::vector<Object *>{empty, two, sublayers, a, b, c})
        Object::unref(o);
    OBRelease(first);
    OBRelease(twin);
}

TEST(RenderLayer, GravityAndFilterNames)
{
    const char *gravities[] = {"center",   "top",        "bottom",      "left",   "right",        "topLeft",
                               "topRight", "bottomLeft", "bottomRight", "resize", "resizeAspect", "resizeAspectFill"};
    for (uint32_t i = 0; i < 12; ++i) {
        OBStringRef name = text(gravities[i]);
        // The position in the list is the stored number, so the order is part of the check, and
        // each name must convert both ways.
        EXPECT_EQ(gravity_from_string(name), i) << gravities[i];
        EXPECT_EQ(c_string(gravity_string(i)), gravities[i]);
        OBRelease(name);
    }
    // 12 is the first number past the last gravity, and it gives null instead of a name.
    EXPECT_EQ(gravity_string(12), nullptr);
    const char *filters[] = {"nearest", "linear", "trilinear", "lanczos"};
    for (uint32_t i = 0; i < 4; ++i) {
        OBStringRef name = text(filters[i]);
        EXPECT_EQ(filter_mode_from_string(name), i);
        EXPECT_EQ(c_string(filter_mode_string(i)), filters[i]);
        OBRelease(name);
    }
    EXPECT_EQ(filter_mode_string(4), nullptr);
    // Unknown names and null fall back to 0, "center", for gravity and to 1, "linear", for
    // filters. For gravity this is not the default of a new layer, which is 9.
    for (const char *other : {"middle", "Center", "", "bilinear"}) {
        OBStringRef name = text(other);
        EXPECT_EQ(gravity_from_string(name), 0u) << other;
        EXPECT_EQ(filter_mode_from_string(name), 1u) << other;
        OBRelease(name);
    }
    EXPECT_EQ(gravity_from_string(nullptr), 0u);
    EXPECT_EQ(filter_mode_from_string(nullptr), 1u);
}

} // namespace
