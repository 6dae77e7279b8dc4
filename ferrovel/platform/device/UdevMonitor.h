#pragma once

#include <JuceHeader.h>

struct udev;
struct udev_monitor;

namespace DeviceLayer
{
/** A libudev monitor for the "block" and "usb" subsystems: a descriptor that becomes readable when
    devices arrive, change or leave. It opens only where udev runs on the real system (not on a tree
    below a root prefix): without the udev daemon a monitor would never hear anything. */
class UdevMonitor
{
public:
    UdevMonitor();
    ~UdevMonitor();

    bool isOpen() const { return monitor != nullptr; }

    /** The descriptor to wait on for reading; -1 when not open. */
    int getFileDescriptor() const;

    /** Takes every pending event; true when there was at least one. */
    bool takeEvents();

private:
    struct udev* context = nullptr;
    struct udev_monitor* monitor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UdevMonitor)
};
} // namespace DeviceLayer
