/*
 * Exercises the object runtime beneath the concrete types: registering classes, creating
 * instances, counting references, and dispatching equality, hash and description to the class. Two
 * kinds of object serve as subjects: a plain body whose class has only a description callback, and
 * counted objects that report their finalization through a counter owned by the test. That counter
 * has to outlive the objects, so tests declare it first.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

using namespace ObTest;

namespace
{

// The base comes first so that an object pointer can be read as a pointer to this struct; the
// array is the part the class itself would use.
struct Body
{
    OBRuntimeBase base;
    int values[16];
};

// Shared by the whole process. The description test expects exactly 1, so no other test here may
// ask for the description of a body.
std::atomic<int> gDescribed{0};

// The caller releases the description it gets. Returning a constant string works because constants
// survive releases.
OBStringRef body_description(OBTypeRef)
{
    gDescribed++;
    return OBSTR("a body");
}

// Only the last slot, the description, is filled, so the other behaviour of this class comes from
// the runtime's defaults.
const OBRuntimeClassRecord kBodyClass = {0, "Body", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, body_description};

} // namespace

TEST(ObRuntime, RegisteredClassGivesDistinctIdsAndZeroedBodies)
{
    OBTypeID first = _OBRuntimeRegisterClass(&kBodyClass);
    // Registering the same record again yields a new type; records are not matched up.
    OBTypeID second = _OBRuntimeRegisterClass(&kBodyClass);
    ASSERT_NE(first, kOBNotATypeID);
    EXPECT_NE(first, second);
    EXPECT_NE(first, OBStringGetTypeID());

    // The size argument counts only the bytes after the base, which is why the base is subtracted.
    auto object = own(_OBRuntimeCreateInstance(nullptr, first, sizeof(Body) - sizeof(OBRuntimeBase)));
    ASSERT_NE(object.get(), nullptr);
    EXPECT_EQ(OBGetTypeID(object), first);
    // A null allocator at creation is reported as the default one.
    EXPECT_EQ(OBGetAllocator(object), kOBAllocatorDefault);
    const Body* body = static_cast<const Body*>(object.get());
    for (int v : body->values)
        EXPECT_EQ(v, 0);
}

TEST(ObRuntime, RejectsBadRecordsAndInstances)
{
    // Only the version differs from a record that registers successfully, so the version must be
    // the cause of the refusal.
    OBRuntimeClassRecord wrongVersion = kBodyClass;
    wrongVersion.version = 1;
    EXPECT_EQ(_OBRuntimeRegisterClass(&wrongVersion), kOBNotATypeID);
    EXPECT_EQ(_OBRuntimeRegisterClass(nullptr), kOBNotATypeID);

    OBTypeID type = _OBRuntimeRegisterClass(&kBodyClass);
    // In turn: two ids with no class behind them, a negative size, and an allocator that provides
    // no memory. Each gives null instead of an object.
    EXPECT_EQ(_OBRuntimeCreateInstance(nullptr, 0, 8), nullptr);
    EXPECT_EQ(_OBRuntimeCreateInstance(nullptr, 4000, 8), nullptr);
    EXPECT_EQ(_OBRuntimeCreateInstance(nullptr, type, -1), nullptr);
    EXPECT_EQ(_OBRuntimeCreateInstance(kOBAllocatorNull, type, 8), nullptr);
}

TEST(ObRuntime, FinalizerRunsOnceAtTheLastRelease)
{
    struct Case
    {
        int extraRetains;
    };
    // A new object starts with one reference. With 5 extra retains the count is 6, the five
    // releases in the loop leave 1, and the release after the loop finalizes it.
    for (Case c : {Case{0}, Case{1}, Case{5}})
    {
        std::atomic<int> finalized{0};
        Counted* object = make_counted(&finalized);
        ASSERT_NE(object, nullptr);
        for (int i = 0; i < c.extraRetains; ++i)
            EXPECT_EQ(OBRetain(object), object);
        for (int i = 0; i < c.extraRetains; ++i)
        {
            OBRelease(object);
            EXPECT_EQ(finalized, 0) << "after release " << i;
        }
        OBRelease(object);
        EXPECT_EQ(finalized, 1);
    }
}

TEST(ObRuntime, CountsAreThreadSafe)
{
    std::atomic<int> finalized{0};
    Counted* object = make_counted(&finalized);
    std::vector<std::thread> threads;
    // Each thread makes 20000 balanced pairs and then keeps one reference, so after the joins the
    // count should be 1 + 8 = 9. A lost update would make the finalizer run early or not at all.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i)
            {
                OBRetain(object);
                OBRelease(object);
            }
            OBRetain(object);
        });
    for (auto& thread : threads)
        thread.join();
    // Joined threads must leave the vector, or the second join loop would try to join them again
    // and throw.
    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object] { OBRelease(object); });
    for (auto& thread : threads)
        thread.join();
    // The eight kept references are gone, and the one from creation still holds the object.
    EXPECT_EQ(finalized, 0);
    OBRelease(object);
    EXPECT_EQ(finalized, 1);
}

TEST(ObRuntime, EqualityAndHashFollowTheClass)
{
    // Declared before the owners so that it is destroyed after they release their objects.
    std::atomic<int> finalized{0};
    auto a = own(make_counted(&finalized, 7));
    auto b = own(make_counted(&finalized, 7));
    auto c = own(make_counted(&finalized, 8));
    EXPECT_TRUE(OBEqual(a, b));
    EXPECT_EQ(OBHash(a), OBHash(b));
    EXPECT_FALSE(OBEqual(a, c));
    EXPECT_FALSE(OBEqual(a, nullptr));
    EXPECT_TRUE(OBEqual(nullptr, nullptr));

    // Without an equality callback only identity counts.
    OBTypeID type = _OBRuntimeRegisterClass(&kBodyClass);
    auto x = own(_OBRuntimeCreateInstance(nullptr, type, 8));
    auto y = own(_OBRuntimeCreateInstance(nullptr, type, 8));
    // Both bodies are zeroed and have the same type, so comparing contents would call them equal.
    EXPECT_FALSE(OBEqual(x, y));
    EXPECT_TRUE(OBEqual(x, x));
}

TEST(ObRuntime, NullArgumentsAreHarmless)
{
    EXPECT_EQ(OBRetain(nullptr), nullptr);
    OBRelease(nullptr);
    EXPECT_EQ(OBGetTypeID(nullptr), kOBNotATypeID);
    EXPECT_EQ(OBHash(nullptr), 0u);
    EXPECT_EQ(OBGetAllocator(nullptr), nullptr);
    EXPECT_EQ(OBCopyDescription(nullptr), nullptr);
}

TEST(ObRuntime, ConstantsAreNeverFreed)
{
    for (OBTypeRef constant : {static_cast<OBTypeRef>(kOBBooleanTrue), static_cast<OBTypeRef>(kOBNull),
                               static_cast<OBTypeRef>(OBSTR("constant")), static_cast<OBTypeRef>(kOBAllocatorDefault)})
    {
        // Two releases without a retain would destroy an ordinary object with one reference.
        OBRelease(constant);
        OBRelease(constant);
        EXPECT_NE(OBGetTypeID(constant), kOBNotATypeID);
    }
    // The same literal gives the same object each time, so the pointers themselves match.
    EXPECT_EQ(OBSTR("constant"), OBSTR("constant"));
    EXPECT_STREQ(OBStringGetCStringPtr(OBSTR("constant"), kOBStringEncodingUTF8), "constant");
}

TEST(ObRuntime, DescriptionsUseTheClassCallbackOrTheClassName)
{
    OBTypeID type = _OBRuntimeRegisterClass(&kBodyClass);
    auto object = own(_OBRuntimeCreateInstance(nullptr, type, 8));
    auto text = own(OBCopyDescription(object));
    EXPECT_STREQ(OBStringGetCStringPtr(text, kOBStringEncodingUTF8), "a body");
    EXPECT_EQ(gDescribed, 1);

    // This class supplies no description, so the text is built from the class name and the
    // object's address.
    std::atomic<int> finalized{0};
    auto counted = own(make_counted(&finalized));
    auto fallback = own(OBCopyDescription(counted));
    char expected[64];
    std::snprintf(expected, sizeof expected, "<Counted %p>", static_cast<const void*>(counted.get()));
    EXPECT_STREQ(OBStringGetCStringPtr(fallback, kOBStringEncodingUTF8), expected);
}
