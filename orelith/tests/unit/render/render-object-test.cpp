/*
 * Exercises the reference count, flags, printing, interpolation and live-object statistics of
 * render objects. A 32-bit header holds the flags in its high half and a small count in its low
 * half; once the count passes 0x7fff it lives in a side table and bit 15 marks that. Most tests
 * build an object with one reference, move its count with ref and deref, and then end it by hand,
 * because deref only reports that the last reference went while finalize destroys. The threaded
 * tests repeat this around the point where the count moves and around zero. The printing tests
 * compare captured stderr text exactly.
 */
#include "render-test-support.h"

#include "render/model/array.h"
#include "render/model/show.h"
#include "render/model/vector.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using RenderTest::StderrCapture;
using RenderTest::TestObject;
using TN::Render::Object;

namespace {

// Takes further references on top of those already held, so a new object ends with times + 1. A
// failed ASSERT leaves only this helper, not the calling test, which goes on with a lower count.
void ref_times(Object *object, uint32_t times)
{
    for (uint32_t i = 0; i < times; ++i)
        ASSERT_EQ(Object::ref(object), object);
}

} // namespace

// A true result from deref means the count reached 0 and the caller now owes the finalize call.
// The object is still intact in between.
TEST(RenderObject, NewObjectHoldsOneReferenceAndNoFlags)
{
    auto *object = new TestObject;
    EXPECT_EQ(object->header(), 1u);
    EXPECT_EQ(Object::ref_count(object), 1u);
    EXPECT_TRUE(Object::deref(object));
    object->finalize();
}

TEST(RenderObject, CountMovesToTheSideTableAfter0x7fffAndComesBackDown)
{
    int destroyed = 0;
    auto *object = new TestObject(TN::Render::kTypeTiming, &destroyed);
    Object::set_flags(object, 0x8);
    const size_t entries_before = TN::Render::side_table_entries();

    // 1 + 0x7ffe gives 0x7fff, the largest count the header holds; flag 0x8 shows up as 0x80000
    // above it.
    ref_times(object, 0x7ffe);
    EXPECT_EQ(object->header(), 0x80000u | 0x7fff);
    ASSERT_EQ(Object::ref(object), object);
    EXPECT_EQ(object->header(), 0x80000u | 0x8000) << "count bits 0, bit 15 set, flags kept";
    EXPECT_EQ(Object::ref_count(object), 0x8000u);
    EXPECT_EQ(TN::Render::side_table_entries(), entries_before + 1);

    // Drops 0x7fff of the 0x8000 references. Each must return false, leaving one for the deref
    // below.
    for (uint32_t i = 1; i < 0x8000; ++i)
        ASSERT_FALSE(Object::deref(object));
    EXPECT_EQ(Object::ref_count(object), 1u);
    EXPECT_EQ(object->flags(), 0x8);
    EXPECT_TRUE(Object::deref(object));
    EXPECT_EQ(destroyed, 0);
    object->finalize();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TN::Render::side_table_entries(), entries_before) << "the destructor removes the entry";
}

TEST(RenderObject, ACountThatReachedZeroIsNeverRaised)
{
    // In the header.
    auto *object = new TestObject;
    // With a flag set the header is not zero even when its count is, so ref has to test the count
    // bits alone to refuse.
    Object::set_flags(object, 0x4);
    ASSERT_TRUE(Object::deref(object));
    const uint32_t header = object->header();
    EXPECT_EQ(Object::ref(object), nullptr);
    EXPECT_EQ(object->header(), header);
    object->finalize();

    // In the side table.
    auto *big = new TestObject;
    // 0x8001 references in all: the loop of 0x8000 drops leaves one, and the drop after it brings
    // the side table count to 0.
    ref_times(big, 0x8000);
    for (uint32_t i = 0; i < 0x8000; ++i)
        ASSERT_FALSE(Object::deref(big));
    ASSERT_TRUE(Object::deref(big));
    EXPECT_EQ(Object::ref(big), nullptr);
    EXPECT_EQ(Object::ref_count(big), 0u);
    big->finalize();
}

TEST(RenderObject, UnrefFinalizesAtTheLastReference)
{
    int destroyed = 0;
    auto *object = new TestObject(TN::Render::kTypeTiming, &destroyed);
    Object::ref(object);
    Object::unref(object);
    EXPECT_EQ(destroyed, 0);
    Object::unref(object);
    EXPECT_EQ(destroyed, 1);
}

TEST(RenderObject, DropsAndFlagChangesRacingTheMoveToTheSideTableLoseNothing)
{
    // Start just below the boundary so that every thread crosses it back and forth.
    auto *object = new TestObject;
    // 1 + 0x7fef is 0x7ff0, so the sixteenth extra reference reaches 0x8000. A burst of 40 goes
    // well past that and its drops return below it.
    ref_times(object, 0x7ff0 - 1);
    const uint32_t start = Object::ref_count(object);
    ASSERT_EQ(start, 0x7ff0u);

    const int counters = 4, flaggers = 4, rounds = 300, burst = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < counters; ++t)
        threads.emplace_back([object] {
            for (int r = 0; r < rounds; ++r) {
                for (int i = 0; i < burst; ++i)
                    Object::ref(object);
                for (int i = 0; i < burst; ++i)
                    Object::deref(object);
            }
        });
    for (int t = 0; t < flaggers; ++t)
        threads.emplace_back([object, t] {
            // Threads 0 to 3 own bits 0x1, 0x10, 0x100 and 0x1000. No two share a bit, so the
            // final sets must add up to 0x1111, and a lost update would show as a missing bit.
            const uint16_t mine = uint16_t(1u << (t * 4));
            for (int r = 0; r < rounds * 10; ++r) {
                Object::set_flags(object, mine);
                Object::clear_flags(object, mine);
            }
            Object::set_flags(object, mine);
        });
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(Object::ref_count(object), start);
    EXPECT_EQ(object->flags(), 0x1111);
    while (!Object::deref(object)) {
    }
    object->finalize();
}

TEST(RenderObject, ADropRacingTheMoveToTheSideTableIsKept)
{
    // One thread adds the reference that moves the count into the side table while another
    // drops one; the count must end where it began.
    for (int round = 0; round < 400; ++round) {
        auto *object = new TestObject;
        ref_times(object, 0x7ffe);
        // Both threads count themselves in and spin until the other has arrived, so that the two
        // refs and two drops overlap as closely as possible.
        std::atomic<int> ready{0};
        std::thread adder([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            Object::ref(object);
            Object::ref(object);
        });
        std::thread dropper([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            Object::deref(object);
            Object::deref(object);
        });
        adder.join();
        dropper.join();
        ASSERT_EQ(Object::ref_count(object), 0x7fffu) << "round " << round;
        while (!Object::deref(object)) {
        }
        object->finalize();
    }
}

TEST(RenderObject, TheLastDropRacingRefsOnTheSideTableNeverRevives)
{
    for (int round = 0; round < 20; ++round) {
        int destroyed = 0;
        auto *object = new TestObject(TN::Render::kTypeTiming, &destroyed);
        ref_times(object, 0x8000);   // 0x8001 references, in the side table
        std::atomic<int> last{0};
        std::vector<std::thread> threads;
        // A worker's temporary reference may outlive the main thread's final drop, so the last
        // drop can fall to either side; all of them add to the same counter. Touching the object
        // after that is possible because deref does not destroy it, and finalize waits until the
        // workers are joined.
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                // Each successful ref is dropped again at once.
                for (int i = 0; i < 2000; ++i)
                    if (Object::ref(object) && Object::deref(object))
                        ++last;
            });
        for (uint32_t i = 0; i < 0x8001; ++i)
            if (Object::deref(object))
                ++last;
        for (auto &thread : threads)
            thread.join();
        // Refs made after the count reached 0 fail, so exactly one drop is the last and the
        // count stays at 0.
        EXPECT_EQ(last.load(), 1);
        EXPECT_EQ(Object::ref_count(object), 0u);
        EXPECT_EQ(Object::ref(object), nullptr);
        object->finalize();
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(RenderObject, FlagsAreTheHighSixteenBits)
{
    auto *object = new TestObject;
    Object::set_flags(object, 0x8 | 0x1);
    EXPECT_EQ(object->header(), 0x90001u);
    EXPECT_TRUE(object->has_flags(0x8));
    Object::clear_flags(object, 0x1);
    EXPECT_EQ(object->flags(), 0x8);
    EXPECT_EQ(Object::ref_count(object), 1u);
    Object::unref(object);
}

TEST(RenderObject, TypeNames)
{
    // The last two entries check numbers past the named types: 39 directly after the highest one,
    // and 1000 far beyond.
    const struct {
        uint32_t type;
        const char *name;
    } cases[] = {
        {0, "nil"},          {1, "array"},      {3, "cf-object"},     {11, "function"},
        {19, "interpolator"}, {21, "layer"},    {28, "proxy"},        {37, "transition-animation"},
        {38, "vector"},      {39, "<unknown>"}, {1000, "<unknown>"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(TN::Render::type_name(c.type), c.name) << c.type;
}

TEST(RenderObject, DefaultShowPrintsTheTypeName)
{
    auto *object = new TestObject(TN::Render::kTypeHandle);
    StderrCapture capture;
    object->show(3, 0);
    // A null object prints nothing, so the captured text holds the first object alone.
    TN::Render::show_object(nullptr, 0, 0);
    EXPECT_EQ(capture.text(), "(handle)()");
    Object::unref(object);
}

TEST(RenderObject, ShowHelpers)
{
    const float matrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20.5f, 0, 1};
    const float affine[6] = {1, 0, 0, 1, 3, -4};
    OBStringRef text = OBStringCreateWithCString(nullptr, "name", kOBStringEncodingUTF8);
    StderrCapture capture;
    // Indentation is a newline and two spaces per level: level 2 gives four spaces. The matrix and
    // affine helpers indent one level deeper than their argument, so 0 gives two spaces and 1
    // gives four.
    TN::Render::show_indent(2);
    TN::Render::show_matrix(0, matrix, "transform");
    TN::Render::show_affine(1, affine, "affine");
    TN::Render::show_indent(0);
    TN::Render::show_string(text);
    TN::Render::show_string(nullptr);
    EXPECT_EQ(capture.text(), "\n    "
                              "\n  (transform [1 0 0 0; 0 2 0 0; 0 0 1 0; 10 20.5 0 1])"
                              "\n    (affine [1 0 0 1 3 -4])"
                              "\nname");
    OBRelease(text);
}

TEST(RenderObject, InterpolationOfTwoObjects)
{
    auto *vector = TN::Render::Vector::new_vector(0, nullptr);
    auto *array = TN::Render::Array::new_array(0, nullptr, false);
    auto *a = new TestObject;
    auto *b = new TestObject;

    EXPECT_EQ(TN::Render::interpolate_objects(vector, array, 0.5f), nullptr) << "types differ";
    // The chosen end is the null one in both of these calls, so there is nothing to return.
    EXPECT_EQ(TN::Render::interpolate_objects(nullptr, array, 0.0f), nullptr);
    EXPECT_EQ(TN::Render::interpolate_objects(vector, nullptr, 1.0f), nullptr);

    // With differing types there is no blending: t at or below 0, or not a number, yields the
    // first object, and t at or above 1 the second. The result carries a new reference that the
    // caller must drop.
    const struct {
        float t;
        Object *from, *to, *expected;
    } retained[] = {
        {0.0f, vector, array, vector},
        {-1.0f, vector, array, vector},
        {std::nanf(""), vector, array, vector},
        {1.0f, vector, array, array},
        {2.0f, vector, array, array},
    };
    for (const auto &c : retained) {
        const uint32_t before = Object::ref_count(c.expected);
        EXPECT_EQ(TN::Render::interpolate_objects(c.from, c.to, c.t), c.expected) << c.t;
        EXPECT_EQ(Object::ref_count(c.expected), before + 1);
        Object::unref(c.expected);
    }

    // The same type: the object's own interpolation.
    EXPECT_EQ(TN::Render::interpolate_objects(a, b, 0.25f), b);
    EXPECT_EQ(a->last_interpolation, 0.25f);
    // Drops the reference that came with the result; the one from creation goes in the loop below.
    Object::unref(b);

    for (Object *object : {static_cast<Object *>(vector), static_cast<Object *>(array),
                           static_cast<Object *>(a), static_cast<Object *>(b)})
        Object::unref(object);
}

TEST(RenderObject, StatisticsListLiveTypesInTypeOrder)
{
    // The table is compared whole, so an object of another type left alive elsewhere in the
    // process would add a row and fail the test.
    auto *v1 = TN::Render::Vector::new_vector(1, nullptr);
    auto *v2 = TN::Render::Vector::new_vector(2, nullptr);
    auto *array = TN::Render::Array::new_array(0, nullptr, false);
    StderrCapture capture;
    TNRenderShowStatistics();
    const std::string text = capture.text();

    const std::string head = "\n** Render objects at time ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The time varies from run to run, so the comparison starts after this five-character marker.
    const size_t table = text.find(" **\n\n");
    ASSERT_NE(table, std::string::npos);
    // Only the types that have live objects, in type-number order.
    EXPECT_EQ(text.substr(table + 5), "                TYPE COUNT\n"
                                      "               array 1\n"
                                      "              vector 2\n");
    Object::unref(v1);
    Object::unref(v2);
    Object::unref(array);

    StderrCapture after;
    TNRenderShowStatistics();
    const std::string empty = after.text();
    EXPECT_EQ(empty.substr(empty.find(" **\n\n") + 5), "                TYPE COUNT\n");
}
