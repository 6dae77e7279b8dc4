/*
 * Fetches the category document on the calling thread through fetchNow, or on the object's own
 * thread, with the same request and decoding; run stores the result before it triggers the update,
 * and handleAsyncUpdate hands it over on the message thread.
 */
#include "upload/CategoryFetch.h"

#include "upload/YouTubeService.h"

namespace
{
constexpr int maxDocumentBytes = 1024 * 1024;
} // namespace

CategoryFetch::CategoryFetch (const String& language, Outcome whenDone)
    : Thread ("Category Document Fetch"), outcome (std::move (whenDone)), download (makeDownload (language))
{
    startThread();
}

CategoryFetch::~CategoryFetch()
{
    // The signal tells run not to trigger an update, cancel ends a download in progress, and the
    // wait has no time limit. Only when the thread is gone can no new update arrive, so a pending
    // one is dropped last.
    signalThreadShouldExit();
    download->cancel();
    stopThread (-1);
    cancelPendingUpdate();
}

std::unique_ptr<DocumentDownload> CategoryFetch::makeDownload (const String& language)
{
    const auto service = YouTubeService::current();
    DocumentDownload::Limits limits;
    limits.totalMs = service.categoriesTotalMs;
    limits.connectMs = service.timeouts.connectMs;
    limits.maxBytes = maxDocumentBytes;
    const StringArray headers { "Accept-Language: " + (language == "jp" ? String ("ja") : language) };
    return std::make_unique<DocumentDownload> (service.categoriesUrl, headers, limits);
}

bool CategoryFetch::fetchNow (String& result, const String& language)
{
    return fetch (*makeDownload (language), result);
}

bool CategoryFetch::fetch (DocumentDownload& request, String& result)
{
    MemoryBlock bytes;
    if (! request.fetch (bytes))
        return false;
    result = String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    return true;
}

void CategoryFetch::run()
{
    String text;
    fetched = fetch (*download, text);
    document = text;

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void CategoryFetch::handleAsyncUpdate()
{
    // Cleared first, so isWaiting() is already false inside the outcome.
    waiting = false;
    if (outcome)
        outcome (fetched, document);
}
