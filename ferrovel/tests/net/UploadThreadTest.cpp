/*
 * Runs whole uploads on a YouTubeUploadThread, and the login and input pages around them, against
 * an HTTP server on loopback. The fixture aims the process-wide YouTubeService at that server and
 * puts account and movie into the shared YouTubeUploader. A test then starts the thread, polls it
 * as the progress window would and reads the outcome from the page the thread was given. Service,
 * uploader and ApplicationState outlive a single test, so the fixture resets them around each one.
 * The service has to be set before the client makes its first request.
 */
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploadThread.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

#include <condition_variable>

using FerrovelTest::LoopbackHttpServer;
using UploadAction = LoopbackHttpServer::Response::Action;

namespace
{
constexpr const char* uploadLoginPath = "/youtube/accounts/ClientLogin";
constexpr const char* uploadCategoriesPath = "/schemas/2007/categories.cat";

/** Holds the server's answer to the upload request until the test lets it go. */
class UploadGate
{
public:
    // The predicate makes the order irrelevant: if release() came first, open is already true and
    // the wait returns at once.
    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        opened.wait (lock, [this] { return open; });
    }
    // Can be called more than once, which the cancel test does on its normal path. It wakes all
    // waiting handlers, and requests that arrive later pass straight through.
    void release()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        open = true;
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    // Guarded by mutex. It goes from false to true once and is not set back, so a gate serves a
    // single test.
    bool open = false;
};

class UploadThreadFixture : public ::testing::Test
{
protected:
    // Dropping the client first keeps an account or token from an earlier test out of this one.
    void SetUp() override
    {
        YouTubeUploader::deleteInstance();
        File (getSettingFolderPath()).createDirectory();
    }

    // Runs after a failed ASSERT too, so the loopback addresses do not leak into the next test.
    // The file name is cleared rather than put back.
    void TearDown() override
    {
        YouTubeUploader::deleteInstance();
        YouTubeService::setCurrent (serviceBefore);
        ApplicationState::setCurrentFolder (folderBefore);
        ApplicationState::setCurrentFileName ({});
    }

    /** A service whose login answers loginStatus/loginAnswer and whose other requests get response. */
    std::unique_ptr<LoopbackHttpServer> startService (LoopbackHttpServer::Response response, int loginStatus = 200,
                                                      std::string loginAnswer = "Auth=tok42\nYouTubeUser=camuser\n",
                                                      UploadGate* gate = nullptr)
    {
        // The handler owns copies of the answers, but gate is copied as a bare pointer: the gate
        // must outlive the server, so declare it before the server.
        auto server = std::make_unique<LoopbackHttpServer> ([=] (const LoopbackHttpServer::Request& r) {
            // rfind with position 0 tests for a prefix. The login is answered before the gate is
            // looked at, so a gated upload still gets as far as sending its movie.
            if (r.requestLine().rfind ("POST " + std::string (uploadLoginPath), 0) == 0)
                return LoopbackHttpServer::Response::http (loginStatus, loginAnswer);
            if (gate != nullptr)
                gate->wait();
            return response;
        });
        // Changes a copy of the current service, so fields not named here keep their values. The
        // copy takes effect at setCurrent.
        auto service = YouTubeService::current();
        const String base (server->getBaseUrl());
        service.loginUrl = base + uploadLoginPath;
        service.uploadUrlBase = base;
        service.uploadHost = "uploads.example.test";
        service.categoriesUrl = base + uploadCategoriesPath;
        service.timeouts.connectMs = 5000;
        service.timeouts.stallMs = 30000;
        YouTubeService::setCurrent (service);
        return server;
    }

    // Fills the movie with a repeating byte pattern: i = 0 gives 3, i = 36 gives 255, and i = 37
    // gives 262, which wraps to 6.
    static File makeMovie (const String& name, int size)
    {
        auto file = FerrovelTest::TestEnvironment::get().makeScratchFolder ("upload-movies").getChildFile (name);
        MemoryBlock bytes ((size_t) size, true);
        for (int i = 0; i < size; ++i)
            static_cast<uint8*> (bytes.getData())[i] = (uint8) (i * 7 + 3);
        // An empty movie has to be made with create(), because replaceWithData deletes the file
        // when it is given no bytes.
        if (size == 0)
            file.create();
        else
            file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // The thread receives just the page pointer; account, movie and texts reach it through the
    // shared client. Call this before startThread().
    static void handOver (const File& movie)
    {
        auto& client = *YouTubeUploader::getInstance();
        client.setAccount ("me@example.test");
        client.setPassword ("secret");
        client.setMovieFolder (movie.getParentDirectory());
        client.setMovieFileName (movie.getFileName());
        client.setTitle ("Beach");
        client.setDescription ("Waves");
        client.setKeywords ("sea, sand");
        client.setCategory ("Travel");
        client.setPrivate (true);
    }

    /** Polls the thread as the progress window does until it reports the end; every value shown
        must be a number between 0 and 1. */
    static void pollToTheEnd (YouTubeUploadThread& thread)
    {
        while (! thread.isFinished())
        {
            const float shown = thread.getProgress();
            // NaN fails here as well, since both comparisons are false for it. The ASSERT leaves
            // this helper alone, not the calling test.
            ASSERT_TRUE (shown >= 0.0f && shown <= 1.0f) << shown;
            Thread::sleep (2);
        }
    }

    // Copied out of the page, which is local to uploadOnThread and gone when the test looks at the
    // outcome.
    struct Result
    {
        bool success;
        int errorCode;
    };

    static Result uploadOnThread (const File& movie)
    {
        handOver (movie);
        // Declared outside the inner block because the thread keeps a pointer to it. The block
        // destroys the thread first, and the result is read from the page after that.
        UploaderUIBase page;
        {
            YouTubeUploadThread thread (&page);
            thread.startThread();
            pollToTheEnd (thread);
        }
        // Whatever the outcome, the client is left ready for the next upload.
        EXPECT_TRUE (YouTubeUploader::getInstance()->getAccount().isEmpty());
        return { page.isSuccess(), page.getErrorCode() };
    }

    static LoopbackHttpServer::Response created()
    {
        return LoopbackHttpServer::Response::http (201, "<entry/>");
    }

    // Both members are set while the fixture is constructed, before SetUp and before a test can
    // change the service or folder, so they hold what TearDown must put back.
    const YouTubeService serviceBefore = YouTubeService::current();
    const File folderBefore = ApplicationState::getCurrentFolder();
};
} // namespace

// Two uploads go through the same client, the second with a movie of zero bytes. The body must be
// larger than the movie because the multipart text surrounds it; for size 0 this still demands a
// body that is not empty.
TEST_F (UploadThreadFixture, AWholeUploadSucceeds)
{
    for (int size : { 250000, 0 })
    {
        auto server = startService (created());
        const auto result = uploadOnThread (makeMovie ("clip.mov", size));
        EXPECT_TRUE (result.success) << size;
        EXPECT_EQ (0, result.errorCode) << size;

        bool sawUpload = false;
        for (const auto& request : server->getRequests())
            if (request.requestLine().rfind ("POST /feeds/api/users/camuser/uploads", 0) == 0)
                sawUpload = request.body.size() > (size_t) size;
        EXPECT_TRUE (sawUpload) << size;
    }
}

// Code 2 stands for the refused login. The single recorded request is the login itself, which
// shows that no upload was tried after it.
TEST_F (UploadThreadFixture, AWrongPasswordIsALoginFailure)
{
    auto server = startService (created(), 403, "Error=BadAuthentication\n");
    const auto result = uploadOnThread (makeMovie ("clip.mov", 1000));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (2, result.errorCode);
    EXPECT_EQ (1u, server->getRequests().size());
}

// Moves just the login address to a port where nobody listens. The page must report noConnection
// here, not the code 2 of a refused password.
TEST_F (UploadThreadFixture, ALoginThatReachesNoServiceIsNoRefusalOfTheAccount)
{
    auto server = startService (created());
    auto service = YouTubeService::current();
    service.loginUrl = "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort()) + "/youtube/accounts/ClientLogin";
    YouTubeService::setCurrent (service);

    const auto result = uploadOnThread (makeMovie ("clip.mov", 1000));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (UploaderUIBase::noConnection, result.errorCode);
}

// The login still reaches the server and succeeds; the connection for the upload is what gets
// refused. Such a failure leaves the error code at 0, so success has to be checked separately from
// the code.
TEST_F (UploadThreadFixture, AnUploadHostThatRefusesFailsWithoutACode)
{
    auto server = startService (created());
    auto service = YouTubeService::current();
    service.uploadUrlBase = "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort());
    YouTubeService::setCurrent (service);

    const auto result = uploadOnThread (makeMovie ("clip.mov", 1000));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (0, result.errorCode);
}

TEST_F (UploadThreadFixture, AConnectionResetDuringTheMovieEndsTheUploadWithoutCancel)
{
    LoopbackHttpServer::Response reset;
    reset.action = UploadAction::resetMidBody;
    // 3,000 bytes are a tiny part of the 8,388,608 byte movie, so the reset strikes while chunks
    // are still being written.
    reset.bodyBytesBeforeReset = 3000;
    auto server = startService (reset);

    // Nobody presses Cancel: the thread must end by itself.
    const auto result = uploadOnThread (makeMovie ("big.mov", 8 * 1024 * 1024));
    EXPECT_FALSE (result.success);
    EXPECT_EQ (0, result.errorCode);
}

TEST_F (UploadThreadFixture, CancelDuringTheMovieCleansUpOnceAndFails)
{
    // Declared before the server, hence destroyed after it: the server's handler may still be
    // waiting on the gate.
    UploadGate gate;
    auto server = startService (created(), 200, "Auth=tok42\nYouTubeUser=camuser\n", &gate);
    const auto movie = makeMovie ("big.mov", 64 * 1024 * 1024);
    handOver (movie);

    UploaderUIBase page;
    {
        YouTubeUploadThread thread (&page);
        thread.startThread();

        // The server holds the body back: chunks go until the connection's buffers are full. A
        // thread that never sends fails the test, after a bound far beyond a loaded machine's.
        const auto end = Time::getMillisecondCounter() + 120000u;
        while (thread.getProgress() <= 0.0f && Time::getMillisecondCounter() < end)
            Thread::sleep (2);
        // Must come before the ASSERT below, which returns from the test. Otherwise the thread and
        // the server would be torn down while the handler still waits on a closed gate.
        if (thread.getProgress() <= 0.0f)
            gate.release(); // lets the server's handler and the thread end
        ASSERT_GT (thread.getProgress(), 0.0f) << "the upload sent nothing";

        thread.cancel();
        // The progress window polls repeatedly, so the answer must hold from the moment of the
        // cancel, even though the server has not been released and the thread may still be
        // running.
        for (int poll = 0; poll < 20; ++poll)
            EXPECT_TRUE (thread.isFinished());
        EXPECT_FALSE (page.isSuccess());

        gate.release();
        // A negative time-out waits without limit. The gate is opened first so that the handler
        // can return, and cleanup is checked after the thread has gone.
        thread.waitForThreadToExit (-1);
        EXPECT_TRUE (thread.hasCleanedUp());
        for (int poll = 0; poll < 20; ++poll)
            EXPECT_TRUE (thread.isFinished());
    }
    gate.release();
    EXPECT_FALSE (page.isSuccess());
    EXPECT_EQ (0, page.getErrorCode());
    EXPECT_TRUE (YouTubeUploader::getInstance()->getAccount().isEmpty());
    // 67,108,864 fits an int. A cancelled upload must leave the user's movie at its full length.
    EXPECT_EQ (64 * 1024 * 1024, (int) movie.getSize());
}

// The folder exists but the file does not. startUpload() has to notice this before any network
// traffic, so even the login is missing from the server's list.
TEST_F (UploadThreadFixture, AMissingMovieStartsNoThread)
{
    auto server = startService (created());
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("upload-missing");
    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentFileName ("gone.mov");
    handOver (folder.getChildFile ("gone.mov"));

    struct : Button::Listener { void buttonClicked (Button*) override {} } listener;
    YouTubeLogin page (&listener);
    EXPECT_FALSE (page.startUpload());
    EXPECT_EQ (1, page.getErrorCode());
    EXPECT_TRUE (server->getRequests().empty());
    // The account handed over for this upload does not stay behind in the client.
    EXPECT_TRUE (YouTubeUploader::getInstance()->getAccount().isEmpty());
}

/** Runs the message loop until the page's category fetch has handed over its outcome. */
static bool waitForCategories (const YouTubeInputInfo& page)
{
    // Bounds the wait at 60 seconds, so a fetch that hands over no outcome fails the calling test
    // instead of hanging it.
    const auto end = Time::getMillisecondCounter() + 60000u;
    while (page.isWaitingForCategories())
    {
        if (Time::getMillisecondCounter() > end)
            return false;
        // The outcome arrives through the message loop. Sleeping here instead would block the
        // thread that has to deliver it.
        MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

TEST_F (UploadThreadFixture, CategoriesFillTheBoxInTheUsersLanguageWithMusicSelected)
{
    // Four categories, but "Old" lacks the yt:assignable element, so three are expected in the
    // box.
    const std::string document =
        "<cats xmlns:yt=\"urn:test\"><c term=\"Film\" label=\"Film and Animation\"><yt:assignable/></c>"
        "<c term=\"Autos\" label=\"Autos and Vehicles\"><yt:assignable/></c><c term=\"Old\" label=\"Old\"/>"
        "<c term=\"Music\" label=\"Music\"><yt:assignable/></c></cats>";
    auto server = startService (LoopbackHttpServer::Response::http (200, document));

    LocalizeManager japanese (1041, File (getLanguageDataFilePath()));
    // The page must see the Japanese manager while it builds its request. The previous one goes
    // back in before this local object is destroyed.
    auto* previous = LocalizeManager::exchangeInstanceForTesting (&japanese);
    {
        struct : Button::Listener { void buttonClicked (Button*) override {} } listener;
        YouTubeInputInfo page (&listener);
        // False means the list is not there yet and a fetch is under way; true, as in the second
        // call below, means the box is already filled.
        EXPECT_FALSE (page.fillCategories());
        ASSERT_TRUE (waitForCategories (page));

        auto& box = page.getCategoryBox();
        ASSERT_EQ (3, box.getNumItems());
        const char* labels[] = { "Film and Animation", "Autos and Vehicles", "Music" };
        for (int i = 0; i < 3; ++i)
        {
            // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". Music is the
            // third item, hence the selected id 3 below.
            EXPECT_EQ (i + 1, box.getItemId (i));
            EXPECT_EQ (String (labels[i]), box.getItemText (i));
        }
        EXPECT_EQ (3, box.getSelectedId());
        EXPECT_EQ (String ("Music"), page.getCategoryTerm());

        // Filled once: a second showing asks nothing.
        EXPECT_TRUE (page.fillCategories());
    }
    LocalizeManager::exchangeInstanceForTesting (previous);

    const auto requests = server->getRequests();
    ASSERT_EQ (1u, requests.size());
    // Compares the method and path, 4 characters for "GET " plus the path, and leaves the HTTP
    // version out.
    EXPECT_EQ ("GET " + std::string (uploadCategoriesPath), requests[0].requestLine().substr (0, 4 + std::strlen (uploadCategoriesPath)));
    EXPECT_EQ ("ja", requests[0].header ("Accept-Language"));
}

// The answer has an error status and markup that is cut off. The wait must still end, and the user
// must be able to go on without a category.
TEST_F (UploadThreadFixture, ACategoryPageThatIsNoXmlLeavesTheBoxEmptyAndThePageUsable)
{
    auto server = startService (LoopbackHttpServer::Response::http (503, "<html><body>Unavailable"));
    ApplicationState::setCurrentFileName ("clip.mov");
    struct : Button::Listener { void buttonClicked (Button*) override {} } listener;
    YouTubeInputInfo page (&listener);
    EXPECT_FALSE (page.fillCategories());
    ASSERT_TRUE (waitForCategories (page));
    EXPECT_EQ (0, page.getCategoryBox().getNumItems());
    EXPECT_EQ (String(), page.getCategoryTerm());
    EXPECT_TRUE (page.getNextButton().isEnabled());
}
