#pragma once

#include "shell/dialogs/FVProgressWindowListener.h"
#include "upload/UploaderUIBase.h"

#include <atomic>
#include <mutex>

/** Runs one whole upload (login, request, movie bytes, response) through the YouTubeUploader
    singleton off the message thread, while the modal progress window polls getProgress, cancel and
    isFinished every 40 ms on the message thread. The outcome goes into the page: success true only
    after the whole movie went and an answer came; error code 2 after a refused login.

    Cancel never frees what a running client call uses: the message thread only stops the transfer
    (YouTubeUploader::cancelTransfer) and marks the result failed; closeConnection and reset run
    once, on the upload thread. A cancel that came before the thread declared success wins. The
    destructor waits for the thread to end (the network calls are bounded by the service's
    time-outs and end promptly after a cancel). */
class YouTubeUploadThread : public Thread,
                            public FVProgressWindowListener
{
public:
    explicit YouTubeUploadThread (UploaderUIBase* page);
    ~YouTubeUploadThread() override;

    void run() override;

    float getProgress() override;
    void cancel() override;
    bool isFinished() override;

    /** Whether the failure clean-up (closeConnection, reset) has run. */
    bool hasCleanedUp() const { return cleanedUp; }

    /** The smoothing of the shown progress: an eighth of the remaining way towards target, never
        back below shown. */
    static float smoothProgress (float& shown, float target);

    /** Movie bytes sent over the movie's size; an empty movie counts as sent. */
    static float movieProgress (int64 bytesSent, int64 movieSize);

private:
    /** The upload's steps; true when the movie went whole and an answer came. */
    bool upload();
    /** The failure clean-up, run at most once: closes and resets the client; always false. */
    bool failUpload();
    bool shouldStop() const { return threadShouldExit() || cancelRequested; }

    UploaderUIBase* page;
    float shownProgress = 0.0f;  // message thread only
    std::atomic<float> targetProgress { 0.0f };
    std::atomic<bool> finished { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> cleanedUp { false };
    std::mutex outcomeLock;  // orders a cancel against the thread's declared success

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YouTubeUploadThread)
};
