#pragma once

#include "platform/device/MountTableWatch.h"
#include "platform/device/UdevMonitor.h"

#include <functional>
#include <thread>

namespace DeviceLayer
{
/** Watches for devices coming and going: udev's block and usb events where udev runs, and changes of
    the mount table (a volume is usable only once it is mounted, which udev does not announce). Calls
    the given function on its own thread after each change; the destructor stops the thread. */
class DeviceChangeWatcher
{
public:
    explicit DeviceChangeWatcher (std::function<void()> onDeviceChange);
    ~DeviceChangeWatcher();

    bool isUsingUdev() const { return udev.isOpen(); }

    /** How many times the mount table has been read; lets a caller know that the watcher has looked
        again since some moment. */
    int64 getMountTableReadCount() const { return mountTable.getReadCount(); }

private:
    void run();

    std::function<void()> onChange;
    UdevMonitor udev;
    MountTableWatch mountTable;
    int stopDescriptor = -1;
    std::thread thread;

    // Even without a signal the table is looked at now and then, in case a change went unannounced.
    static constexpr int recheckIntervalMs = 2000;

    JUCE_DECLARE_NON_COPYABLE (DeviceChangeWatcher)
};
} // namespace DeviceLayer
