/*
 * Translates between system paths and files below one shared prefix, which is first read from the
 * environment on first use and is guarded by a lock. Each stored prefix has gone through
 * normalisePrefix, so the path functions can join and compare it as plain text.
 */
#include "platform/device/DeviceRoot.h"

#include <cstdlib>

namespace DeviceLayer
{
namespace
{
    // Canonical, without a trailing separator; empty means the real system.
    String normalisePrefix (const String& prefix)
    {
        if (prefix.isEmpty())
            return {};

        auto canonical = File (File::getCurrentWorkingDirectory().getChildFile (prefix)).getFullPathName();

        // When the path cannot be resolved, for instance because it does not exist, the absolute
        // form is kept with its links unresolved.
        if (char* real = ::realpath (canonical.toRawUTF8(), nullptr))
        {
            canonical = String::fromUTF8 (real);
            std::free (real);
        }

        // A prefix of "/" would make resolveSystemPath build "//sys".
        return canonical == "/" ? String() : canonical;
    }

    struct PrefixHolder
    {
        CriticalSection lock;
        String prefix { normalisePrefix (SystemStats::getEnvironmentVariable ("FERROVEL_DEVICE_ROOT", {})) };
    };

    PrefixHolder& holder()
    {
        static PrefixHolder instance;
        return instance;
    }
} // namespace

String getRootPrefix()
{
    const ScopedLock sl (holder().lock);
    return holder().prefix;
}

void setRootPrefix (const String& prefix)
{
    // Normalising reads the file system, so it is done before the lock is taken.
    auto normalised = normalisePrefix (prefix);
    const ScopedLock sl (holder().lock);
    holder().prefix = normalised;
}

File resolveSystemPath (const String& systemPath)
{
    jassert (systemPath.startsWithChar ('/'));
    return File (getRootPrefix() + systemPath);
}

String toSystemPath (const File& file)
{
    auto path = file.getFullPathName();
    auto prefix = getRootPrefix();

    if (prefix.isEmpty())
        return path;

    if (path == prefix)
        return "/";

    // The added slash keeps "/tmp/rootB" from counting as below "/tmp/root"; "/tmp/root/sys" gives
    // "/sys".
    if (path.startsWith (prefix + "/"))
        return path.substring (prefix.length());

    return {};
}
} // namespace DeviceLayer
