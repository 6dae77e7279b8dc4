#include "shell/recorder/Win32NotificationWindow.h"

#include "platform/device/DeviceChangeWatcher.h"

#include <atomic>

namespace
{
Win32NotificationWindow* notificationWindow = nullptr;
}

// Shared between the window and the notices in flight to the message thread, so that a notice that
// arrives after the window is gone finds nothing to call.
struct Win32NotificationWindow::PostState
{
    std::atomic<bool> pending { false };
    Win32NotificationWindow* window = nullptr; // read and written on the message thread only
};

Win32NotificationWindow* Win32NotificationWindow::getInstance()
{
    if (notificationWindow == nullptr)
        notificationWindow = new Win32NotificationWindow();

    return notificationWindow;
}

Win32NotificationWindow* Win32NotificationWindow::getInstanceWithoutCreating()
{
    return notificationWindow;
}

void Win32NotificationWindow::deleteInstance()
{
    delete notificationWindow;
    notificationWindow = nullptr;
}

Win32NotificationWindow::Win32NotificationWindow()
    : postState (std::make_shared<PostState>())
{
    postState->window = this;

    watcher = std::make_unique<DeviceLayer::DeviceChangeWatcher> ([state = postState]
    {
        // Notices that come while one is still on its way are covered by it: the listeners
        // rescan after all of them.
        if (state->pending.exchange (true))
            return;

        const bool posted = MessageManager::callAsync ([state]
        {
            state->pending = false;

            if (state->window != nullptr)
                state->window->dispatchMessage (WM_DEVICECHANGE, 0, 0);
        });

        // Without a message loop to carry it, a later notice must be free to try again.
        if (! posted)
            state->pending = false;
    });
}

Win32NotificationWindow::~Win32NotificationWindow()
{
    watcher.reset();
    postState->window = nullptr;

    if (notificationWindow == this)
        notificationWindow = nullptr;
}

void Win32NotificationWindow::addListener (Win32MessageListener* listener)
{
    const ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void Win32NotificationWindow::removeListener (Win32MessageListener* listener)
{
    const ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void Win32NotificationWindow::dispatchMessage (unsigned message, WPARAM wParam, LPARAM lParam)
{
    const ScopedLock sl (lock);

    for (int i = listeners.size(); --i >= 0;)
    {
        i = jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        listeners.getUnchecked (i)->handleWin32Message (message, wParam, lParam);
    }
}
