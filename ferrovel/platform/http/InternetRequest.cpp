/*
 * Speaks one HTTP exchange by hand over a connection that libcurl opens and, where needed, wraps
 * in TLS. The calls must come in order: open, header lines, sendRequest, write until the announced
 * length is reached, endRequest, then read; the flags requestStarted, sendFailed and answerEnded
 * refuse calls made out of turn. Outgoing bytes pass through sendAll and sendSome, incoming ones
 * through receiveSome, and both sides wait in waitForSocket, which polls in short slices so that
 * the atomic cancel flag is noticed. Body bytes that arrive together with the headers are parked
 * in pendingBody for read.
 */
#include "platform/http/InternetRequest.h"

#include "platform/http/CurlGlobal.h"
#include "platform/http/ScopedBrokenPipeGuard.h"

#include <curl/curl.h>
#include <poll.h>

#include <cmath>

namespace
{
constexpr int pollSliceMs = 50;               // how often a wait looks at the cancel flag
constexpr size_t maxHeaderBlockBytes = 65536; // an answer's header block is never longer

CURL* asCurl (void* handle) { return static_cast<CURL*> (handle); }

/** Splits "scheme://host[:port]/path?query" into the origin curl connects to and the request path. */
bool splitUrl (const String& url, String& origin, String& path)
{
    const int schemeEnd = url.indexOf ("://");
    if (schemeEnd <= 0)
        return false;

    const int pathStart = url.indexOfChar (schemeEnd + 3, '/');
    const String authority = pathStart < 0 ? url.substring (schemeEnd + 3) : url.substring (schemeEnd + 3, pathStart);
    if (authority.isEmpty() || authority.containsAnyOf (" \r\n\t@"))
        return false;

    origin = url.substring (0, schemeEnd + 3) + authority + "/";
    path = pathStart < 0 ? String ("/") : url.substring (pathStart);
    // The path goes into the request line unescaped, so a space or line break in it would change
    // how the peer splits that line.
    return ! path.containsAnyOf (" \r\n\t");
}

int findHeaderEnd (const MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    // Written as i + 3 < size because size - 3 would wrap round for a block shorter than three
    // bytes. The result is the index just past the blank line: "A\r\n\r\n" gives 5.
    for (size_t i = 0; i + 3 < block.getSize(); ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' && bytes[i + 3] == '\n')
            return (int) i + 4;
    return -1;
}
} // namespace

InternetRequest::InternetRequest() : InternetRequest (Timeouts()) {}

InternetRequest::InternetRequest (Timeouts t) : timeouts (t) {}

InternetRequest::~InternetRequest() { close(); }

bool InternetRequest::open (const String& url, const String& requestVerb, const String& httpVersion)
{
    // Drops any earlier request first. The cancel flag survives close(), so a cancelled object
    // cannot be opened again.
    close();
    if (cancelled)
        return false;

    String origin;
    if (! splitUrl (url, origin, path))
        return false;

    initialiseCurlOnce();
    handle = curl_easy_init();
    if (handle == nullptr)
        return false;

    auto* curl = asCurl (handle);
    curl_easy_setopt (curl, CURLOPT_URL, origin.toRawUTF8());
    // curl_easy_perform then stops once the connection stands, TLS handshake included, and leaves
    // the socket to curl_easy_send and curl_easy_recv.
    curl_easy_setopt (curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) timeouts.connectMs);
    // The progress callback runs only with this switched off; its non-zero return aborts the
    // connect, which is how cancel() reaches a pending open.
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION,
                      +[] (void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int
                      { return static_cast<InternetRequest*> (self)->isCancelled() ? 1 : 0; });

    const bool connected = [curl] {
        const ScopedBrokenPipeGuard guard;  // the TLS handshake writes too
        return curl_easy_perform (curl) == CURLE_OK;
    }();
    // A cancel may arrive after the last progress callback, so a successful connect alone is not
    // enough.
    if (! connected || cancelled)
    {
        close();
        return false;
    }

    verb = requestVerb;
    version = httpVersion;
    return true;
}

bool InternetRequest::addHeaderLine (const String& line)
{
    if (! isOpen() || requestStarted)
        return false;
    headerLines << line;
    return true;
}

bool InternetRequest::sendRequest (int64 totalLength)
{
    if (! isOpen() || requestStarted || totalLength < 0)
        return false;

    MemoryOutputStream head;
    head << verb << " " << path << " " << version << "\r\n";
    head.write (headerLines.getData(), headerLines.getDataSize());
    head << "\r\n";

    // Set before the bytes go out, so that a failed send cannot be followed by a second request
    // line on the same connection.
    requestStarted = true;
    bodyLength = totalLength;
    return sendAll (static_cast<const char*> (head.getData()), head.getDataSize());
}

int InternetRequest::write (const void* data, int numBytes)
{
    // With bodyLength 10 and bodyWritten 8, a piece of 3 is refused before any of it is sent. A
    // refusal here leaves sendFailed as it was, so a fitting piece of 2 may still follow.
    if (! requestStarted || sendFailed || answerEnded || numBytes < 0 || bodyWritten + numBytes > bodyLength)
        return -1;
    if (! sendAll (static_cast<const char*> (data), (size_t) numBytes))
        return -1;
    bodyWritten += numBytes;
    return numBytes;
}

bool InternetRequest::endRequest()
{
    if (! requestStarted || sendFailed || answerEnded || bodyWritten != bodyLength)
        return false;

    // Must be set before the first receive: waitForSocket applies answerDeadline only while this
    // flag is on. It also ends writing and allows read().
    answerEnded = true;
    answerDeadline = Time::getMillisecondCounterHiRes() + timeouts.stallMs;
    char buffer[4096];
    for (;;)
    {
        // The whole block is searched on each pass, so an end mark split between two receives is
        // still found.
        if (findHeaderEnd (responseHeaders) >= 0 || responseHeaders.getSize() >= maxHeaderBlockBytes)
            break;

        const int received = receiveSome (buffer, sizeof (buffer));
        if (received < 0)
            return responseHeaders.getSize() > 0 && ! cancelled;  // a stalled half answer still is an answer
        if (received == 0)
            break;
        responseHeaders.append (buffer, (size_t) received);
    }

    if (responseHeaders.isEmpty())
        return false;

    // If 300 bytes came in and the headers end at 220, the last 80 move to pendingBody, and must
    // do so before setSize cuts them off. Without an end mark everything stays in responseHeaders.
    const int headerEnd = findHeaderEnd (responseHeaders);
    if (headerEnd >= 0)
    {
        const auto* bytes = static_cast<const char*> (responseHeaders.getData());
        pendingBody.append (bytes + headerEnd, responseHeaders.getSize() - (size_t) headerEnd);
        responseHeaders.setSize ((size_t) headerEnd);
    }
    return true;
}

MemoryBlock InternetRequest::getRawResponseHeaders (size_t maxBytes) const
{
    return MemoryBlock (responseHeaders.getData(), jmin (maxBytes, responseHeaders.getSize()));
}

int InternetRequest::read (void* buffer, int numBytes)
{
    if (! answerEnded || numBytes < 0)
        return -1;

    // Parked bytes come before anything still on the socket, or the body would be out of order.
    // With 80 parked and 4096 asked for, this returns 80 and does not wait for more.
    if (! pendingBody.isEmpty())
    {
        const auto count = jmin ((size_t) numBytes, pendingBody.getSize());
        memcpy (buffer, pendingBody.getData(), count);
        pendingBody.removeSection (0, count);
        return (int) count;
    }
    return receiveSome (static_cast<char*> (buffer), (size_t) numBytes);
}

void InternetRequest::close()
{
    if (handle != nullptr)
    {
        const ScopedBrokenPipeGuard guard;  // a TLS layer says goodbye to a peer that may be gone
        curl_easy_cleanup (asCurl (handle));
    }

    handle = nullptr;
    headerLines.reset();
    responseHeaders.reset();
    pendingBody.reset();
    requestStarted = sendFailed = answerEnded = false;
    bodyLength = bodyWritten = 0;
}

InternetRequest::Wait InternetRequest::waitForSocket (bool forWriting) const
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo (asCurl (handle), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return Wait::failed;

    // Measured on the clock: slices cut short by signals or stretched by a busy machine still add
    // up to the stall time-out, never more.
    auto deadline = Time::getMillisecondCounterHiRes() + timeouts.stallMs;
    // The answer shares one deadline over all its waits: with a stall time-out of 30000 ms, a wait
    // that begins 20 s into the answer gets 10 s.
    if (answerEnded)
        deadline = jmin (deadline, answerDeadline);
    for (;;)
    {
        if (cancelled)
            return Wait::cancelled;

        const auto left = deadline - Time::getMillisecondCounterHiRes();
        if (left <= 0)
            return Wait::timedOut;

        pollfd entry { socket, (short) (forWriting ? POLLOUT : POLLIN), 0 };
        // Rounding up makes 0.4 ms left a poll of 1 ms; rounded down to 0 it would spin until the
        // deadline.
        const int result = ::poll (&entry, 1, (int) jmin ((double) pollSliceMs, std::ceil (left)));
        if (result > 0)
            return Wait::ready;  // also on an error or hang-up: the next call reports it
        if (result < 0 && errno != EINTR)
            return Wait::failed;
    }
}

bool InternetRequest::sendAll (const char* data, size_t size)
{
    // A send that stops half-way leaves the peer somewhere inside the request: nothing may follow.
    while (size > 0 && ! sendFailed)
    {
        if (cancelled || handle == nullptr)
            sendFailed = true;
        else
            sendFailed = ! sendSome (data, size);
    }
    return ! sendFailed;
}

// Advances data and size past what was taken: 400 of 1000 bytes sent leaves 600 for sendAll's next
// turn. When the socket is full it waits and returns true with both unchanged, so the same bytes
// are tried again.
bool InternetRequest::sendSome (const char*& data, size_t& size)
{
    const ScopedBrokenPipeGuard guard;  // a TLS layer may write without MSG_NOSIGNAL
    size_t sent = 0;
    const auto result = curl_easy_send (asCurl (handle), data, size, &sent);
    if (result == CURLE_AGAIN)
        return waitForSocket (true) == Wait::ready;
    if (result != CURLE_OK)
        return false;
    data += sent;
    size -= sent;
    return true;
}

// Tries to receive before it waits, because a TLS layer may already hold decrypted bytes while the
// socket itself stays silent. A count of 0 means the peer has closed.
int InternetRequest::receiveSome (char* buffer, size_t size)
{
    for (;;)
    {
        if (cancelled || handle == nullptr)
            return -1;

        size_t received = 0;
        const auto result = curl_easy_recv (asCurl (handle), buffer, size, &received);
        if (result == CURLE_OK)
            return (int) received;
        if (result != CURLE_AGAIN)
            return -1;
        if (waitForSocket (false) != Wait::ready)
            return -1;
    }
}
