/*
 * Exercises the render context: how ids are allocated, how options become flags, how its
 * notifications fire, and how it keeps committed objects and damage. Reference counts are the main
 * probe, because a live context is held both by its creator and by the table that from_id and
 * all_contexts read. Context::destroy gives up both references, so a test that looks at a context
 * afterwards takes its own reference first. Observers share one callback, which appends the
 * posting object to a Seen passed as their context pointer.
 */
#include "render/context/context.h"

#include "render-test-support.h"
#include "render/model/array.h"
#include "render/context/notification.h"

#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <gtest/gtest.h>

#include <vector>

using namespace TN::Render;
using RenderTest::TestObject;

namespace {

struct Seen {
    std::vector<void *> objects;
};

// The Seen behind the context pointer must outlive the registration, so tests remove their
// observer, or destroy the context it watches, before the Seen leaves scope.
void note(void *object, void *context, void *)
{
    static_cast<Seen *>(context)->objects.push_back(object);
}

// Owns the creation reference until destroyed.
struct ScopedContext {
    Context *context;
    explicit ScopedContext(OBDictionaryRef options = nullptr) : context(Context::new_context(options)) {}
    ~ScopedContext() { Context::destroy(context); }
    Context *operator->() const { return context; }
};

// The caller releases the returned dictionary.
OBDictionaryRef options_with(const char *key, OBTypeRef value)
{
    const void *keys[] = {__OBStringMakeConstantString(key)};
    const void *values[] = {value};
    return OBDictionaryCreate(nullptr, keys, values, 1, &kOBTypeDictionaryKeyCallBacks,
                              &kOBTypeDictionaryValueCallBacks);
}

TEST(RenderContext, IdsSkipZeroAndIdsStillInUseWhenTheCounterWraps)
{
    // With the counter at 0 the next id is 1. This context stays alive to the end of the test so
    // that id 1 is still taken after the wrap.
    Context::set_last_id(0);
    ScopedContext low;
    ASSERT_EQ(low->id(), 1u);
    // The next id is 0xffffffff, the last before the wrap. After it the counter reaches 0, which
    // is no valid id, then 1, which is held by low, and settles on 2.
    Context::set_last_id(0xfffffffe);
    ScopedContext top;
    EXPECT_EQ(top->id(), 0xffffffffu);
    ScopedContext wrapped;
    EXPECT_EQ(wrapped->id(), 2u) << "0 and the live id 1 are skipped";
}

TEST(RenderContext, OnlyTrueBooleansSetTheOptionFlags)
{
    // A number equal to 1 is not a boolean, so it must leave the flag clear, just as the string
    // "true" does.
    const int32_t one = 1;
    OBNumberRef number = OBNumberCreate(nullptr, kOBNumberSInt32Type, &one);
    struct Case {
        const char *key;
        OBTypeRef value;
        uint32_t flags;
    } cases[] = {
        {"disableEdgeAA", number, 0},
        {"disableEdgeAA", kOBBooleanTrue, Context::kDisableEdgeAA},
        {"disableEdgeAA", kOBBooleanFalse, 0},
        {"disableGroupOpacity", kOBBooleanTrue, Context::kDisableGroupOpacity},
        {"disableGroupOpacity", OBSTR("true"), 0},
        {"somethingElse", kOBBooleanTrue, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        OBDictionaryRef options = options_with(c.key, c.value);
        ScopedContext context(options);
        EXPECT_EQ(context->option_flags(), c.flags);
        EXPECT_EQ(context->options(), options);
        OBRelease(options);
    }
    OBRelease(number);
    ScopedContext plain;
    EXPECT_EQ(plain->options(), nullptr);
    EXPECT_EQ(plain->option_flags(), 0u);
}

TEST(RenderContext, FromIdRetainsAndForgetsADestroyedContextThatIsStillReferenced)
{
    // Held as a raw pointer because the test destroys it midway and then checks the count.
    Context *context = Context::new_context(nullptr);
    const uint32_t id = context->id();
    Context *found = Context::from_id(id);
    EXPECT_EQ(found, context);
    EXPECT_EQ(Object::ref_count(context), 3u) << "creator, table and the lookup";
    Object::unref(found);
    EXPECT_EQ(Context::from_id(0), nullptr);

    // Keeps the object readable after destroy: the count goes from 2 to 3, and destroy takes it
    // down to 1.
    Object::ref(context);
    Context::destroy(context);
    EXPECT_EQ(Context::from_id(id), nullptr);
    EXPECT_EQ(Object::ref_count(context), 1u) << "destroy dropped the table's and the creation reference";
    Context::destroy(context);   // returns at once
    // Had the second destroy dropped references again, this count would be gone and the unref
    // below would release an object already freed.
    EXPECT_EQ(Object::ref_count(context), 1u);
    Object::unref(context);
}

TEST(RenderContext, CreationAndDestructionAreAnnouncedOnce)
{
    Seen created, destroyed;
    // The context does not exist yet, so the observer is registered with a null object and hears
    // of whichever context is created.
    add_observer(kNotificationContextCreated, nullptr, note, &created);
    Context *context = Context::new_context(nullptr);
    add_observer(kNotificationContextDestroyed, context, note, &destroyed);
    Object::ref(context);
    Context::destroy(context);
    Context::destroy(context);
    // Posted by hand after the destruction: an observer still registered would record the context
    // a second time.
    post_notification(kNotificationContextDestroyed, context, nullptr, false);
    remove_observer(kNotificationContextCreated, nullptr, note, &created);
    EXPECT_EQ(created.objects, std::vector<void *>{context});
    EXPECT_EQ(destroyed.objects, std::vector<void *>{context}) << "the observer went with the context";
    Object::unref(context);
}

TEST(RenderContext, AllContextsListsEveryRegisteredContext)
{
    ScopedContext a, b;
    Array *all = Context::all_contexts();
    ASSERT_NE(all, nullptr);
    int found = 0;
    // Counts only a and b, so a context left alive elsewhere in the process does not disturb the
    // result.
    for (Object *object : *all)
        found += object == a.context || object == b.context;
    EXPECT_EQ(found, 2);
    // Creator, table and the returned array each hold one reference; releasing the array brings it
    // back to 2.
    EXPECT_EQ(Object::ref_count(a.context), 3u);
    Object::unref(all);
    EXPECT_EQ(Object::ref_count(a.context), 2u);
}

TEST(RenderContext, UnlockRaisesTheSeedAndAnnouncesACommit)
{
    ScopedContext context;
    Seen committed;
    add_observer(kNotificationContextCommitted, context.context, note, &committed);
    context->lock();
    // Taken on the thread that already holds the lock, so a mutex that is not recursive would hang
    // here.
    context->lock_mutex();   // recursive
    context->unlock_mutex();
    context->unlock(true);
    context->lock();
    context->unlock(false);
    EXPECT_EQ(context->commit_seed(), 2u);
    // Two unlocks ran but one commit was announced.
    EXPECT_EQ(committed.objects, std::vector<void *>{context.context});
    // Needed because committed is declared after context and so is destroyed first; the observer
    // would be left with a dangling pointer while the context is torn down.
    remove_observer(kNotificationContextCommitted, context.context, note, &committed);
}

TEST(RenderContext, CommittedObjectsAreOwnedByIdAndFoundByType)
{
    int destroyed = 0;
    ScopedContext context;
    auto *first = new TestObject(kTypeTiming, &destroyed);
    auto *second = new TestObject(kTypeFilter, &destroyed);

    context->commit_object(0, first, 0);
    context->commit_object(7, nullptr, 0);
    EXPECT_EQ(Object::ref_count(first), 1u) << "id 0 takes nothing";

    context->commit_object(7, first, 0);
    // commit_object consumes one reference per call, so the second commit needs one of its own:
    // the count goes to 2 and back to 1.
    Object::ref(first);
    context->commit_object(7, first, 0);
    EXPECT_EQ(Object::ref_count(first), 1u) << "the same object again only drops the caller's reference";
    EXPECT_EQ(context->lookup_object(7, 0), first);
    // Type 0 matches an object of any type, while another type must agree with the object's own or
    // the lookup gives null.
    EXPECT_EQ(context->lookup_object(7, kTypeTiming), first);
    EXPECT_EQ(context->lookup_object(7, kTypeFilter), nullptr);
    EXPECT_EQ(context->lookup_object(8, 0), nullptr);

    context->commit_object(7, second, 0);
    EXPECT_EQ(destroyed, 1) << "the replaced entry is released";
    EXPECT_EQ(context->lookup_object(7, 0), second);

    context->remove_object(7);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(context->lookup_object(7, 0), nullptr);
    context->remove_object(7);
}

TEST(RenderContext, DestroyReleasesInstalledObjectsAndLaterCommitsOnlyDropThem)
{
    int destroyed = 0;
    Context *context = Context::new_context(nullptr);
    context->commit_object(3, new TestObject(kTypeTiming, &destroyed), 0);
    // This id differs from 3 only in its top bit. Both objects must be gone after destroy.
    context->commit_object(0x80000003, new TestObject(kTypeTiming, &destroyed), 0);
    context->set_root_layer_id(3);
    EXPECT_EQ(context->root_layer_id(), 3u);
    Object::ref(context);
    Context::destroy(context);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(context->root_layer_id(), 0u);
    // A destroyed context still consumes the reference passed in, so the object dies at once and
    // the caller has nothing to release.
    context->commit_object(3, new TestObject(kTypeTiming, &destroyed), 0);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(context->lookup_object(3, 0), nullptr);
    Object::unref(context);
}

TEST(RenderContext, DamageFoldsIntoItsBoundingRectangleOnceTheShapeGrowsTooLong)
{
    ScopedContext context;
    ASSERT_TRUE(TN::shape_is_empty(context->damage_shape()));
    context->add_damage_rect(TN::IntRect{5, 5, 0, 3});
    EXPECT_TRUE(TN::shape_is_empty(context->damage_shape())) << "an empty rect is ignored";

    // Squares along a diagonal: every one adds two bands to the shape.
    int added = 0;
    // A null shape is the sign that the region was given up and only the bounding rectangle is
    // still kept.
    while (context->damage_shape()) {
        // Squares start at 0, 10, 20 and are 2 wide, so they never touch and cannot merge.
        const int32_t at = added * 10;
        context->add_damage_rect(TN::IntRect{at, at, 2, 2});
        ++added;
        if (context->damage_shape()) {
            EXPECT_LE(TN::shape_word_count(context->damage_shape()), Context::kDamageShapeMaxWords);
        }
    }
    EXPECT_GT(added, 4);
    // With 6 squares added, last is 50 and the bounds are 0 0 52 52.
    const int32_t last = (added - 1) * 10;
    EXPECT_EQ(context->damage_rect(), (TN::IntRect{0, 0, last + 2, last + 2}));

    // The left edge moves from 0 to -5, so the width grows by 5 to last + 7; the vertical extent
    // already covers this rect.
    context->add_damage_rect(TN::IntRect{-5, 1, 1, 1});
    EXPECT_EQ(context->damage_rect(), (TN::IntRect{-5, 0, last + 7, last + 2}));
    TN::Shape *shape = TN::shape_new_rect(TN::IntRect{0, 500, 1, 1});
    context->add_damage_shape(shape);
    EXPECT_EQ(context->damage_rect().height, 501);
    TN::shape_release(shape);

    // Resetting also ends the folded state: the shape is non-null and empty again, and later
    // damage is tracked exactly.
    context->reset_damage();
    ASSERT_NE(context->damage_shape(), nullptr);
    EXPECT_TRUE(TN::shape_is_empty(context->damage_shape()));
    shape = TN::shape_new_rect(TN::IntRect{1, 2, 3, 4});
    context->add_damage_shape(shape);
    EXPECT_TRUE(TN::shape_is_rect(context->damage_shape(), TN::IntRect{1, 2, 3, 4}));
    TN::shape_release(shape);
}

} // namespace
