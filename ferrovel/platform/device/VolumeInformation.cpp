#include "platform/device/VolumeInformation.h"

#include "platform/device/BlockVolume.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>

namespace DeviceLayer
{
namespace
{
    constexpr int64 sectorSize = 512; // sysfs counts block device sizes in 512-byte sectors

    /** The roots whose look has not come back yet. Shared with the looking threads, which may outlive
        every caller. */
    struct UnansweredRoots
    {
        std::mutex mutex;
        std::set<std::string> roots;
    };

    const std::shared_ptr<UnansweredRoots>& unansweredRoots()
    {
        static const auto roots = std::make_shared<UnansweredRoots>();
        return roots;
    }

    /** One look's answer, shared between the caller and the looking thread. */
    struct VolumeLook
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::optional<struct statvfs> statistics;
    };

    /** The file system's statistics of the volume at this path, asked on a thread of its own and waited
        for at most volumeAnswerLimitMs; none when it fails, does not answer in time, or has not
        answered an earlier look yet. */
    std::optional<struct statvfs> lookAtVolume (const std::string& path)
    {
        const auto& unanswered = unansweredRoots();

        {
            const std::lock_guard<std::mutex> lock (unanswered->mutex);

            if (! unanswered->roots.insert (path).second)
                return std::nullopt;
        }

        const auto look = std::make_shared<VolumeLook>();

        try
        {
            std::thread ([look, unanswered, path]
            {
                struct statvfs statistics {};
                const bool read = ::statvfs (path.c_str(), &statistics) == 0;

                {
                    const std::lock_guard<std::mutex> lock (unanswered->mutex);
                    unanswered->roots.erase (path);
                }

                const std::lock_guard<std::mutex> lock (look->mutex);
                look->done = true;

                if (read)
                    look->statistics = statistics;

                look->answered.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
            const std::lock_guard<std::mutex> lock (unanswered->mutex);
            unanswered->roots.erase (path);
            return std::nullopt;
        }

        std::unique_lock<std::mutex> lock (look->mutex);
        look->answered.wait_for (lock, std::chrono::milliseconds (volumeAnswerLimitMs), [&] { return look->done; });
        return look->statistics;
    }

    std::optional<struct statvfs> lookAtVolume (const File& root)
    {
        return lookAtVolume (root.getFullPathName().toStdString());
    }
} // namespace

bool canReadVolumeInformation (const File& root)
{
    return lookAtVolume (root).has_value();
}

int64 getVolumeTotalSize (const File& root)
{
    auto systemPath = toSystemPath (root);

    if (systemPath.isNotEmpty())
    {
        if (auto mount = MountTable::findCurrentMount (systemPath))
        {
            if (auto volume = findBlockVolume (*mount))
            {
                String sectors;

                if (readAttributeText (volume->volumeFolder.getChildFile ("size"), sectors))
                {
                    sectors = sectors.trim();

                    // At most 15 digits, so that the byte count cannot overflow.
                    if (sectors.isNotEmpty() && sectors.length() <= 15 && sectors.containsOnly ("0123456789"))
                        return sectors.getLargeIntValue() * sectorSize;
                }
            }
        }
    }

    const auto statistics = lookAtVolume (root);
    return statistics ? (int64) statistics->f_blocks * (int64) statistics->f_frsize : 0;
}

int countVolumesNotAnswering()
{
    const auto& unanswered = unansweredRoots();
    const std::lock_guard<std::mutex> lock (unanswered->mutex);
    return (int) unanswered->roots.size();
}
} // namespace DeviceLayer
