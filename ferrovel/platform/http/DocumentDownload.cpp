/*
 * Runs one GET through libcurl's multi interface, so that the calling thread regains control in
 * short slices to check the cancel flag and the deadline. fetch() prepares the handles, drives the
 * transfer while the write callback gathers the body, and hands the bytes over once libcurl has
 * reported success. The buffer is declared before the handles and so outlives them, since libcurl
 * holds a pointer to it.
 */
#include "platform/http/DocumentDownload.h"

#include "platform/http/CurlGlobal.h"
#include "platform/http/ScopedBrokenPipeGuard.h"

#include <curl/curl.h>

#include <cmath>

namespace DocumentDownloadParts
{
constexpr int pollSliceMs = 50;           // how often the wait looks at the cancel flag and the clock
constexpr long slowBytesPerSecond = 100;  // below this for the connect time-out, the transfer is given up
constexpr const char* webProtocols = "http,https";

/** The body as it arrives, up to its cap. */
struct Received
{
    explicit Received (int cap) : maxBytes ((size_t) jmax (0, cap)) {}

    static size_t write (char* data, size_t size, size_t count, void* target)
    {
        auto& self = *static_cast<Received*> (target);
        const size_t length = size * count;
        // Cannot wrap below zero, as no more than room is ever appended. With a cap of 10 and 8
        // bytes held, a piece of 2 still passes; a piece of 5 adds 2 bytes, sets capped and ends
        // the transfer.
        const size_t room = self.maxBytes - self.bytes.getSize();
        self.bytes.append (data, jmin (length, room));
        if (length <= room)
            return length;
        self.capped = true;
        return 0;  // ends the transfer: the document is longer than it may be
    }

    const size_t maxBytes;
    MemoryBlock bytes;
    bool capped = false;
};

/** The libcurl handles of one transfer, released in the order libcurl asks for. */
struct Transfer
{
    Transfer() : easy (curl_easy_init()), multi (curl_multi_init()) {}

    ~Transfer()
    {
        // The easy handle has to leave the multi handle before either is cleaned up, and the
        // header list goes last because the easy handle refers to it.
        if (added)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        curl_slist_free_all (headers);
    }

    bool isValid() const { return easy != nullptr && multi != nullptr; }

    CURL* const easy;
    CURLM* const multi;
    curl_slist* headers = nullptr;
    bool added = false;

    JUCE_DECLARE_NON_COPYABLE (Transfer)
};

bool setOptions (Transfer& t, const String& url, const StringArray& headerLines, const DocumentDownload::Limits& limits,
                 Received& received)
{
    // A failed append returns null and leaves the list as it was, so t.headers keeps the old list
    // for the destructor to free.
    for (const auto& line : headerLines)
        if (auto* extended = curl_slist_append (t.headers, line.toRawUTF8()))
            t.headers = extended;
        else
            return false;

    auto* e = t.easy;
    const auto userAgent = String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    // libcurl copies the string options, so these temporaries may go; the header list and received
    // are kept by pointer and must last as long as the transfer.
    bool ok = curl_easy_setopt (e, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, webProtocols) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, webProtocols) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_MAXREDIRS, (long) limits.maxRedirects) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Received::write) == CURLE_OK
           && curl_easy_setopt (e, CURLOPT_WRITEDATA, &received) == CURLE_OK
           // libcurl's own clock for the whole transfer, every hop included; the wait below keeps one too.
           && curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) limits.totalMs) == CURLE_OK;

    // The slow window is rounded up to seconds: 1500 ms gives (1500 + 999) / 1000 = 2. With
    // connectMs at 0 or below, libcurl's own defaults stay.
    if (ok && limits.connectMs > 0)
        ok = curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) jmin (limits.connectMs, limits.totalMs)) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, slowBytesPerSecond) == CURLE_OK
          && curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, (long) ((limits.connectMs + 999) / 1000)) == CURLE_OK;
    return ok;
}

// The multi handle carries a single transfer, so the first finished message is its result; finding
// none counts as a failure.
CURLcode transferResult (CURLM* multi)
{
    int queued = 0;
    while (auto* message = curl_multi_info_read (multi, &queued))
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    return CURLE_RECV_ERROR;
}
} // namespace DocumentDownloadParts

DocumentDownload::DocumentDownload (const String& address, const StringArray& lines, Limits l)
    : url (address), headerLines (lines), limits (l)
{
}

bool DocumentDownload::fetch (MemoryBlock& document)
{
    // Taken before the set-up, so that its time counts against the limit too.
    const auto deadline = Time::getMillisecondCounterHiRes() + limits.totalMs;
    // libcurl reads a time-out of 0 as no limit, so such a value must not reach it.
    if (limits.totalMs <= 0 || cancelled)
        return false;

    using namespace DocumentDownloadParts;
    initialiseCurlOnce();
    Received received (limits.maxBytes);
    Transfer transfer;
    if (! transfer.isValid() || ! setOptions (transfer, url, headerLines, limits, received)
        || curl_multi_add_handle (transfer.multi, transfer.easy) != CURLM_OK)
        return false;
    transfer.added = true;

    const ScopedBrokenPipeGuard guard;  // a TLS layer may write to a peer that has gone
    // Starts at 1 to enter the loop; curl_multi_perform then sets it, and 0 means the transfer has
    // ended, well or badly.
    for (int running = 1; running > 0;)
    {
        const auto left = deadline - Time::getMillisecondCounterHiRes();
        if (cancelled || left <= 0)
            return false;
        if (curl_multi_perform (transfer.multi, &running) != CURLM_OK)
            return false;
        // Rounded up so that the last fraction of a millisecond does not become a busy loop of
        // zero waits: 0.4 ms left waits 1, 120 ms left waits 50.
        if (running > 0
            && curl_multi_poll (transfer.multi, nullptr, 0, (int) jmin ((double) pollSliceMs, std::ceil (left)), nullptr) != CURLM_OK)
            return false;
    }

    if (received.capped || transferResult (transfer.multi) != CURLE_OK)
        return false;

    document = std::move (received.bytes);
    return true;
}
