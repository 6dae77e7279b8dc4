#include "upload/YouTubeUploadThread.h"

#include "upload/YouTubeUploader.h"

namespace
{
constexpr float uploadSmoothingFactor = 0.125f;
constexpr int uploadFullBarWaitMs = 1000;

YouTubeUploader& uploadClient()
{
    return *YouTubeUploader::getInstance();
}
} // namespace

YouTubeUploadThread::YouTubeUploadThread (UploaderUIBase* p)
    : Thread ("YouTube Upload Thread"), page (p)
{
}

YouTubeUploadThread::~YouTubeUploadThread()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        uploadClient().cancelTransfer();
        notify();
    }
    waitForThreadToExit (-1);
}

float YouTubeUploadThread::smoothProgress (float& shown, float target)
{
    if (target > shown)
    {
        shown += (target - shown) * uploadSmoothingFactor;
        return shown;
    }
    return target;
}

float YouTubeUploadThread::movieProgress (int64 bytesSent, int64 movieSize)
{
    if (movieSize <= 0)
        return 1.0f;
    return (float) ((double) bytesSent / (double) movieSize);
}

float YouTubeUploadThread::getProgress()
{
    return smoothProgress (shownProgress, targetProgress);
}

void YouTubeUploadThread::cancel()
{
    {
        const std::lock_guard<std::mutex> guard (outcomeLock);
        if (finished)
            return;  // the upload already ended, one way or the other
        cancelRequested = true;
        page->setSuccess (false);
    }
    uploadClient().cancelTransfer();
    signalThreadShouldExit();
    notify();
}

bool YouTubeUploadThread::isFinished()
{
    // After a cancel the window may close at once: the thread cleans up on its own and the page
    // waits for it before reading the result.
    return cancelRequested || finished;
}

bool YouTubeUploadThread::failUpload()
{
    if (! cleanedUp.exchange (true))
    {
        uploadClient().closeConnection();
        uploadClient().reset();
        page->setSuccess (false);
    }
    return false;
}

void YouTubeUploadThread::run()
{
    const bool sent = upload();

    // Declared under the lock that cancel takes: a cancel before this point wins, a later one
    // finds the upload finished.
    const std::lock_guard<std::mutex> guard (outcomeLock);
    if (sent && ! cancelRequested)
        page->setSuccess (true);
    finished = true;
}

bool YouTubeUploadThread::upload()
{
    targetProgress = 0.0f;

    if (! uploadClient().login())
    {
        // A cancel during the login is no failure of the account or of the connection.
        if (! shouldStop())
            page->setErrorCode (uploadClient().didLoginReachTheService() ? UploaderUIBase::loginFailed
                                                                           : UploaderUIBase::noConnection);
        return failUpload();
    }
    if (shouldStop())
        return failUpload();

    uploadClient().makeUploadUrl();
    if (! uploadClient().openRequest() || shouldStop())
        return failUpload();

    auto& client = uploadClient();
    client.makeMovieFile();
    client.escapeTexts();
    client.buildRequestPrefix();
    client.buildRequestTrailer();
    client.addRequestHeaders();
    if (! client.sendRequestHeaders() || ! client.writeRequestPrefix())
        return failUpload();

    // A write that fails ends the request, so the loop ends with it: a lost connection fails the
    // upload instead of leaving the bar standing.
    while (! client.isMovieSent())
    {
        if (! client.writeNextMovieChunk())
            return failUpload();
        targetProgress = movieProgress (client.getBytesSent(), client.getMovieFileSize());
        if (shouldStop())
            return failUpload();
    }
    if (client.getMovieFileSize() == 0)
        targetProgress = 1.0f;

    if (! client.writeRequestTrailer() || ! client.endRequest() || shouldStop())
        return failUpload();

    client.readResponse();
    client.closeConnection();
    client.reset();

    // The full bar stays for a moment before the window closes.
    targetProgress = 1.0f;
    wait (uploadFullBarWaitMs);
    return true;
}
