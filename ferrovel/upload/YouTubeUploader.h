#pragma once

#include <JuceHeader.h>

#include "platform/http/InternetRequest.h"
#include "shell/settings/UploadLimits.h"

#include <atomic>
#include <memory>
#include <mutex>

/** The application's whole conversation with the video service: the account login, one upload
    request (a multipart body of an Atom entry and the movie's bytes), the category document and the
    service's upload limits. A process-wide singleton; all network work runs on the calling thread.

    An upload is driven step by step, in this order: login, makeUploadUrl, openRequest,
    makeMovieFile, escapeTexts, buildRequestPrefix, buildRequestTrailer, addRequestHeaders,
    sendRequestHeaders, writeRequestPrefix, writeNextMovieChunk until isMovieSent,
    writeRequestTrailer, endRequest, readResponse, closeConnection, reset. On a failure or a cancel
    the driving thread calls closeConnection and reset instead.

    A write that fails ends the request: the writer returns false, every later write and endRequest
    fail too, and isMovieSent stays false, so the chunk loop must stop on false. */
class YouTubeUploader
{
public:
    static YouTubeUploader* getInstance();
    static void deleteInstance();

    void setAccount (const String& s) { account = s; }
    void setPassword (const String& s) { password = s; }
    void setMovieFolder (const File& f) { movieFolder = f; }
    void setMovieFileName (const String& s) { movieFileName = s; }
    void setTitle (const String& s) { title = s; }
    void setDescription (const String& s) { description = s; }
    void setKeywords (const String& s) { keywords = s; }
    void setCategory (const String& s) { category = s; }
    void setPrivate (bool b) { isPrivate = b; }

    bool login();

    /** Whether the last login got an answer from the service (false: no connection could be had). */
    bool didLoginReachTheService() const { return loginReachedService; }
    void makeUploadUrl();
    bool openRequest();
    void makeMovieFile();
    void escapeTexts();
    bool buildRequestPrefix();
    bool buildRequestTrailer();
    bool addRequestHeaders();
    bool sendRequestHeaders();
    bool writeRequestPrefix();
    bool writeNextMovieChunk();
    bool isMovieSent() const { return movieSent; }
    int64 getBytesSent() const { return bytesSent; }
    int64 getMovieFileSize() const;
    bool writeRequestTrailer();
    bool endRequest();
    bool readResponse();
    bool closeConnection();
    void reset();

    /** Stops the transfer under way promptly; safe from any thread. What the upload owns is still
        released by the thread that drives it (closeConnection and reset). */
    void cancelTransfer();

    /** The category document, whole, within the service's total time for it (CategoryFetch::fetchNow);
        blocks the calling thread meanwhile. */
    bool getCategories (String& document, const String& languageId);

    int getMaxDuration() const { return UploadLimits::maxDurationSeconds; }
    int64 getMaxFileSize() const { return UploadLimits::maxFileSize; }

    /** Hands the modes (ModeBase::setVideoServiceCheck), which cannot reach this folder themselves,
        their check of the service: the category document in the user's language, fetched on a
        thread of its own (CategoryFetch). Called once at start, by the application and by the test
        programs. */
    static void connectToModes();

    String getAccount() const { return account; }
    String getAuthToken() const { return authToken; }
    String getTitle() const { return title; }
    String getDescription() const { return description; }
    String getKeywords() const { return keywords; }
    String getUploadUrl() const { return uploadUrl; }
    String getBoundary() const { return boundary; }
    const MemoryBlock& getRequestPrefix() const { return requestPrefix; }
    const MemoryBlock& getRequestTrailer() const { return requestTrailer; }

    static constexpr int transferBufferSize = 102400;
    static const char* const developerKey;

    /** The Atom entry of the upload, each line ending with CR LF. */
    static String makeEntryText (const String& title, const String& description, const String& category,
                                 const String& keywords, bool isPrivate);

    /** Reads the login answer into the token and the service's user name; false when the answer
        is not a usable "Auth=...YouTubeUser=..." answer. */
    static bool parseLoginAnswer (const String& answer, String& token, String& userName);

    /** The account name as it may stand in the upload path. */
    static String encodePathSegment (const String& text);

    ~YouTubeUploader();

private:
    YouTubeUploader();

    bool writeInPieces (const MemoryBlock& block, int pieceSize);
    bool failTransfer();

    std::unique_ptr<InternetRequest> request;  // the connection and the POST request
    std::mutex requestLock;                    // guards the pointer against cancelTransfer()
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> loginReachedService { false };

    String authToken, account, password;
    File movieFolder;
    String movieFileName, title, description, keywords, category;
    bool isPrivate = true;
    MemoryBlock requestPrefix, requestTrailer;
    std::unique_ptr<FileInputStream> movieStream;
    String boundary;
    int64 bytesSent = 0;
    int64 contentLength = -1;  // the body length the request's header announced; -1 before
    HeapBlock<char> transferBuffer;
    File movieFile;
    bool movieSent = false;
    String uploadUrl;

    JUCE_DECLARE_NON_COPYABLE (YouTubeUploader)
};
