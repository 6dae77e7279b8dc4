/*
 * Keeps one process-wide set of service addresses behind a lock. Readers get a copy from current
 * and setCurrent replaces the whole set, so a caller sees the old values or the new ones, not a
 * mix.
 */
#include "upload/YouTubeService.h"

namespace
{
CriticalSection& serviceLock()
{
    static CriticalSection lock;
    return lock;
}

YouTubeService& currentService()
{
    // Filled from makeDefault on the first call; both callers hold serviceLock while they use the
    // returned reference.
    static YouTubeService service = YouTubeService::makeDefault();
    return service;
}
} // namespace

YouTubeService YouTubeService::makeDefault()
{
    YouTubeService s;
    s.loginUrl = "https://www.google.com/youtube/accounts/ClientLogin";
    s.uploadUrlBase = "http://uploads.gdata.youtube.com";
    s.uploadHost = "uploads.gdata.youtube.com";
    s.categoriesUrl = "http://gdata.youtube.com/schemas/2007/categories.cat";
    s.atomNamespace = "http://www.w3.org/2005/Atom";
    s.mediaNamespace = "http://search.yahoo.com/mrss/";
    s.schemaNamespace = "http://gdata.youtube.com/schemas/2007";
    s.siteUrl = "http://www.youtube.com";
    return s;
}

YouTubeService YouTubeService::current()
{
    const ScopedLock sl (serviceLock());
    return currentService();
}

void YouTubeService::setCurrent (const YouTubeService& service)
{
    const ScopedLock sl (serviceLock());
    currentService() = service;
}
