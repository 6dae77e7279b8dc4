#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** The roots of the mounted file systems (the mount points of the mount table, each once, automount
    points not yet mounted left out), below the root prefix, sorted by path. In place of the toolkit's
    listing, which gives only "/" here. */
Array<File> listFileSystemRoots();
} // namespace DeviceLayer
