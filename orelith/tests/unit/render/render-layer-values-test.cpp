/*
 * Checks that layer properties can be read and written as floats, or as whole objects, through key
 * paths: lists of atoms and index components such as bounds, origin, x. write() builds a path and
 * hands values to the layer, read() returns as many floats as the layer reports, and
 * expect_floats() compares the two within 1e-5. A refused read therefore shows as an empty vector,
 * and a refused write as a property that kept its old value. The later tests follow paths into a
 * subclass, filters and sublayers, and compare object pointers to tell whether a write replaced a
 * shared object or changed it in place.
 */
#include "render/model/layer-atoms.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/layers/layer.h"
#include "render/model/vector.h"

#include <Obrion/OBString.h>
#include <Orelith/TNAtom.h>
#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace TN;
using namespace TN::Render;

namespace {

// Write flag that combines the given values with the current ones instead of replacing them:
// numbers are summed, matrices concatenated.
constexpr uint32_t kAdditive = 0x1;
constexpr float kHalfPi = 1.5707963f;

// Holds the reference that new Layer() returns and drops it at the end of the scope. Use it in
// place: a copied LayerRef would drop the same reference a second time.
struct LayerRef {
    Layer *layer = new Layer();
    ~LayerRef() { Object::unref(layer); }
    Layer *operator->() const { return layer; }
};

// Returns just the values the layer delivered; an empty result means the path or the capacity was
// refused. The capacity is a parameter so that tests can offer too little room.
std::vector<float> read(const Layer *layer, std::initializer_list<uint32_t> path, uint32_t capacity = 16)
{
    std::vector<float> out(capacity);
    float *buffer = nullptr;
    uint32_t n = layer->get_values(uint32_t(path.size()), path.begin(), capacity, out.data(), &buffer);
    // buffer starts as null, so this holds only if the call pointed it at the caller's storage. It
    // is checked for refused reads too.
    EXPECT_EQ(buffer, out.data());
    out.resize(n);
    return out;
}

void write(Layer *layer, std::initializer_list<uint32_t> path, std::vector<float> values, uint32_t flags = 0)
{
    KeyPath key = KeyPath::make(path.begin(), uint32_t(path.size()));
    layer->set_values(key, flags, uint32_t(values.size()), values.data());
    KeyPath::free(key);
}

void set_matrix(Layer *layer, const TNTransform3D &m)
{
    // Takes sixteen consecutive floats starting at m11, so it relies on the matrix storing its
    // elements without gaps. matrix_floats() reads them in the same order, which makes the two
    // comparable.
    Vector *vector = Vector::new_vector(16, &m.m11);
    layer->set_transform(vector);
    Object::unref(vector);
}

std::vector<float> matrix_floats(const TNTransform3D &m) { return std::vector<float>(&m.m11, &m.m11 + 16); }

void expect_floats(const std::vector<float> &actual, const std::vector<float> &expected, const char *name)
{
    // The sizes must match before the loop indexes actual. A failed ASSERT leaves only this
    // helper, so the calling test goes on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << name << " value " << i;
}

// A write through one path, checked by reading the whole property (or any path) afterwards.
struct WriteCase {
    const char *name;
    // Runs on the new layer before the write, to give it a starting value other than the default.
    std::function<void(Layer *)> setup;
    // An initializer_list does not own its elements. They live as long as the cases array whose
    // braces create them, so a row must not be copied out to something that outlives that array.
    std::initializer_list<uint32_t> path;
    std::vector<float> values;
    uint32_t flags;
    // Often the whole property although the write named one component, so that a change to a
    // neighbouring component shows up as well.
    std::initializer_list<uint32_t> read_path;
    std::vector<float> expected;
};

TEST(RenderLayerValues, WritesThroughKeyPaths)
{
    const auto none = [](Layer *) {};
    // A rotation and a translation do not commute, so the additive transform row fails if the two
    // matrices are concatenated in the wrong order.
    const TNTransform3D turn = TNTransform3DMakeRotation(kHalfPi, 0, 0, 1);
    const TNTransform3D shift = TNTransform3DMakeTranslation(5, 7, 0);
    // Rectangles are passed as two corners, while their paths speak of origin and size. Bounds
    // with origin (1, 2) and size (3, 4) read as {1, 2, 4, 6}; adding 10 to origin.x moves both x
    // values and keeps the width, giving {11, 2, 14, 6}. Likewise, moving the origin of the
    // default contentsCenter {0, 0, 1, 1} to (0.5, 0.5) gives {0.5, 0.5, 1.5, 1.5}. Gravity 17.9
    // is cut to 17, which then loses its 16 bit and leaves 1. Hidden needs more than 0.5: exactly
    // 0.5 clears it.
    const WriteCase cases[] = {
        {"position with 2 values keeps zPosition", [](Layer *l) { l->set_z_position(4); }, {kAtomPosition},
         {1, 2}, 0, {kAtomPosition}, {1, 2, 4}},
        {"position with 3 values", none, {kAtomPosition}, {1, 2, 3}, 0, {kAtomPosition}, {1, 2, 3}},
        {"position with 4 values stores nothing", none, {kAtomPosition}, {1, 2, 3, 4}, 0, {kAtomPosition}, {0, 0, 0}},
        {"additive opacity", [](Layer *l) { l->set_opacity(0.5f); }, {kAtomOpacity}, {0.25f}, kAdditive,
         {kAtomOpacity}, {0.75f}},
        {"opacity with 2 values stores nothing", none, {kAtomOpacity}, {0.25f, 1}, 0, {kAtomOpacity}, {1}},
        {"additive position", [](Layer *l) { l->set_position({10, 20}); }, {kAtomPosition}, {1, 2}, kAdditive,
         {kAtomPosition}, {11, 22, 0}},
        {"additive transform: current then given", [&](Layer *l) { set_matrix(l, turn); }, {kAtomTransform},
         matrix_floats(shift), kAdditive, {kAtomTransform}, matrix_floats(TNTransform3DConcat(turn, shift))},
        {"background colour packed", none, {kAtomBackgroundColor}, {1, 0, 0, 1}, 0, {kAtomBackgroundColor},
         {1, 0, 0, 1}},
        {"hidden above a half", none, {kAtomHidden}, {0.75f}, 0, {kAtomHidden}, {1}},
        {"hidden cleared", [](Layer *l) { write(l, {kAtomHidden}, {1}); }, {kAtomHidden}, {0.5f}, 0, {kAtomHidden},
         {0}},
        {"gravity truncated to its low bits", none, {kAtomContentsGravity}, {17.9f}, 0, {kAtomContentsGravity}, {1}},
        {"gravity not a number stores nothing", none, {kAtomContentsGravity}, {NAN}, 0, {kAtomContentsGravity},
         {float(Layer::kGravityResize)}},
        {"bounds from corners", none, {kAtomBounds}, {1, 2, 11, 22}, 0, {kAtomBounds}, {1, 2, 11, 22}},
        {"contentsRect", none, {kAtomContentsRect}, {0.25f, 0, 0.75f, 1}, 0, {kAtomContentsRect},
         {0.25f, 0, 0.75f, 1}},
        {"position.x", [](Layer *l) { l->set_position({10, 20}); }, {kAtomPosition, kAtomX}, {3}, 0,
         {kAtomPosition}, {3, 20, 0}},
        {"additive position.y", [](Layer *l) { l->set_position({10, 20}); }, {kAtomPosition, kAtomY}, {3},
         kAdditive, {kAtomPosition}, {10, 23, 0}},
        {"position.z is not a path", none, {kAtomPosition, kAtomZ}, {3}, 0, {kAtomPosition}, {0, 0, 0}},
        {"shadowOffset.height", none, {kAtomShadowOffset, kAtomHeight}, {5}, 0, {kAtomShadowOffset}, {0, 5}},
        {"bounds.size", none, {kAtomBounds, kAtomSize}, {8, 9}, 0, {kAtomBounds}, {0, 0, 8, 9}},
        {"additive bounds.origin.x", [](Layer *l) { l->set_bounds({{1, 2}, {3, 4}}); },
         {kAtomBounds, kAtomOrigin, kAtomX}, {10}, kAdditive, {kAtomBounds}, {11, 2, 14, 6}},
        {"contentsCenter.origin", none, {kAtomContentsCenter, kAtomOrigin}, {0.5f, 0.5f}, 0, {kAtomContentsCenter},
         {0.5f, 0.5f, 1.5f, 1.5f}},
        {"transform.scale sets all three", none, {kAtomTransform, kAtomScale}, {2}, 0, {kAtomTransform},
         matrix_floats(TNTransform3DMakeScale(2, 2, 2))},
        {"transform.scale.xy keeps z", none, {kAtomTransform, kAtomScale, kAtomXy}, {2}, 0, {kAtomTransform},
         matrix_floats(TNTransform3DMakeScale(2, 2, 1))},
        {"transform.translation with 2 values", none, {kAtomTransform, kAtomTranslation}, {5, 7}, 0,
         {kAtomTransform}, matrix_floats(shift)},
        {"transform.rotation is the z angle", none, {kAtomTransform, kAtomRotation}, {kHalfPi}, 0,
         {kAtomTransform}, matrix_floats(turn)},
        {"transform.rotation with 2 values stores nothing", none, {kAtomTransform, kAtomRotation}, {1, 2}, 0,
         {kAtomTransform}, matrix_floats(TNTransform3DIdentity)},
        {"contentsTransform.translation", none, {kAtomContentsTransform, kAtomTranslation}, {3, 4}, 0,
         {kAtomContentsTransform}, {1, 0, 0, 1, 3, 4}},
        {"contentsTransform.translation needs 2 values", none, {kAtomContentsTransform, kAtomTranslation}, {3}, 0,
         {kAtomContentsTransform}, {1, 0, 0, 1, 0, 0}},
    };
    for (const WriteCase &c : cases) {
        // A new layer for each row keeps the rows independent. Rows that expect nothing to be
        // stored compare against the defaults of an untouched layer.
        LayerRef layer;
        c.setup(layer.layer);
        write(layer.layer, c.path, c.values, c.flags);
        expect_floats(read(layer.layer, c.read_path), c.expected, c.name);
    }
}

TEST(RenderLayerValues, ReadsDefaultsAndRefusesSmallBuffers)
{
    LayerRef layer;
    layer->set_position({10, 20});
    expect_floats(read(layer.layer, {kAtomPosition}), {10, 20, 0}, "position");
    // A layer without a background colour still delivers four values, all zero, rather than an
    // empty result.
    expect_floats(read(layer.layer, {kAtomBackgroundColor}), {0, 0, 0, 0}, "no background colour");
    expect_floats(read(layer.layer, {kAtomBorderColor}), {0, 0, 0, 1}, "border colour");
    expect_floats(read(layer.layer, {kAtomShadowOffset}), {0, -3}, "shadow offset");
    expect_floats(read(layer.layer, {kAtomContentsCenter}), {0, 0, 1, 1}, "contents center");
    expect_floats(read(layer.layer, {kAtomPosition, kAtomY}), {20}, "position.y");
    expect_floats(read(layer.layer, {kAtomTransform, kAtomScale}), {1}, "transform.scale");

    // Opacity is a single value, yet a buffer of 3 is refused: room for at least 4 floats is
    // required even when fewer would be delivered.
    expect_floats(read(layer.layer, {kAtomOpacity}, 3), {}, "capacity below 4");
    expect_floats(read(layer.layer, {kAtomTransform}, 15), {}, "transform needs 16");
    // Six floats of room are exactly enough here, and the next line shows that one fewer yields
    // nothing rather than a partial matrix.
    expect_floats(read(layer.layer, {kAtomContentsTransform}, 6), {1, 0, 0, 1, 0, 0}, "affine needs 6");
    expect_floats(read(layer.layer, {kAtomContentsTransform}, 5), {}, "affine in 5");
    // This layer has no subclass that could answer for the key. UnknownKeysGoToTheSubclass reads
    // the same key with one attached.
    expect_floats(read(layer.layer, {kAtomName}), {}, "not an animatable key");
    expect_floats(read(layer.layer, {kAtomPosition, kAtomZ}), {}, "unaccepted rest");
}

TEST(RenderLayerValues, ContentsTransformBackToIdentityStoresNull)
{
    LayerRef layer;
    // Rotating by 0 leaves the identity, so no transform object is created for a layer that had
    // none.
    write(layer.layer, {kAtomContentsTransform, kAtomRotation}, {0});
    EXPECT_EQ(layer->contents_transform(), nullptr);
    write(layer.layer, {kAtomContentsTransform, kAtomScale}, {2});
    ASSERT_NE(layer->contents_transform(), nullptr);
    expect_floats(read(layer.layer, {kAtomContentsTransform}), {2, 0, 0, 2, 0, 0}, "scaled");
    // Without kAdditive the scale is set, not multiplied: 2 becomes 1, the matrix is the identity
    // again, and the stored object is given up for null.
    write(layer.layer, {kAtomContentsTransform, kAtomScale}, {1});
    EXPECT_EQ(layer->contents_transform(), nullptr);
}

TEST(RenderLayerValues, WritesReplaceSharedVectors)
{
    LayerRef layer;
    const float corners[4] = {0, 0, 0.5f, 0.5f};
    Vector *shared = Vector::new_vector(4, corners);
    layer->set_contents_rect(shared);
    // Summed corner by corner: {0, 0, 0.5, 0.5} plus {0.1, 0.1, 0.2, 0.2} gives {0.1, 0.1, 0.7,
    // 0.7}. The result has to go into a new Vector, because others may hold the old one, as this
    // test does.
    write(layer.layer, {kAtomContentsRect}, {0.1f, 0.1f, 0.2f, 0.2f}, kAdditive);
    EXPECT_NE(layer->contents_rect(), shared);
    expect_floats(std::vector<float>(shared->values(), shared->values() + 4), {0, 0, 0.5f, 0.5f}, "shared vector");
    expect_floats(read(layer.layer, {kAtomContentsRect}), {0.1f, 0.1f, 0.7f, 0.7f}, "summed");
    Object::unref(shared);
}

// A layer kind with one float property of its own, under the atom "name".
class FloatKind : public LayerSubclass, public X::Allocator {
public:
    uint32_t type() const override { return kTypeGradient; }
    // Receives the whole path, first atom included, and returns 0 for one it does not know. It
    // leaves the last parameter untouched, so the buffer check in read() passes only if the layer
    // has set that pointer itself.
    uint32_t get_float_values(uint32_t count, const uint32_t *components, uint32_t, float *out, float **) override
    {
        if (count != 1 || components[0] != kAtomName)
            return 0;
        out[0] = value;
        return 1;
    }
    void set_float_values(uint32_t count, const uint32_t *components, uint32_t flags, uint32_t value_count,
                          const float *values) override
    {
        // The flags are recorded but not acted on, which lets the test see that they arrive
        // unaltered.
        if (count == 1 && components[0] == kAtomName && value_count == 1)
            value = values[0], last_flags = flags;
    }
    float value = 3;
    uint32_t last_flags = 0;
};

TEST(RenderLayerValues, UnknownKeysGoToTheSubclass)
{
    LayerRef layer;
    auto *kind = new FloatKind;
    layer->set_subclass(kind);
    expect_floats(read(layer.layer, {kAtomName}), {3}, "kind's value");
    // 0x7 includes the kAdditive bit, yet the value becomes 8 and not 3 + 8: combining is left to
    // the subclass, and this one simply stores.
    write(layer.layer, {kAtomName}, {8}, 0x7);
    EXPECT_EQ(kind->value, 8);
    EXPECT_EQ(kind->last_flags, 0x7u);
    // Drops the reference from new only after the last look at kind. The layer is still alive here
    // and is released at the end of the scope.
    Object::unref(kind);
}

// A committed layer with a filters array holding one named blur, and its presentation copy.
struct FilteredLayer {
    FilteredLayer()
    {
        const float four = 4;
        Object *radius_value = Vector::new_vector(1, &four);
        OBStringRef name = OBStringCreateWithCString(nullptr, "blur", kOBStringEncodingUTF8);
        // Key paths find the filter by its name, "blur", not by its type, "gaussianBlur". The name
        // must match the string interned for the blur member.
        filter = new Filter(TNInternAtomWithCString("gaussianBlur"), name, 1, &radius, &radius_value, false);
        OBRelease(name);
        Object *slot = filter;
        array = Array::new_array(1, &slot, true);
        committed->set_filters(array);
        // The same Filter also serves as compositing filter, so the tests can check that private
        // copies are made separately for the two properties.
        committed->set_compositing_filter(filter);
        // The copy has to come after the setters. It shares the array and the filter with the
        // committed layer, and that sharing is what the write tests put to the proof.
        presentation = Layer::copy(committed.layer);
    }
    ~FilteredLayer()
    {
        Object::unref(presentation);
        Object::unref(array);
        Object::unref(filter);
    }
    TNAtom radius = TNInternAtomWithCString("inputRadius");
    TNAtom blur = TNInternAtomWithCString("blur");
    Filter *filter;
    Array *array;
    // Created by its member initializer before the constructor body runs, so the body can already
    // set filters on it. It is released after the destructor body, once the other references are
    // dropped.
    LayerRef committed;
    Layer *presentation;
};

TEST(RenderLayerValues, FilterPathsWritePrivateCopies)
{
    FilteredLayer f;
    expect_floats(read(f.presentation, {kAtomFilters, f.blur, f.radius}), {4}, "by name");
    expect_floats(read(f.presentation, {kAtomFilters, KeyPath::kIndexComponent | 0, f.radius}), {4}, "by index");

    // The first write must replace both levels: the filter, because its value changes, and the
    // array, because it has to point at the new filter. The committed layer keeps the old pair and
    // still reads 4.
    write(f.presentation, {kAtomFilters, f.blur, f.radius}, {9});
    Array *first_array = f.presentation->filters();
    ASSERT_NE(first_array, f.array);
    Filter *copy = static_cast<Filter *>(first_array->get(0));
    ASSERT_NE(copy, f.filter);
    EXPECT_TRUE(copy->has_flags(Filter::kFilterPrivateCopy));
    expect_floats(read(f.presentation, {kAtomFilters, f.blur, f.radius}), {9}, "copy changed");
    expect_floats(read(f.committed.layer, {kAtomFilters, f.blur, f.radius}), {4}, "committed unchanged");
    EXPECT_EQ(f.committed->filters(), f.array);
    EXPECT_EQ(f.array->get(0), f.filter);

    // The filter is now marked as a private copy, so the second write needs no further copying and
    // both pointers stay the same.
    write(f.presentation, {kAtomFilters, f.blur, f.radius}, {12});
    EXPECT_EQ(f.presentation->filters(), first_array) << "the private copy changes in place";
    EXPECT_EQ(first_array->get(0), copy);
    expect_floats(read(f.presentation, {kAtomFilters, f.blur, f.radius}), {12}, "second write");

    write(f.presentation, {kAtomCompositingFilter, f.radius}, {2});
    ASSERT_NE(f.presentation->compositing_filter(), f.filter);
    expect_floats(read(f.presentation, {kAtomCompositingFilter, f.radius}), {2}, "compositing copy");
    expect_floats(read(f.committed.layer, {kAtomCompositingFilter, f.radius}), {4}, "compositing committed");

    write(f.presentation, {kAtomFilters, TNInternAtomWithCString("other"), f.radius}, {1});
    EXPECT_EQ(f.presentation->filters(), first_array) << "an unknown filter name changes nothing";
}

TEST(RenderLayerValues, SublayerPathsReplaceTheSublayerByACopy)
{
    LayerRef parent;
    LayerRef child;
    child->set_opacity(0.5f);
    Object *slot = child.layer;
    Array *array = Array::new_array(1, &slot, true);
    parent->set_sublayers(array);
    // kIndexComponent marks a component as a position instead of an atom. The array has one
    // element, so index 0 finds the child and index 1 finds nothing.
    const uint32_t first = KeyPath::kIndexComponent | 0, second = KeyPath::kIndexComponent | 1;

    expect_floats(read(parent.layer, {kAtomSublayers, first, kAtomOpacity}), {0.5f}, "read");
    write(parent.layer, {kAtomSublayers, second, kAtomOpacity}, {0.25f});
    EXPECT_EQ(parent->sublayers(), array) << "an index past the end changes nothing";

    // The sum 0.5 + 0.25 = 0.75 lands in a copy of the child inside a new array. The child keeps
    // 0.5, and the old array still points at it.
    write(parent.layer, {kAtomSublayers, first, kAtomOpacity}, {0.25f}, kAdditive);
    ASSERT_NE(parent->sublayers(), array);
    Layer *copy = static_cast<Layer *>(parent->sublayers()->get(0));
    EXPECT_NE(copy, child.layer);
    EXPECT_FLOAT_EQ(copy->opacity(), 0.75f);
    EXPECT_FLOAT_EQ(child->opacity(), 0.5f);
    EXPECT_EQ(array->get(0), child.layer);
    // Kept until now so that the old array can still be compared and looked into after the parent
    // has moved to a new one.
    Object::unref(array);
}

TEST(RenderLayerValues, ObjectsByKeyPath)
{
    FilteredLayer f;
    Layer *layer = f.presentation;
    // The temporary list lasts only until the end of this statement; nothing may use its elements
    // later.
    KeyPath contents = KeyPath::make(std::initializer_list<uint32_t>{kAtomContents}.begin(), 1);
    KeyPath filters = KeyPath::make(std::initializer_list<uint32_t>{kAtomFilters}.begin(), 1);
    KeyPath transform = KeyPath::make(std::initializer_list<uint32_t>{kAtomTransform}.begin(), 1);

    EXPECT_TRUE(layer->has_object_key_path(filters));
    EXPECT_FALSE(layer->has_object_key_path(transform)) << "the Vector keys are the subclass's to claim";
    EXPECT_EQ(layer->object_for_key_path(filters), f.array);

    const float values[2] = {1, 2};
    Vector *vector = Vector::new_vector(2, values);
    // An object of the wrong class is ignored and does not clear the property.
    layer->set_object_for_key_path(vector, filters);
    EXPECT_EQ(layer->filters(), f.array) << "a Vector is no Array";
    layer->set_object_for_key_path(nullptr, filters);
    EXPECT_EQ(layer->filters(), f.array) << "null only clears the contents";

    // Contents does accept a Vector, and it is the one path here that null empties.
    layer->set_object_for_key_path(vector, contents);
    EXPECT_EQ(layer->contents(), vector);
    layer->set_object_for_key_path(nullptr, contents);
    EXPECT_EQ(layer->contents(), nullptr);

    // Setting and getting work for this path even though has_object_key_path() answered false for
    // it. The same pointer comes back, so the object is stored as it is.
    layer->set_object_for_key_path(vector, transform);
    EXPECT_EQ(layer->object_for_key_path(transform), vector);
    Object::unref(vector);
}

TEST(RenderLayerValues, ResolvesSublayerPaths)
{
    LayerRef parent;
    LayerRef child;
    OBStringRef name = OBStringCreateWithCString(nullptr, "child", kOBStringEncodingUTF8);
    child->set_name(name);
    OBRelease(name);
    Object *slot = child.layer;
    Array *array = Array::new_array(1, &slot, true);
    parent->set_sublayers(array);
    Object::unref(array);
    const uint32_t child_atom = TNInternAtomWithCString("child");

    const uint32_t to_contents[] = {kAtomSublayers, child_atom, kAtomContents};
    const Layer *layer = parent.layer;
    // The result is the index of the first component left after the sublayer pair, here 2 for
    // contents, and layer has been moved on to the child.
    EXPECT_EQ(Layer::resolve_sublayer_path(&layer, 3, to_contents), 2);
    EXPECT_EQ(layer, child.layer);

    const uint32_t only_pair[] = {kAtomSublayers, child_atom};
    // The call may change the pointer it is given, so each attempt starts again from the parent.
    layer = parent.layer;
    // 0 means that no component was consumed: a pair counts only when a property follows it.
    EXPECT_EQ(Layer::resolve_sublayer_path(&layer, 2, only_pair), 0) << "nothing follows the pair";

    const uint32_t missing[] = {kAtomSublayers, TNInternAtomWithCString("nobody"), kAtomContents};
    layer = parent.layer;
    // A sublayer that cannot be found gives -1, distinct from the 0 of a path that simply has no
    // pair to follow.
    EXPECT_EQ(Layer::resolve_sublayer_path(&layer, 3, missing), -1);

    KeyPath path = KeyPath::make(to_contents, 3);
    EXPECT_TRUE(parent->has_object_key_path(path));
    const float values[1] = {1};
    Vector *vector = Vector::new_vector(1, values);
    // The query above follows the path into the child, but the setter does not, so the child's
    // contents stay null.
    parent->set_object_for_key_path(vector, path);
    EXPECT_EQ(child->contents(), nullptr) << "a sublayer path is not written";
    Object::unref(vector);
    KeyPath::free(path);
}

} // namespace
