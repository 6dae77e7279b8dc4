#include "platform/device/VolumeInformation.h"

#include "platform/device/BlockVolume.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

#include <sys/statvfs.h>

namespace DeviceLayer
{
namespace
{
    constexpr int64 sectorSize = 512; // sysfs counts block device sizes in 512-byte sectors
} // namespace

bool canReadVolumeInformation (const File& root)
{
    struct statvfs info {};
    return ::statvfs (root.getFullPathName().toRawUTF8(), &info) == 0;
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

    struct statvfs info {};

    if (::statvfs (root.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return (int64) info.f_blocks * (int64) info.f_frsize;
}
} // namespace DeviceLayer
