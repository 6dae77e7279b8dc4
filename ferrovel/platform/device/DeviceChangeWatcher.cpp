#include "platform/device/DeviceChangeWatcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace DeviceLayer
{
DeviceChangeWatcher::DeviceChangeWatcher (std::function<void()> onDeviceChange)
    : onChange (std::move (onDeviceChange))
{
    stopDescriptor = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = std::thread ([this] { run(); });
}

DeviceChangeWatcher::~DeviceChangeWatcher()
{
    if (stopDescriptor >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write (stopDescriptor, &one, sizeof (one));
    }

    if (thread.joinable())
        thread.join();

    if (stopDescriptor >= 0)
        ::close (stopDescriptor);
}

void DeviceChangeWatcher::run()
{
    std::vector<pollfd> descriptors;
    descriptors.push_back ({ stopDescriptor, POLLIN, 0 });

    const size_t udevIndex = descriptors.size();
    descriptors.push_back ({ udev.getFileDescriptor(), POLLIN, 0 }); // a negative descriptor is ignored
    descriptors.push_back ({ mountTable.getTableDescriptor(), POLLPRI, 0 });
    descriptors.push_back ({ mountTable.getNotifyDescriptor(), POLLIN, 0 });

    // Without a stop descriptor the thread could not be ended; it is missing only when the process is
    // out of descriptors, and then the watch would have nothing to wait on either.
    if (stopDescriptor < 0)
        return;

    for (;;)
    {
        const int ready = ::poll (descriptors.data(), (nfds_t) descriptors.size(), recheckIntervalMs);

        if (ready < 0 && errno != EINTR)
            return;

        if (descriptors[0].revents != 0)
            return;

        bool changed = false;

        if (descriptors[udevIndex].revents != 0)
            changed = udev.takeEvents();

        changed = mountTable.checkForChange() || changed;

        if (changed && onChange)
            onChange();
    }
}
} // namespace DeviceLayer
