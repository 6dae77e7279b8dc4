#pragma once

#include <JuceHeader.h>

#include "platform/http/DocumentDownload.h"

#include <functional>
#include <memory>

/** The service's category document, fetched within a total time limit (YouTubeService::
    categoriesTotalMs), however slowly the server sends it and however often it redirects.

    fetchNow blocks the calling thread (any thread) until the document is in, the limit has passed
    or the connection failed. A CategoryFetch object fetches it on a thread of its own and hands the
    outcome to a function on the message thread, so that the window that waits stays responsive;
    destroying the object (or cancel) stops the fetch promptly and the function is then not called. */
class CategoryFetch : private Thread,
                      private AsyncUpdater
{
public:
    /** Called on the message thread: whether the document came, and its text. */
    using Outcome = std::function<void (bool fetched, const String& document)>;

    /** Starts the fetch for this language id (LocalizeManager::getLanguage). Message thread. */
    CategoryFetch (const String& languageId, Outcome outcome);

    /** Stops the fetch (closing its connection) and waits for its thread. Message thread. */
    ~CategoryFetch() override;

    /** True until the outcome has been handed over. */
    bool isWaiting() const { return waiting; }

    /** The whole document into `document`; false when it did not come whole in time (`document`
        is then unchanged). "Accept-Language: ja" for the id "jp", else the id itself. */
    static bool fetchNow (String& document, const String& languageId);

private:
    void run() override;
    void handleAsyncUpdate() override;

    /** The request for the current service's document in this language. */
    static std::unique_ptr<DocumentDownload> makeDownload (const String& languageId);
    static bool fetch (DocumentDownload&, String& document);

    const Outcome outcome;
    bool waiting = true;

    const std::unique_ptr<DocumentDownload> download;  // cancelled from the message thread
    bool fetched = false;                               // written by run() before the update is triggered
    String document;

    JUCE_DECLARE_NON_COPYABLE (CategoryFetch)
};
