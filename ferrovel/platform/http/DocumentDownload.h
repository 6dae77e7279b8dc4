#pragma once

#include <JuceHeader.h>

#include <atomic>

/** One GET of a whole document that ends within its total time limit, whatever the server does:
    the limit covers resolving, connecting, every redirect hop and every wait for bytes together,
    not each of them anew.

    Redirects are followed (over HTTP and HTTPS only, at most maxRedirects hops). Any answer that
    comes whole counts, an error page too; a document longer than maxBytes never comes whole: the
    transfer ends at maxBytes and the fetch fails (a cut document is not passed off as the answer). A connection that moves fewer than 100 bytes a second for the connect time-out
    (rounded up to whole seconds) is given up, as one that cannot connect within it.

    fetch() blocks the calling thread (any thread). cancel() may be called from any thread while it
    runs; fetch() then returns false within a fraction of a second. */
class DocumentDownload
{
public:
    struct Limits
    {
        int totalMs = 20000;      // the whole fetch, redirects included
        int connectMs = 15000;    // establishing each connection; also the slow-transfer window
        int maxBytes = 1024 * 1024;
        int maxRedirects = 5;
    };

    /** headerLines: extra request header lines, such as "Accept-Language: en". */
    DocumentDownload (const String& url, const StringArray& headerLines, Limits);

    /** The document into `document`; false (and `document` unchanged) when it did not come whole
        within the limit, the connection failed or the fetch was cancelled. */
    bool fetch (MemoryBlock& document);

    /** Makes a running or later fetch() give up promptly. Safe from any thread. */
    void cancel() noexcept { cancelled = true; }

private:
    const String url;
    const StringArray headerLines;
    const Limits limits;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (DocumentDownload)
};
