/*
 * Exercises the object runtime behind the interface classes: type ids, descriptions, equality,
 * hashing, user data and finalizers. Most objects come straight from interface_create and have
 * their fields filled in by hand, so a test decides exactly what each one owns. Ownership is then
 * checked from outside: a counter raised by a destroyed test object, an observer for destroyed
 * render contexts, or the reference count of something the test still holds. The test gives back
 * each reference it made unless it has handed that reference to another object.
 */
#include "objects/animation-object.h"
#include "objects/context-object.h"
#include "objects/filter-object.h"
#include "objects/interface-class.h"
#include "objects/layer-object.h"
#include "objects/timing-function-object.h"
#include "objects/value-function-object.h"
#include "objects/vector-object.h"

#include "../render/render-test-support.h"
#include "render/context/context.h"
#include "render/context/notification.h"

#include <Obrion/OBString.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <vector>

using TN::InterfaceClass;

namespace {

// Copies the object's description into a std::string and releases the copy OBCopyDescription
// handed over. The buffer is a terminated empty string before the conversion writes to it, and
// text beyond 127 bytes does not fit.
std::string description(OBTypeRef object)
{
    OBStringRef text = OBCopyDescription(object);
    char buffer[128] = "";
    OBStringGetCString(text, buffer, sizeof buffer, kOBStringEncodingUTF8);
    OBRelease(text);
    return buffer;
}

// Formats the address with %p, so the class under test must print pointers the same way the C
// library does here for the strings to match.
std::string expected_description(const char *name, const void *object)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "<%s %p>", name, object);
    return buffer;
}

// Returns a new object whose one reference belongs to the caller. The two control points lie flat
// in the array, x before y, so (0.42, 0) and (1, 1) become 0.42, 0, 1, 1.
const TNXTimingFunction *timing_function(float c1x, float c1y, float c2x, float c2y)
{
    auto *function = TN::interface_create<TNXTimingFunction>(InterfaceClass::TimingFunction);
    function->points[0] = c1x;
    function->points[1] = c1y;
    function->points[2] = c2x;
    function->points[3] = c2y;
    return function;
}

// Returns a new vector that the caller must release. An empty list is allowed and gives a vector
// with a count of 0.
const TNXVector *vector(std::initializer_list<float> values)
{
    // The values are stored inside the record, so its size depends on how many there are. The size
    // asked for here and the count set below must come from the same number, or the loop would
    // write past the record.
    auto *vector = static_cast<TNXVector *>(
        TN::interface_create(InterfaceClass::Vector, TNXVector::record_size(uint32_t(values.size()))));
    vector->count = uint32_t(values.size());
    uint32_t i = 0;
    for (float value : values)
        vector->values[i++] = value;
    return vector;
}

TEST(InterfaceClass, EveryClassHasItsOwnLastingTypeId)
{
    const OBTypeID ids[] = {TNXLayerGetTypeID(),          TNXAnimationGetTypeID(),     TNXContextGetTypeID(),
                            TNXFilterGetTypeID(),         TNXTimingFunctionGetTypeID(), TNXValueFunctionGetTypeID(),
                            TNXVectorGetTypeID()};
    // A set drops duplicates, so a size of seven proves that no two classes share an id.
    std::set<OBTypeID> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_EQ(distinct.count(kOBNotATypeID), 0u);
    // Asking again must give the same id, so the class is not registered a second time on a later
    // call.
    EXPECT_EQ(TNXLayerGetTypeID(), ids[0]);
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    EXPECT_EQ(OBGetTypeID(layer), ids[0]);
    EXPECT_TRUE(TN::interface_is(layer, InterfaceClass::Layer));
    EXPECT_FALSE(TN::interface_is(layer, InterfaceClass::Vector));
    EXPECT_FALSE(TN::interface_is(nullptr, InterfaceClass::Layer));
    OBRelease(layer);
}

TEST(InterfaceClass, ObjectsDescribeThemselvesByClassAndAddress)
{
    // The untyped interface_create takes a size in bytes. The vector has no fixed size, so its row
    // asks for a record with room for no values.
    const struct {
        InterfaceClass cls;
        const char *name;
        size_t size;
    } cases[] = {
        {InterfaceClass::Layer, "TNXLayer", sizeof(TNXLayer)},
        {InterfaceClass::Animation, "TNXAnimation", sizeof(TNXAnimation)},
        {InterfaceClass::Context, "TNXContext", sizeof(TNXContext)},
        {InterfaceClass::Filter, "TNXFilter", sizeof(TNXFilter)},
        {InterfaceClass::TimingFunction, "TNXTimingFunction", sizeof(TNXTimingFunction)},
        {InterfaceClass::ValueFunction, "TNXValueFunction", sizeof(TNXValueFunction)},
        {InterfaceClass::Vector, "TNXVector", TNXVector::record_size(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No field is filled in after creation, so describing and releasing must both cope with an
        // object that has just been made.
        void *object = TN::interface_create(c.cls, c.size);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(description(object), expected_description(c.name, object));
        OBRelease(object);
    }
}

TEST(InterfaceClass, TimingFunctionsCompareAndHashByTheirControlPoints)
{
    const TNXTimingFunction *ease_in = timing_function(0.42f, 0, 1, 1);
    const TNXTimingFunction *same = timing_function(0.42f, 0, 1, 1);
    // Differs from ease_in in the third number alone, 0.58 against 1, so equality has to look
    // beyond the first control point.
    const TNXTimingFunction *other = timing_function(0.42f, 0, 0.58f, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TNXTimingFunction *with_nan = timing_function(nan, 0, 1, 1);
    const TNXTimingFunction *with_nan_too = timing_function(nan, 0, 1, 1);

    // The hash is pinned to a fixed number, so a change in how the points are combined shows up
    // here even if equal functions still hash alike.
    EXPECT_EQ(OBHash(ease_in), 2478u);
    EXPECT_TRUE(OBEqual(ease_in, same));
    EXPECT_EQ(OBHash(same), OBHash(ease_in));
    EXPECT_FALSE(OBEqual(ease_in, other));
    // Both objects hold the same NaN bits, so comparing bytes would call them equal. Comparing as
    // floats does not, because NaN equals nothing.
    EXPECT_FALSE(OBEqual(with_nan, with_nan_too));
    // The cast carries the sign along: for a 64-bit unsigned hash type the expected value is
    // 0xffffffff80000000, not 0x80000000.
    EXPECT_EQ(OBHash(with_nan), OBHashCode(INT32_MIN)) << "a hash that is not a number is the lowest integer";
    for (auto *function : {ease_in, same, other, with_nan, with_nan_too})
        OBRelease(function);
}

TEST(InterfaceClass, VectorsCompareByCountAndValuesAndHashInFloats)
{
    const TNXVector *one_two = vector({1, 2});
    const TNXVector *same = vector({1, 2});
    // Starts with the same two values and adds a zero, so a comparison that stopped after the
    // shorter vector's values would wrongly find them equal.
    const TNXVector *longer = vector({1, 2, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TNXVector *with_nan = vector({nan, 2});
    const TNXVector *with_nan_too = vector({nan, 2});
    const TNXVector *empty = vector({});

    EXPECT_EQ(OBHash(one_two), 35u);
    // With no values to mix in, the hash stays at 0.
    EXPECT_EQ(OBHash(empty), 0u);
    EXPECT_TRUE(OBEqual(one_two, same));
    EXPECT_FALSE(OBEqual(one_two, longer));
    EXPECT_FALSE(OBEqual(with_nan, with_nan_too));
    EXPECT_FALSE(OBEqual(empty, one_two));
    for (auto *v : {one_two, same, longer, with_nan, with_nan_too, empty})
        OBRelease(v);
}

TEST(InterfaceClass, ValueFunctionsAreEqualByIndexAndReleaseTheirRenderFunction)
{
    int destroyed = 0;
    auto *a = TN::interface_create<TNXValueFunction>(InterfaceClass::ValueFunction);
    auto *b = TN::interface_create<TNXValueFunction>(InterfaceClass::ValueFunction);
    a->index = b->index = 3;
    // The function takes over the reference made by new, so the test never releases the object
    // itself. Its destruction raises the counter.
    a->render_function = new RenderTest::TestObject(TN::Render::kTypeFunction, &destroyed);
    // Only a has a render function, yet the two are equal: the index alone decides, and it is also
    // the hash.
    EXPECT_TRUE(OBEqual(a, b));
    EXPECT_EQ(OBHash(a), 3u);
    b->index = 4;
    EXPECT_FALSE(OBEqual(a, b));
    OBRelease(a);
    OBRelease(b);
    // One destruction in all: a gave up its render function when it was finalized, and b was
    // finalized without having one.
    EXPECT_EQ(destroyed, 1);
}

TEST(InterfaceClass, UserDataIsKeptAsGiven)
{
    // Left uninitialised on purpose, as only its address is stored and compared and nothing reads
    // through the pointer.
    int marker;
    auto *animation = TN::interface_create<TNXAnimation>(InterfaceClass::Animation);
    auto *filter = TN::interface_create<TNXFilter>(InterfaceClass::Filter);
    auto *context = TN::interface_create<TNXContext>(InterfaceClass::Context);
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    EXPECT_EQ(TNXAnimationGetUserData(animation), nullptr);
    TNXAnimationSetUserData(animation, &marker);
    TNXFilterSetUserData(filter, &marker);
    TNXContextSetUserData(context, &marker);
    TNXLayerSetUserData(layer, &marker);
    // Setting other layer properties after the user data must leave the stored pointer alone.
    TNXLayerSetZPosition(layer, 4);
    TNXLayerSetBeginTime(layer, 2);
    EXPECT_EQ(TNXAnimationGetUserData(animation), &marker);
    EXPECT_EQ(TNXFilterGetUserData(filter), &marker);
    EXPECT_EQ(TNXContextGetUserData(context), &marker);
    EXPECT_EQ(TNXLayerGetUserData(layer), &marker);
    OBRelease(animation);
    OBRelease(filter);
    OBRelease(context);
    OBRelease(layer);
}

TEST(InterfaceClass, FinalizersReleaseWhatTheObjectsOwn)
{
    int destroyed = 0;
    auto *animation = TN::interface_create<TNXAnimation>(InterfaceClass::Animation);
    OBTypeRef name = OBStringCreateWithCString(nullptr, "owned", kOBStringEncodingUTF8);
    // The list takes the value by address and makes its own hold on it, so the test's reference to
    // the string stays with the test.
    animation->attributes = TNAttributeListSet(nullptr, 30, kTNAttributeCopiedObject, &name);
    OBRelease(animation);

    auto *filter = TN::interface_create<TNXFilter>(InterfaceClass::Filter);
    // The filter gets two separate holds on the string, this retain and the one in its attribute
    // list, and its finalizer must give back both.
    filter->name = OBRetain(name);
    filter->attributes = TNAttributeListSet(nullptr, 136, kTNAttributeObject, &name);
    filter->render_filter = new RenderTest::TestObject(TN::Render::kTypeFilter, &destroyed);
    OBRelease(filter);
    EXPECT_EQ(destroyed, 1);
    // Back at the single reference from the string's creation. A hold left behind would make the
    // count higher, and one release too many would have destroyed the string early.
    EXPECT_EQ(static_cast<const OBRuntimeBase *>(name)->_references, 1u);
    OBRelease(name);
}

// Gathers the objects an observer is told about, in the order the notifications arrive.
struct Seen {
    std::vector<void *> objects;
};

// Observer callback: context is the Seen given to add_observer, which must outlive the
// registration.
void note(void *object, void *context, void *)
{
    static_cast<Seen *>(context)->objects.push_back(object);
}

TEST(InterfaceClass, AContextGivesUpItsTreeAndDestroysItsRenderContextWhenFinalized)
{
    auto *context = TN::interface_create<TNXContext>(InterfaceClass::Context);
    context->render_context = TN::Render::Context::new_context(nullptr);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNXLayerRef child = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, child, 0);
    // A plain assignment without a retain: the context takes over the test's reference to the
    // root, which is why the root is not released below.
    context->layer = root;
    // Passes the context down the tree, so the child has it too, as the next check requires.
    TN::layer_set_context(root, context);
    ASSERT_EQ(TNXLayerGetContext(child), context);

    Seen destroyed;
    TN::Render::add_observer(TN::Render::kNotificationContextDestroyed, nullptr, note, &destroyed);
    // The address is saved now because the context object can't be read once it has been released.
    // It is only compared afterwards.
    void *render_context = context->render_context;
    OBRelease(context);
    // Takes the same four arguments as the registration. The observer must be gone before
    // destroyed goes out of scope, since it holds its address.
    TN::Render::remove_observer(TN::Render::kNotificationContextDestroyed, nullptr, note, &destroyed);
    EXPECT_EQ(destroyed.objects, std::vector<void *>{render_context});
    EXPECT_EQ(TNXLayerGetContext(child), nullptr);
    EXPECT_EQ(TNXLayerGetSuperlayer(child), nullptr) << "the root went with the context";
    // The child outlives the tree only through the test's own reference. The one held by the root
    // is gone.
    EXPECT_EQ(child->base._references, 1u);
    OBRelease(child);
}

} // namespace
