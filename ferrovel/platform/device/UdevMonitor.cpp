/*
 * Opens a libudev monitor and empties its queue, telling only whether something arrived, not what.
 * When a step of the setup fails the monitor stays null, which the other methods take as not open.
 * After a wait on the descriptor takeEvents() has to run, or the descriptor stays readable and the
 * next wait ends at once.
 */
#include "platform/device/UdevMonitor.h"

#include "platform/device/DeviceRoot.h"

#include <libudev.h>
#include <unistd.h>

namespace DeviceLayer
{
namespace
{
    bool isUdevRunning()
    {
        return getRootPrefix().isEmpty() && ::access ("/run/udev/control", F_OK) == 0;
    }
} // namespace

UdevMonitor::UdevMonitor()
{
    if (! isUdevRunning())
        return;

    context = udev_new();

    if (context == nullptr)
        return;

    // "udev" asks for events the daemon has finished processing, not the kernel's raw ones.
    monitor = udev_monitor_new_from_netlink (context, "udev");

    // The filters add up, so an event of either subsystem passes; a null device type accepts all
    // types.
    if (monitor != nullptr
        && udev_monitor_filter_add_match_subsystem_devtype (monitor, "block", nullptr) >= 0
        && udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", nullptr) >= 0
        && udev_monitor_enable_receiving (monitor) >= 0)
        return;

    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    monitor = nullptr;
}

UdevMonitor::~UdevMonitor()
{
    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    if (context != nullptr)
        udev_unref (context);
}

int UdevMonitor::getFileDescriptor() const
{
    return monitor != nullptr ? udev_monitor_get_fd (monitor) : -1;
}

bool UdevMonitor::takeEvents()
{
    if (monitor == nullptr)
        return false;

    bool any = false;

    // The monitor's socket does not block: this stops when no event is left.
    while (auto* device = udev_monitor_receive_device (monitor))
    {
        // Each received device comes with a reference that the receiver must drop.
        udev_device_unref (device);
        any = true;
    }

    return any;
}
} // namespace DeviceLayer
