#include "upload/CategoryFetch.h"

#include "upload/YouTubeService.h"

namespace
{
constexpr int maxDocumentBytes = 1024 * 1024;
constexpr int readChunkBytes = 8192;
} // namespace

CategoryFetch::CategoryFetch (const String& language, Outcome whenDone)
    : Thread ("Category Document Fetch"), languageId (language), outcome (std::move (whenDone))
{
    startThread();
}

CategoryFetch::~CategoryFetch()
{
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> guard (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }
    stopThread (-1);
    cancelPendingUpdate();
}

bool CategoryFetch::fetchNow (String& result, const String& language)
{
    return fetch (result, language, nullptr);
}

bool CategoryFetch::fetch (String& result, const String& language, CategoryFetch* owner)
{
    const auto service = YouTubeService::current();
    const auto deadline = Time::getMillisecondCounter() + (uint32) jmax (0, service.categoriesTotalMs);
    const auto timeIsUp = [&] { return Time::getMillisecondCounter() >= deadline; };

    WebInputStream web (URL (service.categoriesUrl), false);
    web.withExtraHeaders ("Accept-Language: " + (language == "jp" ? String ("ja") : language))
       .withConnectionTimeout (jmin (service.timeouts.connectMs, jmax (1, service.categoriesTotalMs)));

    const auto registerStream = [owner] (WebInputStream* s) {
        if (owner == nullptr)
            return true;
        const std::lock_guard<std::mutex> guard (owner->streamLock);
        owner->stream = s;
        return ! owner->threadShouldExit();
    };
    const auto stopped = [owner] { return owner != nullptr && owner->threadShouldExit(); };

    bool complete = false;
    MemoryOutputStream text;

    if (registerStream (&web) && web.connect (nullptr) && ! web.isError())
    {
        // Every read waits at most the connection time-out; a server that trickles bytes is cut
        // off by the total limit instead of holding the fetch for as long as it likes.
        char buffer[readChunkBytes];
        for (;;)
        {
            if (stopped() || timeIsUp())
                break;
            if (web.isExhausted() || (int) text.getDataSize() >= maxDocumentBytes)
            {
                complete = true;
                break;
            }
            const int read = web.read (buffer, jmin (readChunkBytes, maxDocumentBytes - (int) text.getDataSize()));
            if (read < 0 || web.isError())
                break;
            if (read == 0)
            {
                complete = true;
                break;
            }
            text.write (buffer, (size_t) read);
        }
    }

    registerStream (nullptr);

    if (complete)
        result = text.toUTF8();
    return complete;
}

void CategoryFetch::run()
{
    String text;
    fetched = fetch (text, languageId, this);
    document = text;

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void CategoryFetch::handleAsyncUpdate()
{
    waiting = false;
    if (outcome)
        outcome (fetched, document);
}
