/*
 * Drives the animation list of a render handle with stub animations and checks its order, key
 * replacement, flag word and reference counts. TestAnimation callbacks append to the global
 * journal, which the fixture clears before a test, so the order of calls can be compared as text.
 * The list is read back through animation_array, which hands the caller a reference to release.
 * Where a test is after one call's effects, it resets the flag word or the journal just before
 * that call. The handle holds its own references to added animations, so a test still has to
 * release the ones it created.
 */
#include "render/animation/animation.h"
#include "render/model/array.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"

#include <Orelith/TNAtom.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TN::Render;

namespace {

// What happened to the test animations, as "name:event" items.
std::vector<std::string> journal;

KeyPath key_for(const char *name)
{
    const uint32_t atom = TNInternAtomWithCString(name);
    return KeyPath::make(&atom, 1);
}

// Stub whose prepare result, begin time, duration, key and sequence number are chosen by the test;
// its callbacks write to the journal.
class TestAnimation : public Animation, public X::Allocator {
public:
    // Set through Object::set_flags on animations that remove_finished_animations may take out.
    enum : uint16_t { kRemovedOnCompletion = 0x8 };

    TestAnimation(const char *name, double begin, const char *key_name = nullptr, uint32_t sequence = 0,
                  bool prepares = true, float duration = 1)
        : _name(name), _prepares(prepares)
    {
        auto *timing = new Timing;
        timing->set_begin_time(begin);
        timing->set_duration(duration);
        set_timing(timing);
        // set_timing holds a reference of its own, so dropping the creator's leaves the animation
        // as the only owner.
        Object::unref(timing);
        if (key_name)
            set_key(key_for(key_name));
        set_sequence_number(sequence);
    }
    ~TestAnimation() override { journal.push_back(_name + ":gone"); }

    uint32_t type() const override { return kTypeBasicAnimation; }
    bool prepare(Layer *layer) override
    {
        journal.push_back(_name + ":prepare" + (layer ? "+layer" : ""));
        // False makes add_animation leave this animation out, though equal keys are still removed.
        return _prepares;
    }
    void did_add(Handle *) override { journal.push_back(_name + ":added"); }
    void will_remove(Handle *) override { journal.push_back(_name + ":removing"); }
    void release_snapshot() override { journal.push_back(_name + ":snapshot"); }

private:
    std::string _name;
    bool _prepares;
};

// Gives sequence numbers as text, not names, so a test needs distinct numbers to tell animations
// apart. Each element must be an Animation, as the cast is unchecked.
std::vector<std::string> names(const Array *array)
{
    std::vector<std::string> result;
    for (Object *element : *array)
        result.push_back(std::to_string(static_cast<Animation *>(element)->sequence_number()));
    return result;
}

// The order of the handle's list, read through its array (which holds the latest first).
std::vector<std::string> order(Handle *handle)
{
    Array *array = handle->animation_array();
    // A handle without animations returns null and not an empty array.
    if (!array)
        return {};
    std::vector<std::string> result = names(array);
    Object::unref(array);
    // Reversed, so an array of 3, 2, 1 reads as the list order 1, 2, 3.
    return {result.rbegin(), result.rend()};
}

class RenderHandle : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
};

TEST_F(RenderHandle, StartsEmpty)
{
    auto *handle = new Handle;
    EXPECT_EQ(handle->layer(), nullptr);
    EXPECT_EQ(handle->context(), nullptr);
    EXPECT_EQ(handle->animation_array(), nullptr);
    EXPECT_TRUE(TN::shape_is_empty(handle->shape()));
    EXPECT_EQ(handle->bounds(), TN::kIntRectZero);
    EXPECT_EQ(handle->flag_word(), 0u);
    Object::unref(handle);
}

TEST_F(RenderHandle, AFailingPrepareStillRemovesEqualKeys)
{
    auto *handle = new Handle;
    auto *first = new TestAnimation("first", 0, "opacity");
    auto *other = new TestAnimation("other", 0, "position");
    auto *failing = new TestAnimation("failing", 0, "opacity", 0, false);
    handle->add_animation(first);
    handle->add_animation(other);
    // Cleared, like the journal, so that what follows shows the failing add alone.
    handle->set_flag_word(0);
    journal.clear();
    handle->add_animation(failing);
    // prepare runs before the equal key is removed, and no ":added" follows because it returned
    // false.
    EXPECT_EQ(journal, (std::vector<std::string>{"failing:prepare", "first:removing", "first:snapshot"}));
    EXPECT_EQ(handle->flag_word(), uint32_t(Handle::kHandleListChanged));
    EXPECT_EQ(Object::ref_count(failing), 1u);   // not added: the caller's reference only
    Array *array = handle->animation_array();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 1u);
    EXPECT_EQ(array->get(0), other);
    Object::unref(array);
    for (Object *o : std::vector<Object *>{failing, other, first, handle})
        Object::unref(o);
}

TEST_F(RenderHandle, EqualBeginTimesFollowTheSequenceNumbers)
{
    auto *handle = new Handle;
    // c begins at 1 and so goes first despite sequence 9; f begins at 5 and goes last despite
    // sequence 0.
    std::vector<TestAnimation *> animations = {
        new TestAnimation("a", 2, nullptr, 3), new TestAnimation("b", 2, nullptr, 1),
        new TestAnimation("c", 1, nullptr, 9), new TestAnimation("d", 2, nullptr, 2),
        new TestAnimation("e", 2, nullptr, 1), new TestAnimation("f", 5, nullptr, 0),
    };
    for (TestAnimation *a : animations)
        handle->add_animation(a);
    // Begin time first, then sequence number; among equal keys the later-added goes after.
    EXPECT_EQ(order(handle), (std::vector<std::string>{"9", "1", "1", "2", "3", "0"}));
    Array *array = handle->animation_array();
    // [f, a, d, e, b, c]: e went after b in the list, so before it in the array.
    EXPECT_EQ(array->get(3), animations[4]);
    EXPECT_EQ(array->get(4), animations[1]);
    Object::unref(array);
    for (TestAnimation *a : animations)
        Object::unref(a);
    Object::unref(handle);
}

TEST_F(RenderHandle, AnAnimationWithoutKeyRemovesNothing)
{
    auto *handle = new Handle;
    auto *a = new TestAnimation("a", 0), *b = new TestAnimation("b", 1);
    handle->add_animation(a);
    handle->add_animation(b);
    EXPECT_EQ(order(handle).size(), 2u);
    // Two empty keys do not count as equal: the journal has no ":removing".
    EXPECT_EQ(journal, (std::vector<std::string>{"a:prepare", "a:added", "b:prepare", "b:added"}));
    Object::unref(a);
    Object::unref(b);
    Object::unref(handle);
}

TEST_F(RenderHandle, PrepareSeesTheCommittedLayer)
{
    auto *handle = new Handle;
    // The handle takes over the new layer's reference, so the test does not release it.
    handle->set_layer(new Layer);
    auto *a = new TestAnimation("a", 0);
    handle->add_animation(a);
    EXPECT_EQ(journal.front(), "a:prepare+layer");
    Object::unref(a);
    Object::unref(handle);
}

TEST_F(RenderHandle, RemoveByKeyAndRemoveAll)
{
    auto *handle = new Handle;
    auto *a = new TestAnimation("a", 0, "opacity", 1);
    auto *b = new TestAnimation("b", 0, "bounds", 2);
    auto *c = new TestAnimation("c", 0, "opacity", 3, true);
    handle->add_animation(a);
    handle->add_animation(b);
    // c replaces a, as it has the same key.
    handle->add_animation(c);
    EXPECT_EQ(order(handle), (std::vector<std::string>{"2", "3"}));
    handle->set_flag_word(0);
    KeyPath opacity = key_for("opacity");
    handle->remove_animation(opacity);
    EXPECT_EQ(order(handle), (std::vector<std::string>{"2"}));
    EXPECT_EQ(handle->flag_word(), uint32_t(Handle::kHandleListChanged));
    handle->set_flag_word(0);
    // A second removal matches nothing and must leave the flag word at 0.
    handle->remove_animation(opacity);
    EXPECT_EQ(handle->flag_word(), 0u);
    journal.clear();
    handle->remove_all_animations();
    // No ":gone" yet, since the test still holds b.
    EXPECT_EQ(journal, (std::vector<std::string>{"b:removing", "b:snapshot"}));
    EXPECT_EQ(handle->animation_array(), nullptr);
    for (Object *o : std::vector<Object *>{a, b, c, handle})
        Object::unref(o);
}

TEST_F(RenderHandle, RemoveFinishedAnimations)
{
    auto *handle = new Handle;
    auto *layer = new Layer;
    handle->set_layer(layer);
    // Ends at 1 + 2 = 3; the next ends at 1 + 3 = 4, and kept at 0 + 1 = 1 but without the flag.
    auto *ends_at_3 = new TestAnimation("a", 1, nullptr, 1, true, 2);
    auto *ends_at_4 = new TestAnimation("b", 1, nullptr, 2, true, 3);
    auto *kept = new TestAnimation("c", 0, nullptr, 3, true, 1);   // not removed on completion
    Object::set_flags(ends_at_3, TestAnimation::kRemovedOnCompletion);
    Object::set_flags(ends_at_4, TestAnimation::kRemovedOnCompletion);
    for (TestAnimation *a : {ends_at_3, ends_at_4, kept})
        handle->add_animation(a);
    // kept ended at 1 but lacks the flag, so at 2.5 there is nothing to take out and the layer
    // gets no array.
    EXPECT_FALSE(handle->remove_finished_animations(2.5));
    EXPECT_EQ(layer->animations(), nullptr);
    // An end time equal to the time counts as finished.
    EXPECT_TRUE(handle->remove_finished_animations(3));
    // The new array is already on the layer, and kHandleAnimationsChanged reads clear while the
    // two low bits are set.
    EXPECT_EQ(handle->flag_word() & Handle::kHandleAnimationsChanged, 0u);
    EXPECT_EQ(handle->flag_word() & 0x3, 0x3u);
    ASSERT_NE(layer->animations(), nullptr);
    // Latest first: number 2 begins at 1, and kept, number 3, begins at 0.
    EXPECT_EQ(names(layer->animations()), (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(handle->remove_finished_animations(100));
    EXPECT_EQ(names(layer->animations()), (std::vector<std::string>{"3"}));
    for (Object *o : std::vector<Object *>{ends_at_3, ends_at_4, kept, handle})
        Object::unref(o);
}

TEST_F(RenderHandle, AnimationArrayHoldsTheLatestFirst)
{
    auto *handle = new Handle;
    auto *a = new TestAnimation("A", 0, nullptr, 1), *b = new TestAnimation("B", 1, nullptr, 2),
         *c = new TestAnimation("C", 2, nullptr, 3);
    // Added as B, C, A, so the order C, B, A in the array comes from the begin times and not from
    // the order of adding.
    handle->add_animation(b);
    handle->add_animation(c);
    handle->add_animation(a);
    Array *array = handle->animation_array();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 3u);
    EXPECT_EQ(array->get(0), c);
    EXPECT_EQ(array->get(1), b);
    EXPECT_EQ(array->get(2), a);
    EXPECT_EQ(Object::ref_count(a), 3u);   // caller, list, array
    Object::unref(array);
    for (Object *o : std::vector<Object *>{a, b, c, handle})
        Object::unref(o);
}

TEST_F(RenderHandle, InvalidateDropsSnapshotsAndTheLayerButKeepsAnimations)
{
    auto *handle = new Handle;
    // The counter covers the whole process, so the test compares with its value before.
    int layers_before = live_object_counts[kTypeLayer].load();
    handle->set_layer(new Layer);
    auto *a = new TestAnimation("a", 0);
    handle->add_animation(a);
    // Leaves the list as the last owner, so that ":gone" appears when the handle goes.
    Object::unref(a);
    journal.clear();
    handle->invalidate();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:snapshot"}));
    EXPECT_EQ(handle->layer(), nullptr);
    EXPECT_EQ(live_object_counts[kTypeLayer].load(), layers_before);
    EXPECT_TRUE(handle->has_animations());
    journal.clear();
    Object::unref(handle);
    // Going away releases the snapshot again although invalidate already did, so release_snapshot
    // must stand a second call.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:removing", "a:snapshot", "a:gone"}));
}

TEST_F(RenderHandle, SetLayerReleasesThePreviousOne)
{
    auto *handle = new Handle;
    auto *first = new Layer, *second = new Layer;
    // Keeps first alive after the handle drops it, so that its count can be read.
    Object::ref(first);
    handle->set_layer(first);
    handle->set_layer(second);
    EXPECT_EQ(Object::ref_count(first), 1u);
    EXPECT_EQ(handle->layer(), second);
    Object::unref(first);
    Object::unref(handle);
}

TEST_F(RenderHandle, AHandleGoingAwayLeavesNoLinks)
{
    // There is no expectation here: a link left to a released handle would show only as a crash or
    // in a memory checker.
    auto *source = new Handle, *follower = new Handle, *other = new Handle;
    source->add_follower(follower);
    source->add_follower(other);
    Object::unref(follower);
    // The source no longer lists the follower: removing it again finds nothing to unlink.
    source->remove_follower(other);
    Object::unref(source);
    Object::unref(other);
}

} // namespace
