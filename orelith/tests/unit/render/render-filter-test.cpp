/*
 * Checks render filters: finding an implementation by type, reading and writing parameters,
 * copying, compositing kinds, printing and visiting. Most tests build a filter through make(),
 * which hands over its references to the values, then go through the component-based get_values
 * and set_values or the typed accessors with defaults. Reference counts, live-object counts and
 * destruction counters show who owns a value at each step. The implementation table is shared by
 * the whole process, so the test that expects the first filter to fill it has to run first.
 */
#include "render-test-support.h"

#include "render/model/array.h"
#include "render/model/filter-implementation.h"
#include "render/model/filter.h"
#include "render/model/vector.h"

#include <Orelith/TNAtom.h>
#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using RenderTest::StderrCapture;
using RenderTest::TestObject;
using TN::Render::Filter;
using TN::Render::Object;
using TN::Render::Vector;

namespace {

TNAtom atom(const char *name)
{
    return TNInternAtomWithCString(name);
}

// The capture has to exist before the object is shown, since it collects what is written to stderr
// during its lifetime.
std::string shown_filter(Object *object)
{
    StderrCapture capture;
    TNRenderShow(object);
    return capture.text();
}

// The caller owns the one reference of the new vector and must release it or hand it over, as the
// calls to make() do.
Vector *floats(std::vector<float> values)
{
    return Vector::new_vector(uint32_t(values.size()), values.data());
}

// A filter of the type with the parameters, taking over the values' references.
Filter *make(const char *type, std::vector<const char *> keys = {}, std::vector<Object *> values = {})
{
    // The count comes from the keys alone, so both lists must have the same length. The atoms and
    // the value list are gone once this returns, so the filter relies on its own arrays. The final
    // false makes it take over the references instead of adding its own.
    std::vector<TNAtom> atoms;
    for (const char *key : keys)
        atoms.push_back(atom(key));
    return new Filter(atom(type), nullptr, uint32_t(keys.size()), atoms.data(), values.data(), false);
}

// Counts the visits of the value.
class Visited : public TestObject {
public:
    // Forwards the context with no shared memory, so a caller's callback runs once for each time
    // the filter visits this value.
    void visit(TN::Render::VisitCallback callback, void *context) override { callback(nullptr, context); }
};

} // namespace

// Kept first: the first filter of the process makes the implementation table.
TEST(RenderFilter, TheFirstFilterRegistersTheBuiltInImplementations)
{
    Filter *blur = make("gaussianBlur");
    EXPECT_EQ(blur->implementation(), &TN::OGL::gaussian_blur_filter);
    EXPECT_EQ(Filter::find_implementation(atom("gaussianBlur")), &TN::OGL::gaussian_blur_filter);
    // The lookup needs the exact name: "gaussianblur" with a small b finds nothing. A type without
    // an implementation can still be made into a filter, as "fog" shows below; its implementation
    // is then null.
    for (const char *other : {"lighting", "sourceOver", "gaussianblur", "someOtherFilter"})
        EXPECT_EQ(Filter::find_implementation(atom(other)), nullptr) << other;
    EXPECT_EQ(Filter::find_implementation(0), nullptr);
    Filter *fog = make("fog");
    EXPECT_EQ(fog->implementation(), nullptr);
    // Registering again changes nothing.
    Filter::init_implementations();
    EXPECT_EQ(Filter::find_implementation(atom("gaussianBlur")), &TN::OGL::gaussian_blur_filter);
    Object::unref(blur);
    Object::unref(fog);
}

TEST(RenderFilter, WithoutParameters)
{
    // The counter covers the whole process, so the test compares against the value at its start
    // instead of expecting 0.
    const int32_t filters = TN::Render::live_object_counts[TN::Render::kTypeFilter].load();
    Filter *filter = make("gaussianBlur");
    EXPECT_EQ(filter->type(), 9u);
    EXPECT_EQ(filter->filter_type(), atom("gaussianBlur"));
    EXPECT_EQ(filter->count(), 0u);
    EXPECT_EQ(filter->identifier(), 0u);
    EXPECT_EQ(filter->flags(), 0);
    EXPECT_EQ(TN::Render::live_object_counts[TN::Render::kTypeFilter].load(), filters + 1);

    const uint32_t radius[1] = {atom("inputRadius")};
    float out[4] = {-1, -1, -1, -1};
    // A missing parameter yields 0 and leaves the output untouched, so a caller can tell it from a
    // value by the count alone. float_value reports the same case by returning the given default,
    // here 7.
    EXPECT_EQ(filter->get_values(radius, out, 4), 0u);
    EXPECT_EQ(out[0], -1);
    const float two[1] = {2};
    filter->set_values(radius, 1, two);
    EXPECT_EQ(filter->count(), 0u) << "keys are never added";
    EXPECT_EQ(filter->float_value(atom("inputRadius"), 7), 7);
    EXPECT_EQ(shown_filter(filter), "(filter gaussianBlur)\n");
    Object::unref(filter);
    EXPECT_EQ(TN::Render::live_object_counts[TN::Render::kTypeFilter].load(), filters);
}

TEST(RenderFilter, EnabledIsTheFlag)
{
    Filter *filter = make("fog", {"inputDensity"}, {floats({0.25f})});
    const uint32_t enabled[1] = {atom("enabled")};
    // One float is compared with 0.5, and only a larger value enables: 0.51 sets the flag, while
    // 0.5 clears it, as does NaN, for which the comparison is false. In the one-float rows the
    // flag starts out opposite to the expected result, so a call that did nothing would be
    // noticed.
    const struct {
        std::vector<float> values;
        bool before, after;
    } cases[] = {
        {{0.51f}, false, true}, {{0.5f}, true, false},         {{1}, false, true},
        {{std::nanf("")}, true, false}, {{0}, true, false},
        // Two floats: an ordinary parameter named "enabled", which the filter lacks.
        {{1, 1}, false, false}, {{0, 0}, true, true},
    };
    for (const auto &c : cases) {
        if (c.before)
            Object::set_flags(filter, Filter::kFilterEnabled);
        else
            Object::clear_flags(filter, Filter::kFilterEnabled);
        filter->set_values(enabled, uint32_t(c.values.size()), c.values.data());
        EXPECT_EQ(filter->has_flags(Filter::kFilterEnabled), c.after) << c.values[0] << " x" << c.values.size();
        float out[2] = {-1, -1};
        // Reading "enabled" yields one float made from the flag, even with room for two, and the
        // second place stays as it was.
        EXPECT_EQ(filter->get_values(enabled, out, 2), 1u);
        EXPECT_EQ(out[0], c.after ? 1.0f : 0.0f);
        EXPECT_EQ(out[1], -1);
    }
    // Only "inputDensity" is stored. Writing "enabled" must not add a parameter of that name.
    EXPECT_EQ(filter->count(), 1u);
    float none[1] = {-1};
    EXPECT_EQ(filter->get_values(enabled, none, 0), 0u) << "no room";
    EXPECT_EQ(none[0], -1);
    Object::unref(filter);
}

TEST(RenderFilter, ValuesOfAParameter)
{
    int destroyed = 0;
    Filter *filter = make("multiplyGradient", {"inputPoint0", "inputColor0", "other"},
                          {floats({1, 2, 3, 4, 5}), new TestObject(TN::Render::kTypeTiming, &destroyed), nullptr});
    const uint32_t point[1] = {atom("inputPoint0")};
    // The first atom selects the parameter, and the second has no influence on the calls below.
    const uint32_t color[2] = {atom("inputColor0"), atom("ignored")};
    const uint32_t other[1] = {atom("other")};

    float out[5] = {-1, -1, -1, -1, -1};
    // A vector is copied whole or not at all: with room for 4 of its 5 floats, nothing is written.
    EXPECT_EQ(filter->get_values(point, out, 4), 0u) << "5 floats do not fit in 4";
    EXPECT_EQ(out[0], -1);
    ASSERT_EQ(filter->get_values(point, out, 5), 5u);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(filter->get_values(color, out, 5), 0u) << "not a vector";
    EXPECT_EQ(filter->get_values(other, out, 5), 0u) << "null";

    // Replacing a value that was not a vector releases it and stores a vector.
    const float rgba[4] = {1, 0.5f, 0, 1};
    // The stored object cannot take floats, so the filter replaces it with a new vector. The
    // filter held the only reference to the old object, which is why it is destroyed at once.
    filter->set_values(color, 4, rgba);
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(filter->value(1)->type(), uint32_t(TN::Render::kTypeVector));
    EXPECT_EQ(filter->get_values(color, out, 5), 4u);
    // Red is in the highest byte and alpha in the lowest. The green of 0.5 gives 127.5 of 255,
    // which rounds up to 0x80.
    EXPECT_EQ(filter->color_value(atom("inputColor0")), 0xff8000ffu);
    filter->set_values(other, 2, rgba);
    EXPECT_EQ(filter->get_values(other, out, 5), 2u);
    Object::unref(filter);
}

TEST(RenderFilter, ValueAccessorsAndTheirDefaults)
{
    Filter *filter = make("multiplyColor", {"three", "null", "color", "color", "scalar", "point"},
                          {floats({1, 0, 0}), nullptr, floats({0, 0, 1, 0.5f}), floats({1, 1, 1, 1}),
                           floats({0.75f}), floats({3, -4, 9})});
    // A colour needs four floats, a point at least two and a scalar one; with fewer, the default
    // applies. So "three" has no colour and reads as opaque white, but its first float serves as
    // the scalar and its first two as the point. The defaults are white, the caller's value and
    // (0, 0).
    const struct {
        const char *key;
        uint32_t color;
        float scalar;
        float point[2];
    } cases[] = {
        {"three", 0xffffffff, 1, {1, 0}},
        {"null", 0xffffffff, -2, {0, 0}},
        {"absent", 0xffffffff, -2, {0, 0}},
        // The first of two equal keys; the colour as it stands, not premultiplied.
        {"color", 0x0000ff80, 0, {0, 0}},
        {"scalar", 0xffffffff, 0.75f, {0, 0}},
        {"point", 0xffffffff, 3, {3, -4}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filter->color_value(atom(c.key)), c.color) << c.key;
        EXPECT_EQ(filter->float_value(atom(c.key), -2), c.scalar) << c.key;
        // Starting from -9 shows that point_value writes both coordinates even when it falls back
        // to (0, 0).
        float point[2] = {-9, -9};
        filter->point_value(atom(c.key), point);
        EXPECT_EQ(point[0], c.point[0]) << c.key;
        EXPECT_EQ(point[1], c.point[1]) << c.key;
    }
    Object::unref(filter);
}

TEST(RenderFilter, CopiesShareValues)
{
    Vector *radius = floats({4});
    OBStringRef name = OBStringCreateWithCString(nullptr, "blur", kOBStringEncodingDefault8Bit);
    const TNAtom keys[1] = {atom("inputRadius")};
    Object *values[1] = {radius};
    // With the final true the filter adds its own reference to the value, so the test still has to
    // release radius itself at the end.
    Filter *filter = new Filter(atom("gaussianBlur"), name, 1, keys, values, true);
    EXPECT_EQ(Object::ref_count(radius), 2u) << "retained";
    Object::set_flags(filter, Filter::kFilterEnabled | Filter::kFilterWantsIdentifier | Filter::kFilterPrivateCopy);
    filter->set_identifier(17);

    Filter *copied = filter->copy();
    EXPECT_EQ(Object::ref_count(copied), 1u);
    // The private-copy flag belongs to one filter and is not passed on, while the other two flags,
    // the identifier, the name and the implementation are.
    EXPECT_EQ(copied->flags(), Filter::kFilterEnabled | Filter::kFilterWantsIdentifier);
    EXPECT_EQ(copied->identifier(), 17u);
    EXPECT_EQ(copied->name(), name);
    EXPECT_EQ(copied->implementation(), &TN::OGL::gaussian_blur_filter);
    EXPECT_EQ(copied->value(0), radius);
    // The three references belong to the test, the original and the copy. Writing to the copy
    // below gives it a new vector and drops its reference to this one, which brings the count back
    // to 2.
    EXPECT_EQ(Object::ref_count(radius), 3u);

    // Its own arrays: a change to the copy leaves the original as it was.
    const float eight[1] = {8};
    const uint32_t component[1] = {atom("inputRadius")};
    copied->set_values(component, 1, eight);
    EXPECT_EQ(filter->float_value(atom("inputRadius"), 0), 4);
    EXPECT_EQ(copied->float_value(atom("inputRadius"), 0), 8);
    EXPECT_EQ(Object::ref_count(radius), 2u);

    Filter *second = filter->copy();
    // The second copy has to stand without the original: it keeps its own reference to the vector,
    // so the value is still readable and printable after the original is gone.
    Object::unref(filter);
    OBRelease(name);
    EXPECT_EQ(second->float_value(atom("inputRadius"), 0), 4);
    EXPECT_EQ(shown_filter(second), "(filter gaussianBlur\n  (inputRadius (vector 4)))\n");
    Object::unref(second);
    Object::unref(copied);
    EXPECT_EQ(Object::ref_count(radius), 1u);
    Object::unref(radius);
}

TEST(RenderFilter, CompositingKinds)
{
    // The kind follows from the type name alone, as the filters here have no parameters. 0 is the
    // answer for types that are not compositing operations and for unknown names; "plusD" gives 0
    // too, although "plusL" gives 4.
    const struct {
        const char *type;
        int kind;
    } cases[] = {
        {"clear", 1},    {"copy", 2},     {"destAtop", 2},   {"sourceOut", 2}, {"destOut", 3},
        {"sourceAtop", 3}, {"destOver", 4}, {"plusL", 4},     {"sourceOver", 4}, {"xor", 4},
        {"destIn", 5},   {"multiply", 5}, {"sourceIn", 5},   {"gaussianBlur", 0}, {"multiplyColor", 0},
        {"plusD", 0},    {"notAFilter", 0},
    };
    for (const auto &c : cases) {
        Filter *filter = make(c.type);
        EXPECT_EQ(filter->compositing_kind(), c.kind) << c.type;
        Object::unref(filter);
    }
}

TEST(RenderFilter, ShowAndVisit)
{
    auto *visited = new Visited;
    Filter *filter = make("multiplyColor", {"inputColor", "inputAmount", "inputObject"},
                          {floats({1, 0, 0, 1}), nullptr, visited});
    EXPECT_EQ(shown_filter(filter), "(filter multiplyColor\n"
                             "  (inputColor (vector 1 0 0 1))\n"
                             "  (inputAmount ())\n"
                             "  (inputObject (timing)))\n");
    int visits = 0;
    // Only the Visited object calls back, so the total is 1; the null value in the list is passed
    // over. The context pointer carries the counter, because a lambda used as a plain function
    // pointer cannot capture it.
    filter->visit([](TN::Render::Shmem *, void *context) { ++*static_cast<int *>(context); }, &visits);
    EXPECT_EQ(visits, 1);

    // A type or key whose atom has no string prints nothing for it.
    const TNAtom keys[1] = {316};
    Object *values[1] = {nullptr};
    Filter *nameless = new Filter(316, nullptr, 1, keys, values, false);
    // The brackets and the spaces around a missing name are still printed, so the output keeps its
    // nesting. The null value appears as ().
    EXPECT_EQ(shown_filter(nameless), "(filter \n  ( ()))\n");
    Object::unref(nameless);
    Object::unref(filter);
}
