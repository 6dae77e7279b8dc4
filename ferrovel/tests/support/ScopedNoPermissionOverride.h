#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FerrovelTest
{
/** While it lives, the calling thread cannot pass over permissions (as the superuser who runs the
    tests otherwise would), so that a folder of mode 000, or one made read-only, is as closed to it
    as to any user. */
class ScopedNoPermissionOverride
{
public:
    ScopedNoPermissionOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        active = ::syscall (SYS_capget, &header, saved) == 0;

        if (! active)
            return;

        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        active = ::syscall (SYS_capset, &header, lowered) == 0;
    }

    ~ScopedNoPermissionOverride()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    ScopedNoPermissionOverride (const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator= (const ScopedNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool active = false;
};
} // namespace FerrovelTest
