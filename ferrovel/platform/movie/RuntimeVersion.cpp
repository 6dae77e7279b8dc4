/*
 * Reports libavformat's version as one packed number unless an environment variable replaces it;
 * zero stands for no runtime.
 */
#include "platform/movie/RuntimeVersion.h"

#include <cstdlib>
#include <cstring>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Movara
{
namespace
{
const char* versionOverride()
{
    const char* text = std::getenv ("FERROVEL_MOVIE_RUNTIME_VERSION");
    // A variable set to nothing counts as unset, so the library's version is reported.
    return (text != nullptr && *text != 0) ? text : nullptr;
}

int32_t parseOverride (const char* text)
{
    if (std::strcmp (text, "absent") == 0)
        return 0;

    char* end = nullptr;
    const unsigned long long value = std::strtoull (text, &end, 0);
    // Text that does not begin with a number, or a value beyond int32_t's maximum, also reads as
    // absent.
    if (end == text || value > 0x7FFFFFFFull)
        return 0;
    return int32_t (value);
}
} // namespace

int32_t getInstalledLibraryVersion()
{
    const unsigned v = avformat_version();
    const unsigned major = AV_VERSION_MAJOR (v), minor = AV_VERSION_MINOR (v), micro = AV_VERSION_MICRO (v);
    // Version 2.3.4 packs to 0x02030400; the 0x7F mask keeps the sign bit clear.
    return int32_t (((major & 0x7F) << 24) | ((minor & 0xFF) << 16) | ((micro & 0xFF) << 8));
}

int32_t getRuntimeVersion()
{
    if (const char* text = versionOverride())
        return parseOverride (text);
    return getInstalledLibraryVersion();
}

bool isRuntimeInstalled()
{
    return getRuntimeVersion() != 0;
}
} // namespace Movara
