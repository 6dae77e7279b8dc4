/*
 * Follows a device change from the mount table to the application: the watcher notices a new
 * table, the notification window dispatches WM_DEVICECHANGE to its listeners, and DevConnection
 * turns that message into a call on the message thread. The window is one shared instance, so each
 * test that makes one also gets rid of it. The fake tree is declared first in each test and so
 * outlives the window and its watcher. Tests that wait for a change have to run the message loop
 * themselves.
 */
#include "platform/device/DeviceChangeWatcher.h"
#include "shell/recorder/DevConnection.h"
#include "shell/recorder/Win32NotificationWindow.h"
#include "unit/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <functional>

using FerrovelTest::FakeDeviceTree;

namespace
{
// Several listeners write to one shared log, which therefore shows the order of the calls across
// them.
struct RecordingListener : public Win32MessageListener
{
    RecordingListener (String listenerName, StringArray& callLog) : name (listenerName), log (callLog) {}

    void handleWin32Message (unsigned message, WPARAM, LPARAM) override
    {
        // Logged before onMessage runs, so a listener that removes itself in the callback still
        // leaves its entry.
        log.add (name + ":" + String::toHexString ((int) message));

        if (onMessage)
            onMessage();
    }

    String name;
    StringArray& log;
    std::function<void()> onMessage;
};

struct CountingListener : public DevConnectionListener
{
    void devConnectionChanged() override
    {
        EXPECT_TRUE (MessageManager::getInstance()->isThisTheMessageThread());
        ++changes;
    }

    int changes = 0;
};

// Runs the message loop until the condition holds; false when it does not within the bound.
bool dispatchUntil (std::function<bool()> condition)
{
    // Waits at most 1000 x 10 ms, about ten seconds. The condition is tested before the first
    // wait, and once more after the loop so that a change in the last pass still counts.
    for (int i = 0; i < 1000 && ! condition(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

// Everything posted to the message thread before this call has been handled when it returns.
void flushMessages()
{
    // Messages are handled in the order they were posted, so once this one has run, those posted
    // earlier have run too.
    bool done = false;
    MessageManager::callAsync ([&done] { done = true; });
    ASSERT_TRUE (dispatchUntil ([&done] { return done; }));
}

// Deletes the shared window even when an ASSERT leaves the test early, so that its listeners do
// not carry over into the next test.
struct WindowDeleter
{
    ~WindowDeleter() { Win32NotificationWindow::deleteInstance(); }
};
} // namespace

TEST (Win32NotificationWindow, DispatchesToEveryListenerLastAddedFirst)
{
    FakeDeviceTree tree ("dispatch");
    WindowDeleter deleter;
    StringArray log;
    RecordingListener a ("a", log), b ("b", log), c ("c", log);

    auto* window = Win32NotificationWindow::getInstance();
    EXPECT_EQ (window, Win32NotificationWindow::getInstance());
    window->addListener (&a);
    window->addListener (&b);
    window->addListener (&b); // already there
    window->addListener (&c);

    window->dispatchMessage (WM_DEVICECHANGE, 0, 0);
    // 219 is the hexadecimal value of WM_DEVICECHANGE. b appears once although it was added twice.
    EXPECT_EQ (StringArray ({ "c:219", "b:219", "a:219" }), log);

    log.clear();
    // One removal is enough, since the second add left no second entry. The other message number
    // shows that the window passes on more than device changes.
    window->removeListener (&b);
    window->dispatchMessage (0x0001, 0, 0);
    EXPECT_EQ (StringArray ({ "c:1", "a:1" }), log);
}

TEST (Win32NotificationWindow, ListenersMayRemoveThemselvesAndOthersDuringDispatch)
{
    FakeDeviceTree tree ("removal");
    WindowDeleter deleter;
    StringArray log;
    RecordingListener a ("a", log), b ("b", log), c ("c", log), d ("d", log);
    auto* window = Win32NotificationWindow::getInstance();

    for (auto* listener : { &a, &b, &c, &d })
        window->addListener (listener);

    // d was added last and is called first: it removes itself, a and b. Then c runs and removes
    // itself. a and b were registered when the dispatch began, yet must not be called any more.
    c.onMessage = [&] { window->removeListener (&c); };
    d.onMessage = [&] { window->removeListener (&d); window->removeListener (&a); window->removeListener (&b); };

    window->dispatchMessage (WM_DEVICECHANGE, 0, 0);
    EXPECT_EQ (StringArray ({ "d:219", "c:219" }), log);

    log.clear();
    window->dispatchMessage (WM_DEVICECHANGE, 0, 0);
    EXPECT_TRUE (log.isEmpty());
}

TEST (DevConnection, EveryDeviceChangeAndNothingElseReachesTheListener)
{
    FakeDeviceTree tree ("connection");
    CountingListener listener;
    DevConnection connection (&listener);

    connection.handleWin32Message (WM_DEVICECHANGE, 0x8000, 1234); // parameters do not matter
    connection.handleWin32Message (WM_DEVICECHANGE, 0x0007, 0);
    connection.handleWin32Message (0x0001, 0, 0);
    connection.handleWin32Message (0x0218, 0, 0);
    EXPECT_EQ (2, listener.changes);
}

TEST (DevConnection, OneMountTableChangeGivesOneDeviceChangeOnTheMessageThread)
{
    FakeDeviceTree tree ("watch");
    tree.setMountTable ({ FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs") });

    // The first table is set before this point, so the watcher starts from it and only the table
    // written later differs.
    CountingListener listener;
    auto connection = std::make_unique<DevConnection> (&listener);
    auto* window = Win32NotificationWindow::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, window);
    EXPECT_FALSE (window->getDeviceWatcher().isUsingUdev()); // a test tree never hears the real system

    tree.setMountTable ({ FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                          FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1") });
    ASSERT_TRUE (dispatchUntil ([&] { return listener.changes > 0; }));

    // Make the watcher look again at the unchanged table, then see that nothing more came.
    const auto reads = window->getDeviceWatcher().getMountTableReadCount();
    // A new file beside the table makes the watcher read again without any change to the table's
    // content.
    tree.writeFile ("/proc/self/unrelated", "x");
    ASSERT_TRUE (dispatchUntil ([&] { return window->getDeviceWatcher().getMountTableReadCount() > reads; }));
    // A second notification might already be posted but not yet handled; flushing lets it be
    // counted.
    flushMessages();
    EXPECT_EQ (1, listener.changes);

    // The connection created the window, and destroying the connection takes the window away
    // again.
    connection.reset();
    EXPECT_EQ (nullptr, Win32NotificationWindow::getInstanceWithoutCreating());
}

TEST (DeviceChangeWatcher, StopsPromptlyAndCallsNothingWithoutAChange)
{
    // The watcher is destroyed right after its start, so its destructor has to end the watching
    // without waiting for a change.
    FakeDeviceTree tree ("quiet");
    std::atomic<int> changes { 0 };
    {
        DeviceLayer::DeviceChangeWatcher watcher ([&] { ++changes; });
    }
    EXPECT_EQ (0, changes.load());
}

TEST (MountTableWatch, ATableMissingForAMomentIsNoChange)
{
    FakeDeviceTree tree ("missing");
    const StringArray table { FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1") };
    tree.setMountTable (table);
    DeviceLayer::MountTableWatch watch;

    // While the table is missing, the watch must keep the last one it read; otherwise the same
    // lines written back below would look like a change.
    ASSERT_TRUE (tree.file ("/proc/self/mountinfo").deleteFile());
    EXPECT_FALSE (watch.checkForChange());

    tree.setMountTable (table);
    EXPECT_FALSE (watch.checkForChange());

    // An empty table that exists is a real change, unlike a missing one.
    tree.setMountTable ({});
    EXPECT_TRUE (watch.checkForChange());
}
