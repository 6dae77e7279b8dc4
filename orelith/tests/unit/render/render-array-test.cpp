/*
 * Exercises the reference-counted array and the float vector: who owns the elements, how both are
 * printed, and how a vector's floats are read back as a rectangle, a transform or a colour.
 * Ownership is followed through reference counts, a counter that test objects raise when they are
 * destroyed, and the live count kept per type. Printed forms are compared as text caught from
 * stderr. The tests release what they create, since the live counts are shared by the whole
 * process.
 */
#include "render-test-support.h"

#include "render/model/array.h"
#include "render/model/vector.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <cstdio>

using RenderTest::StderrCapture;
using RenderTest::TestObject;
using TN::Render::Array;
using TN::Render::Object;
using TN::Render::Vector;

namespace {

// The capture has to exist before TNRenderShow runs, because the text goes to stderr rather than
// being returned. A null object is accepted and prints as "()".
std::string shown(Object *object)
{
    StderrCapture capture;
    TNRenderShow(object);
    return capture.text();
}

// The count covers the whole process, so a test compares it with a value read beforehand and not
// with zero.
int32_t live(uint32_t type)
{
    return TN::Render::live_object_counts[type].load();
}

} // namespace

TEST(RenderArray, RetainedElementsAreReleasedWithTheArray)
{
    int destroyed = 0;
    Object *elements[2] = {new TestObject(TN::Render::kTypeTiming, &destroyed),
                           new TestObject(TN::Render::kTypeTiming, &destroyed)};
    const int32_t arrays = live(TN::Render::kTypeArray);

    Array *array = Array::new_array(2, elements, true);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->type(), 1u);
    EXPECT_EQ(live(TN::Render::kTypeArray), arrays + 1);
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(array->get(1), elements[1]);
    // One reference is the test's from new, the other was added by the array because retain is
    // true.
    EXPECT_EQ(Object::ref_count(elements[0]), 2u);

    // Without retain the array takes over the references it is given.
    Object::ref(elements[0]);
    Array *adopting = Array::new_array(1, elements, false);
    // Still three: ours, the first array's, and the extra one taken above, which now belongs to
    // the adopting array.
    EXPECT_EQ(Object::ref_count(elements[0]), 3u);

    // elements[0] goes from 3 to 2 here and to 1 with the adopting array, elements[1] from 2 to 1.
    // The first array then holds the last reference to both, so releasing it destroys the two
    // together.
    Object::unref(elements[0]);
    Object::unref(elements[1]);
    Object::unref(adopting);
    EXPECT_EQ(destroyed, 0);
    Object::unref(array);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(live(TN::Render::kTypeArray), arrays);
}

TEST(RenderArray, Show)
{
    Object *vectors[2];
    const float values[2] = {1, 2.5f};
    vectors[0] = Vector::new_vector(2, values);
    vectors[1] = Vector::new_vector(0, nullptr);
    Array *inner = Array::new_array(1, vectors, true);
    Object *outer_elements[2] = {vectors[0], inner};
    Array *outer = Array::new_array(2, outer_elements, true);
    Array *empty = Array::new_array(0, nullptr, false);

    EXPECT_EQ(shown(vectors[0]), "(vector 1 2.5)\n");
    EXPECT_EQ(shown(vectors[1]), "(vector)\n");
    EXPECT_EQ(shown(empty), "(array)\n");
    // Each nesting level indents by two spaces, and closing brackets gather on the last line
    // instead of getting lines of their own.
    EXPECT_EQ(shown(outer), "(array\n"
                            "  (vector 1 2.5)\n"
                            "  (array\n"
                            "    (vector 1 2.5)))\n");
    EXPECT_EQ(shown(nullptr), "()\n");

    // Any order works: the containers hold their own references, so vectors[0] lives on until both
    // inner and outer are gone.
    for (Object *object : {vectors[0], vectors[1], static_cast<Object *>(inner), static_cast<Object *>(outer),
                           static_cast<Object *>(empty)})
        Object::unref(object);
}

TEST(RenderArray, RawValuesArePrintedAsPointersAndNeverReleased)
{
    int destroyed = 0;
    auto *object = new TestObject(TN::Render::kTypeTiming, &destroyed);
    Object *slots[2] = {object, reinterpret_cast<Object *>(uintptr_t(0x1234))};
    Array *ids = Array::new_array(2, slots, false);
    // Must be set before the array is shown or released. 0x1234 is no object, and without the flag
    // the array would treat it as one and follow it.
    Object::set_flags(ids, Array::kArrayRawValues);
    EXPECT_EQ(ids->raw(1), 0x1234u);

    char expected[128];
    std::snprintf(expected, sizeof expected, "(array\n  %p\n  %p)\n", static_cast<void *>(object),
                  reinterpret_cast<void *>(uintptr_t(0x1234)));
    EXPECT_EQ(shown(ids), expected);
    Object::unref(ids);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Object::ref_count(object), 1u);
    Object::unref(object);
}

TEST(RenderArray, ADyingElementLeavesAnEmptySlot)
{
    auto *dying = new TestObject;
    // deref drops the last reference and reports that without finalizing, which leaves the object
    // dying but still in memory. The array cannot retain it any more and stores null, even though
    // retain is true.
    ASSERT_TRUE(Object::deref(dying));
    Object *source[1] = {dying};
    Array *array = Array::new_array(1, source, true);
    EXPECT_EQ(array->get(0), nullptr);
    EXPECT_EQ(shown(array), "(array\n  ())\n");
    Object::unref(array);
    // The finalize that unref would have run; deref left it to the caller.
    dying->finalize();
}

TEST(RenderArray, OnlyFinalizeFreesAnArrayOrAVector)
{
    // The statement runs in a child process, so the crash does not end the test run. The empty
    // pattern accepts whatever the child prints.
    EXPECT_DEATH(
        {
            Object *array = Array::new_array(0, nullptr, false);
            delete array;
        },
        "");
    EXPECT_DEATH(
        {
            Object *vector = Vector::new_vector(1, nullptr);
            delete vector;
        },
        "");
}

TEST(RenderVector, ValuesAreCopiedOrZero)
{
    const float values[3] = {1, -2, 3.5f};
    Vector *copied = Vector::new_vector(3, values);
    Vector *zero = Vector::new_vector(2, nullptr);
    EXPECT_EQ(copied->type(), 38u);
    ASSERT_EQ(copied->count(), 3u);
    EXPECT_EQ((*copied)[2], 3.5f);
    EXPECT_EQ((*zero)[0], 0.0f);
    EXPECT_EQ((*zero)[1], 0.0f);
    Object::unref(copied);
    Object::unref(zero);
}

TEST(RenderVector, ReadAsRectangleAndTransforms)
{
    // A rectangle is stored as two corners, not origin and size: 10 + 30 = 40 and 20 + 40 = 60.
    // rect() subtracts again to give the size back.
    Vector *rect = Vector::new_with_rect(DRRectMake(10, 20, 30, 40));
    EXPECT_EQ(shown(rect), "(vector 10 20 40 60)\n");
    const DRRect back = rect->rect();
    EXPECT_EQ(back.origin.x, 10);
    EXPECT_EQ(back.origin.y, 20);
    EXPECT_EQ(back.size.width, 30);
    EXPECT_EQ(back.size.height, 40);

    // The order is a, b, c, d, tx, ty.
    const float six[6] = {2, 0, 0, 3, 5, 7};
    Vector *affine = Vector::new_vector(6, six);
    const DRAffineTransform t = affine->affine();
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.d, 3);
    EXPECT_EQ(t.tx, 5);
    EXPECT_EQ(t.ty, 7);

    float sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = float(i);
    Vector *full = Vector::new_vector(16, sixteen);
    float m[16];
    full->transform(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], float(i));

    // Too few floats: the null rectangle and the identities.
    Vector *three = Vector::new_vector(3, six);
    EXPECT_TRUE(DRRectIsNull(three->rect()));
    const DRAffineTransform identity = three->affine();
    EXPECT_EQ(identity.a, 1);
    EXPECT_EQ(identity.b, 0);
    EXPECT_EQ(identity.d, 1);
    EXPECT_EQ(identity.tx, 0);
    // Six floats are too few for a 4x4 matrix. m still holds 0 to 15 from above, so the identity
    // must really be written; its ones sit at 0, 5, 10 and 15, where i % 5 is 0.
    affine->transform(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    for (Vector *v : {rect, affine, full, three})
        Object::unref(v);
}

TEST(RenderVector, ColourIsPremultiplied)
{
    DRColorSpaceRef space = DRColorSpaceCreateDisplayRGB();
    const DRFloat components[4] = {0.5f, 1, 0, 0.5f};
    DRColorRef color = DRColorCreate(space, components);
    Vector *vector = Vector::new_with_dr_color(color, space);
    ASSERT_EQ(vector->count(), 4u);
    // Red is 0.5 * 0.5 = 0.25 and green 1 * 0.5 = 0.5; alpha itself stays 0.5.
    EXPECT_EQ(shown(vector), "(vector 0.25 0.5 0 0.5)\n");
    Object::unref(vector);
    DRColorRelease(color);
    DRColorSpaceRelease(space);
}
