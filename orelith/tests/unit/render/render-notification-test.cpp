#include "render/context/notification.h"

#include <Orelith/TNRender.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace TN::Render;

namespace {

// What observers saw, as "name:object:value" items.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> calls;

    void add(const char *name, void *object, void *value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::string(name) + ":" + std::to_string(reinterpret_cast<uintptr_t>(object)) + ":" +
                        std::to_string(reinterpret_cast<uintptr_t>(value)));
    }
};

struct Named {
    const char *name;
    Journal *journal;
};

void record(void *object, void *context, void *value)
{
    auto *named = static_cast<Named *>(context);
    named->journal->add(named->name, object, value);
}

void *object_at(uintptr_t n)
{
    return reinterpret_cast<void *>(n);
}

// A gate a callback can wait at, with a bounded wait so that a fault fails instead of hanging.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    std::atomic<int> calls{0};

    bool wait_entered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return entered; });
    }
    void let_go()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Holds the first call until the gate opens; later calls pass.
void gated(void *, void *context, void *)
{
    auto *gate = static_cast<Gate *>(context);
    if (gate->calls.fetch_add(1) != 0)
        return;
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait_for(lock, std::chrono::seconds(30), [gate] { return gate->open; });
}

} // namespace

TEST(RenderNotification, ObserversOfAKindAreCalledOldestFirst)
{
    Journal journal;
    Named a{"a", &journal}, b{"b", &journal}, c{"c", &journal};
    add_observer(6, nullptr, record, &a);
    add_observer(6, nullptr, record, &b);
    add_observer(6, nullptr, record, &c);
    add_observer(7, nullptr, record, &c);
    post_notification(6, object_at(5), object_at(9), false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"a:5:9", "b:5:9", "c:5:9"}));
    remove_every_observer(&a);
    remove_every_observer(&b);
    remove_every_observer(&c);
    journal.calls.clear();
    post_notification(6, nullptr, nullptr, false);
    post_notification(7, nullptr, nullptr, false);
    EXPECT_TRUE(journal.calls.empty());
}

TEST(RenderNotification, FiltersRemovalAndKindsOutOfRange)
{
    Journal journal;
    Named all{"all", &journal}, for_c{"c", &journal}, for_d{"d", &journal};
    void *context_c = object_at(100), *context_d = object_at(200);
    add_observer(kNotificationContextDestroyed, nullptr, record, &all);
    add_observer(kNotificationContextDestroyed, context_c, record, &for_c);
    add_observer(kNotificationContextDestroyed, context_d, record, &for_d);
    add_observer(12, nullptr, record, &all);

    post_notification(12, nullptr, nullptr, false);
    EXPECT_TRUE(journal.calls.empty()) << "kind 12 calls nobody and stores nothing";

    post_notification(kNotificationContextDestroyed, nullptr, nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"all:0:0"})) << "a null filter sees every object";

    journal.calls.clear();
    post_notification(kNotificationContextDestroyed, context_c, nullptr, true);
    post_notification(kNotificationContextDestroyed, context_c, nullptr, true);
    post_notification(kNotificationContextDestroyed, context_d, nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"all:100:0", "c:100:0", "all:100:0", "all:200:0",
                                                       "d:200:0"}));

    // A null object with the removal flag leaves the observers of every object alone.
    journal.calls.clear();
    post_notification(kNotificationContextDestroyed, nullptr, nullptr, true);
    post_notification(kNotificationContextDestroyed, context_d, nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"all:0:0", "all:200:0", "d:200:0"}));

    remove_observer(kNotificationContextDestroyed, nullptr, record, &all);
    remove_observer(kNotificationContextDestroyed, context_d, record, &for_d);
    remove_observer(kNotificationContextDestroyed, context_d, record, &for_d);   // none left: nothing
    journal.calls.clear();
    post_notification(kNotificationContextDestroyed, context_d, nullptr, false);
    EXPECT_TRUE(journal.calls.empty());
}

TEST(RenderNotification, AnObserverWithoutACallbackIsNotStored)
{
    Journal journal;
    Named named{"n", &journal};
    TNRenderNotificationAddObserver(8, nullptr, nullptr, &named);
    TNRenderNotificationAddObserver(8, nullptr, record, &named);
    TNRenderNotificationPostNotification(8, object_at(3), nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"n:3:0"}));
    TNRenderNotificationRemoveEveryObserver(&named);
}

TEST(RenderNotification, RemoveObserverTakesTheFirstExactMatchOnly)
{
    Journal journal;
    Named a{"a", &journal};
    add_observer(4, nullptr, record, &a);
    add_observer(4, nullptr, record, &a);
    add_observer(4, object_at(1), record, &a);
    remove_observer(4, nullptr, record, &a);
    post_notification(4, object_at(1), nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"a:1:0", "a:1:0"}));
    remove_every_observer(&a);
}

TEST(RenderNotification, CollectPostsKindElevenWithTheLevel)
{
    Journal journal;
    Named collect{"collect", &journal};
    TNRenderNotificationAddObserver(11, nullptr, record, &collect);
    TNRenderCollect(-1);
    EXPECT_TRUE(journal.calls.empty());
    TNRenderCollect(0);
    TNRenderCollect(3);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"collect:0:0", "collect:0:3"}));
    TNRenderNotificationRemoveEveryObserver(&collect);
}

namespace {

struct Reentrant {
    Journal *journal;
    Named *added;
};

// Adds an observer and posts another kind from inside a callback.
void reenter(void *, void *context, void *)
{
    auto *r = static_cast<Reentrant *>(context);
    add_observer(9, nullptr, record, r->added);
    post_notification(10, object_at(7), nullptr, false);
}

} // namespace

TEST(RenderNotification, CallbacksMayAddObserversAndPost)
{
    Journal journal;
    Named added{"added", &journal}, tenth{"tenth", &journal};
    Reentrant reentrant{&journal, &added};
    add_observer(10, nullptr, record, &tenth);
    add_observer(9, nullptr, reenter, &reentrant);
    post_notification(9, nullptr, nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"tenth:7:0"})) << "the new observer waits for the next post";
    journal.calls.clear();
    remove_observer(9, nullptr, reenter, &reentrant);
    post_notification(9, nullptr, nullptr, false);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"added:0:0"}));
    remove_every_observer(&added);
    remove_every_observer(&tenth);
}

namespace {

// Removes the observers named in its context from inside a callback.
struct Remover {
    Journal *journal;
    const char *name;
    std::vector<Named *> removes;
    std::vector<void *> removes_every;
};

void remove_from_callback(void *object, void *context, void *value)
{
    auto *r = static_cast<Remover *>(context);
    r->journal->add(r->name, object, value);
    for (Named *named : r->removes)
        remove_observer(6, nullptr, record, named);
    for (void *every : r->removes_every)
        remove_every_observer(every);
}

// Runs a post on its own thread; false when it does not come back (instead of hanging the test).
bool post_returns(uint32_t kind)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread poster([kind, done] {
        post_notification(kind, nullptr, nullptr, false);
        done->set_value();
    });
    if (returned.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        poster.detach();
        return false;
    }
    poster.join();
    return true;
}

} // namespace

TEST(RenderNotification, ACallbackMayRemoveObserversOfItsOwnPost)
{
    // The oldest observer removes the newer ones of the same post, and one observer removes
    // itself: the post ends, and no observer is called after its removal returned.
    Journal journal;
    Named later{"later", &journal}, every{"every", &journal};
    Remover first{&journal, "first", {&later}, {&every}};
    Remover self{&journal, "self", {}, {}};
    self.removes_every.push_back(&self);
    add_observer(6, nullptr, remove_from_callback, &first);
    add_observer(6, nullptr, record, &later);
    add_observer(6, nullptr, record, &every);
    add_observer(7, nullptr, record, &every);
    add_observer(6, nullptr, remove_from_callback, &self);
    ASSERT_TRUE(post_returns(6));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"first:0:0", "self:0:0"}));

    journal.calls.clear();
    first.removes.clear();
    first.removes_every.clear();
    ASSERT_TRUE(post_returns(6));
    ASSERT_TRUE(post_returns(7));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"first:0:0"}));
    remove_every_observer(&first);
}

TEST(RenderNotification, RemovalWaitsForThePostThatIsCallingTheObserver)
{
    Gate gate;
    add_observer(8, nullptr, gated, &gate);
    std::thread poster([] { post_notification(8, nullptr, nullptr, false); });
    ASSERT_TRUE(gate.wait_entered());

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        remove_observer(8, nullptr, gated, &gate);
        removed = true;
    });
    // The removal cannot finish while the callback runs; once the callback returns it must.
    EXPECT_FALSE(removed.load());
    gate.let_go();
    poster.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    post_notification(8, nullptr, nullptr, false);
    EXPECT_EQ(gate.calls.load(), 1);
}

TEST(RenderNotification, AnObserverRemovedBeforeItsTurnIsSkippedByThePostHoldingIt)
{
    // A post on another thread is held in an older observer's callback; a newer observer of the
    // same post is removed meanwhile. The removal does not wait for that post, and the post does
    // not call the removed observer afterwards.
    Gate gate;
    Journal journal;
    Named newer{"newer", &journal};
    add_observer(4, nullptr, gated, &gate);
    add_observer(4, nullptr, record, &newer);
    std::thread poster([] { post_notification(4, nullptr, nullptr, false); });
    ASSERT_TRUE(gate.wait_entered());
    remove_observer(4, nullptr, record, &newer);
    gate.let_go();
    poster.join();
    EXPECT_TRUE(journal.calls.empty());
    remove_observer(4, nullptr, gated, &gate);
}

TEST(RenderNotification, AnObserverUnlinkedByOnePostLivesUntilEveryPostIsDone)
{
    // The first post holds the observer in its callback; a second post for the same object with
    // the removal flag calls it too and unlinks it. The record must outlive the first post.
    Gate gate;
    void *object = object_at(42);
    add_observer(3, object, gated, &gate);
    std::thread holder([object] { post_notification(3, object, nullptr, false); });
    ASSERT_TRUE(gate.wait_entered());
    post_notification(3, object, nullptr, true);
    EXPECT_EQ(gate.calls.load(), 2);
    gate.let_go();
    holder.join();
    post_notification(3, object, nullptr, false);
    EXPECT_EQ(gate.calls.load(), 2) << "removed by the second post";
}

namespace {

void count_call(void *, void *context, void *)
{
    static_cast<std::atomic<int> *>(context)->fetch_add(1, std::memory_order_relaxed);
}

} // namespace

TEST(RenderNotification, PostsAndRemovalsOnManyThreads)
{
    // Posters, observers that come and go, and removal posts for per-object observers run
    // together; the sanitizer build checks that no record is used after it is freed.
    std::atomic<int> calls{0};
    std::atomic<int> adding{2};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Posting goes on while observers come and go, and once more after.
            int i = 0;
            bool last_round = false;
            while (!last_round) {
                last_round = adding.load() == 0;
                for (int n = 0; n < 100; ++n, ++i)
                    post_notification(5, object_at(1 + (i + t) % 4), nullptr, (i % 7) == 0);
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            std::atomic<int> *context = &calls;
            for (int i = 0; i < 1500; ++i) {
                void *filter = (i % 2) ? object_at(1 + (i + t) % 4) : nullptr;
                add_observer(5, filter, count_call, context);
                if (i % 3 == 0)
                    remove_observer(5, filter, count_call, context);
            }
            --adding;
        });
    for (auto &thread : threads)
        thread.join();
    remove_every_observer(&calls);
    const int before = calls.load();
    post_notification(5, object_at(1), nullptr, false);
    EXPECT_EQ(calls.load(), before);
    EXPECT_GT(before, 0);
}

namespace {

struct Pruner {
    std::atomic<int> *leaf_calls;
    std::atomic<int> prunes{0};
};

// Removes every leaf observer (context: the leaf counter) from inside a callback.
void prune_leaves(void *, void *context, void *)
{
    auto *pruner = static_cast<Pruner *>(context);
    remove_every_observer(pruner->leaf_calls);
    pruner->prunes.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

TEST(RenderNotification, CallbacksRemovingObserversWhileOtherThreadsPost)
{
    // Observers removed from callbacks on several threads at once, while posts on other threads
    // hold and call them; the sanitizer build checks that no record is used after it is freed.
    std::atomic<int> leaf_calls{0};
    Pruner pruner{&leaf_calls};
    add_observer(1, nullptr, prune_leaves, &pruner);
    std::atomic<bool> adding{true};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 3000; ++i)
            add_observer(1, (i % 2) ? object_at(1 + i % 3) : nullptr, count_call, &leaf_calls);
        adding = false;
    });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            bool last_round = false;
            for (int i = 0; !last_round; ++i) {
                last_round = !adding.load();
                post_notification(1, object_at(1 + (i + t) % 3), nullptr, false);
            }
        });
    for (auto &thread : threads)
        thread.join();
    remove_observer(1, nullptr, prune_leaves, &pruner);
    remove_every_observer(&leaf_calls);
    const int before = leaf_calls.load();
    post_notification(1, object_at(1), nullptr, false);
    EXPECT_EQ(leaf_calls.load(), before);
    EXPECT_GT(pruner.prunes.load(), 0);
}
