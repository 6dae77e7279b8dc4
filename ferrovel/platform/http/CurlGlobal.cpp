/*
 * Runs libcurl's global set-up under a once flag; racing callers wait until it finishes.
 */
#include "platform/http/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}
