#pragma once

#include <cstdint>

namespace Movara
{
/** The runtime's version number: libavformat's major, minor and micro version packed as
    major x 2^24 + minor x 2^16 + micro x 2^8. 0 when the runtime is absent.

    The environment variable FERROVEL_MOVIE_RUNTIME_VERSION overrides it for tests: "0" (or
    "absent") makes the runtime absent, so no control can be created; any other number (decimal or
    0x hexadecimal) is reported as the version. */
int32_t getRuntimeVersion();

/** False when the override says the runtime is absent. */
bool isRuntimeInstalled();

/** libavformat's own version, packed as above, whatever the override says. */
int32_t getInstalledLibraryVersion();
} // namespace Movara
