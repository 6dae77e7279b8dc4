#pragma once

#include <JuceHeader.h>

#include <atomic>

/** One HTTP request written by hand over a plain connection, in the order the upload needs it:
    open the connection, add header lines, start the request with the body's total length, write the
    body in pieces, end the request, read the raw response headers and the body, close.

    Nothing is put on the wire that the caller did not add: the request line, the caller's header
    lines in their order, a blank line, then the body bytes.

    Every wait is bounded: connecting by the connect time-out, each write and read by the stall
    time-out. cancel() may be called from any thread; it only makes the pending and all later calls
    fail promptly. Everything the request owns is released by the thread that uses it (close() or
    the destructor), never by cancel(). */
class InternetRequest
{
public:
    struct Timeouts
    {
        int connectMs = 15000;  // establishing the connection
        int stallMs = 30000;    // no byte moves in either direction for this long
    };

    InternetRequest();
    explicit InternetRequest (Timeouts);
    ~InternetRequest();

    /** Connects to the URL's host and port and prepares a request with this verb and version
        ("POST", "HTTP/1.0"). False when the URL cannot be split or the connection fails. */
    bool open (const String& url, const String& verb, const String& httpVersion);

    /** Adds one header line; the line is sent exactly as given (it should end with CR LF). */
    bool addHeaderLine (const String& line);

    /** Sends the request line and the header lines; the body that follows is totalLength bytes. */
    bool sendRequest (int64 totalLength);

    /** Writes body bytes; returns how many were written, -1 when the write failed. Writing more
        than the total length given to sendRequest fails. Once a write has failed (possibly after
        part of it went out), every later write fails too: the peer's view of the body is lost. */
    int write (const void* data, int numBytes);

    /** Completes the request and waits for the answer's header block. False when the body was not
        written whole, the peer closed without answering, or nothing came within the time-out. Any
        bytes received count as an answer, also ones that are not HTTP. From here on the whole
        answer, header block and body, is read within one stall time-out: a peer that sends a byte
        now and then cannot hold the request open. */
    bool endRequest();

    /** The answer's header block as received (CR LF line ends), at most maxBytes long. */
    MemoryBlock getRawResponseHeaders (size_t maxBytes) const;

    /** Reads answer body bytes: the count read, 0 at the end of the answer, -1 on failure. */
    int read (void* buffer, int numBytes);

    /** Makes the pending and every later call fail promptly. Safe from any thread. */
    void cancel() noexcept { cancelled = true; }
    bool isCancelled() const noexcept { return cancelled; }

    /** Closes the connection and forgets the request. Idempotent. */
    void close();

    bool isOpen() const noexcept { return handle != nullptr; }
    int64 getBodyBytesWritten() const noexcept { return bodyWritten; }

private:
    enum class Wait { ready, timedOut, cancelled, failed };

    Wait waitForSocket (bool forWriting) const;
    bool sendAll (const char* data, size_t size);
    bool sendSome (const char*& data, size_t& size);
    int receiveSome (char* buffer, size_t size);

    Timeouts timeouts;
    void* handle = nullptr;  // the libcurl easy handle that owns the connection
    std::atomic<bool> cancelled { false };

    String verb, version, path;
    MemoryOutputStream headerLines;
    bool requestStarted = false, sendFailed = false;
    int64 bodyLength = 0, bodyWritten = 0;

    MemoryBlock responseHeaders, pendingBody;
    bool answerEnded = false;
    double answerDeadline = 0;  // millisecond counter by which the answer must have been read

    JUCE_DECLARE_NON_COPYABLE (InternetRequest)
};
