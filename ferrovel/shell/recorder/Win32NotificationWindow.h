#pragma once

#include "shell/recorder/Win32MessageListener.h"

#include <JuceHeader.h>

#include <memory>

namespace DeviceLayer
{
class DeviceChangeWatcher;
}

/** Receives the system's device-change notices and hands each, as a message, to the registered
    listeners on the message thread. One instance, made on first use from the message thread.

    Here the notices come from the device layer's watcher thread (udev and the mount table); each
    burst of notices becomes one WM_DEVICECHANGE carrying only its code. */
class Win32NotificationWindow
{
public:
    static Win32NotificationWindow* getInstance();
    static Win32NotificationWindow* getInstanceWithoutCreating();
    static void deleteInstance();

    virtual ~Win32NotificationWindow();

    void addListener (Win32MessageListener* listener);
    void removeListener (Win32MessageListener* listener);

    /** Hands the message to every listener, the last added first. A listener may remove itself (or
        others) during the call. */
    void dispatchMessage (unsigned message, WPARAM wParam, LPARAM lParam);

    /** The watcher feeding this window (for tests that must know it has looked again). */
    const DeviceLayer::DeviceChangeWatcher& getDeviceWatcher() const { return *watcher; }

private:
    Win32NotificationWindow();

    struct PostState;

    Array<Win32MessageListener*> listeners;
    CriticalSection lock;
    std::shared_ptr<PostState> postState;
    std::unique_ptr<DeviceLayer::DeviceChangeWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (Win32NotificationWindow)
};
