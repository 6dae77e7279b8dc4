/*
 * Exercises YouTubeUploader call by call against an HTTP server on loopback and compares what
 * arrives there with the expected request. The fixture aims the current YouTubeService at the
 * server, and upload() runs the client's steps in their required order: login, address,
 * connection, request parts, headers, movie chunks, trailer, answer. Tests that need something to
 * happen between two steps make the calls themselves and end with finish(). Client, service and
 * log file are shared by the whole process, so SetUp and TearDown reset them. Parameterised suites
 * cover movie sizes, refused logins, movies that change during the upload and misbehaving servers.
 */
#include "shell/settings/AppFolders.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using FerrovelTest::LoopbackHttpServer;
using Action = LoopbackHttpServer::Response::Action;

namespace
{
constexpr const char* loginPath = "/youtube/accounts/ClientLogin";

/** The service answering on loopback: a good login, then whatever `uploadResponse` says. */
class ServiceFixture : public ::testing::Test
{
protected:
    // The log is deleted so that a test finds just its own entries, and so that a missing log
    // proves nothing was written. It lives in the settings folder, which must exist.
    void SetUp() override
    {
        YouTubeUploader::deleteInstance();
        logFile().deleteFile();
        File (getSettingFolderPath()).createDirectory();
    }

    void TearDown() override
    {
        YouTubeUploader::deleteInstance();
        YouTubeService::setCurrent (serviceBefore);
    }

    // Captured when the fixture is constructed, before a test can point the service elsewhere.
    const YouTubeService serviceBefore = YouTubeService::current();

    // Requests other than the login all get uploadResponse, whatever their path. The returned
    // server has to stay in scope for the whole test, as the current service now points at it.
    std::unique_ptr<LoopbackHttpServer> startServer (LoopbackHttpServer::Response uploadResponse,
                                                     std::string loginAnswer = "Auth=tok42\nYouTubeUser=camuser\n")
    {
        auto server = std::make_unique<LoopbackHttpServer> ([=] (const LoopbackHttpServer::Request& r) {
            if (r.requestLine().rfind ("POST " + std::string (loginPath), 0) == 0)
                return LoopbackHttpServer::Response::http (200, loginAnswer);
            return uploadResponse;
        });
        pointServiceAt (server->getBaseUrl());
        return server;
    }

    // Starts from the defaults, not from the current service, so a second call discards earlier
    // changes. Tests that alter a further field do so after this call; those that need a short
    // stall time-out call it again after startServer.
    static void pointServiceAt (const std::string& base, int stallMs = 30000, int connectMs = 5000)
    {
        auto service = YouTubeService::makeDefault();
        service.loginUrl = String (base) + loginPath;
        service.uploadUrlBase = base;
        service.uploadHost = "uploads.example.test";
        service.categoriesUrl = String (base) + "/schemas/2007/categories.cat";
        service.timeouts.connectMs = connectMs;
        service.timeouts.stallMs = stallMs;
        YouTubeService::setCurrent (service);
    }

    static File logFile() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

    // The seed depends on the size alone, so a given size yields the same bytes on every run and a
    // failure can be repeated.
    static File makeMovie (const String& name, int size)
    {
        auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("movies");
        auto file = folder.getChildFile (name);
        MemoryBlock bytes ((size_t) size);
        Random random (size + 1);
        for (int i = 0; i < size; ++i)
            static_cast<uint8*> (bytes.getData())[i] = (uint8) random.nextInt (256);
        if (size == 0)
            file.create();  // replaceWithData would delete an empty file
        else
            file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // The flags follow the order of the steps: upload() stops at the first failure, so a true flag
    // implies that the ones before it are true. chunks counts successful chunk writes.
    struct Outcome
    {
        bool loggedIn = false, opened = false, sent = false, ended = false;
        int chunks = 0;
    };

    /** Drives one upload in the order the upload thread does; stops at the first failure.
        beforeEnd runs once the whole request is written, just before the wait for the answer. */
    static Outcome upload (const File& movie, bool isPrivate = true, const std::function<void()>& beforeEnd = {})
    {
        auto& u = *YouTubeUploader::getInstance();
        u.setAccount ("me&you@example.test");
        u.setPassword ("secret");
        u.setMovieFolder (movie.getParentDirectory());
        u.setMovieFileName (movie.getFileName());
        // Holds the characters that mean something in XML, so the request test can check what
        // escaping makes of them.
        u.setTitle ("Beach <day> & \"sun\"");
        u.setDescription ("Waves");
        u.setKeywords ("sea, sand");
        u.setCategory ("Travel");
        u.setPrivate (isPrivate);

        Outcome o;
        // The assignment inside the condition is intended: it records the step's result and tests
        // it in one go.
        if (! (o.loggedIn = u.login()))
            return finish (o);
        // Has to follow the login, because the path contains the user name from the service's
        // answer (camuser), not the account that was typed.
        u.makeUploadUrl();
        if (! (o.opened = u.openRequest()))
            return finish (o);
        u.makeMovieFile();
        // The prefix contains the escaped texts, so escaping comes first. Prefix and trailer come
        // before the headers, because Content-Length must cover prefix, movie and trailer
        // together.
        u.escapeTexts();
        u.buildRequestPrefix();
        u.buildRequestTrailer();
        u.addRequestHeaders();
        if (! (o.sent = u.sendRequestHeaders()))
            return finish (o);
        u.writeRequestPrefix();
        // A movie of zero bytes still goes round once: the request test expects one chunk for it.
        while (! u.isMovieSent())
        {
            if (! u.writeNextMovieChunk())
                return finish (o);
            ++o.chunks;
        }
        u.writeRequestTrailer();
        if (beforeEnd)
            beforeEnd();
        // The answer is read, and with it logged, only if the request ended well. A failed end
        // leaves no log entry.
        if ((o.ended = u.endRequest()))
            u.readResponse();
        return finish (o);
    }

    // Ends an upload on success and failure alike. reset() makes the shared client ready for the
    // next upload, and the outcome is passed through so that callers can return it directly.
    static Outcome finish (Outcome o)
    {
        YouTubeUploader::getInstance()->closeConnection();
        YouTubeUploader::getInstance()->reset();
        return o;
    }

    // Returns the first upload the server has recorded, or an empty Request if there is none yet.
    // The cancel test relies on the empty head to keep waiting.
    static LoopbackHttpServer::Request findUpload (const LoopbackHttpServer& server)
    {
        for (auto& r : server.getRequests())
            if (r.requestLine().rfind ("POST /feeds/", 0) == 0)
                return r;
        return {};
    }
};

// The body is 8 bytes long, which is the Content-Length the log test looks for.
LoopbackHttpServer::Response created()
{
    return LoopbackHttpServer::Response::http (201, "<entry/>", "Content-Type: application/atom+xml\r\n");
}

class UploadRequestBytes : public ServiceFixture, public ::testing::WithParamInterface<int> {};

// Checks the complete request, with the order of its headers, against one put together here by
// hand.
TEST_P (UploadRequestBytes, AreExactlyTheRequestLineSevenHeadersAndTheMultipartBody)
{
    const int movieSize = GetParam();
    auto server = startServer (created());
    const auto movie = makeMovie (String::fromUTF8 ("夏の海.mov"), movieSize);
    // Taken before the upload and compared afterwards, to show that sending leaves the movie
    // unchanged.
    const auto movieHash = movie.loadFileAsString().hashCode64();

    const auto outcome = upload (movie);
    ASSERT_TRUE (outcome.loggedIn && outcome.opened && outcome.sent && outcome.ended);
    // A chunk holds up to 102,400 bytes: sizes 0, 1 and 102,400 take one chunk, and 102,401 takes
    // a second one for its last byte.
    EXPECT_EQ (movieSize <= 102400 ? 1 : 2, outcome.chunks);

    const auto logins = server->getRequests();
    ASSERT_GE (logins.size(), 2u);
    EXPECT_EQ ("Email=me&you@example.test&Passwd=secret&service=youtube&source=test", logins[0].body);

    const auto request = findUpload (*server);
    EXPECT_EQ ("POST /feeds/api/users/camuser/uploads HTTP/1.0", request.requestLine());

    // The boundary cannot be known beforehand, so its 6 characters are cut out of the received
    // header, right after the opening quote, and used to build the expectation.
    const auto boundary = request.header ("Content-Type").substr (std::string ("multipart/related; boundary=\"").size(), 6);
    // A list rather than a map, so that a missing, additional or reordered header fails the
    // comparison. Slug has no space after its colon.
    const std::vector<std::string> expectedHeaders {
        "Host: uploads.example.test",
        "Authorization: GoogleLogin auth=tok42",
        "X-GData-Key: key=" + std::string (YouTubeUploader::developerKey),
        std::string ("Slug:") + String::fromUTF8 ("夏の海.mov").toStdString(),
        "Content-Type: multipart/related; boundary=\"" + boundary + "\"",
        "Content-Length: " + std::to_string (request.body.size()),
        "Connection: close"
    };
    EXPECT_EQ (expectedHeaders, request.headerLines());

    // In the title the angle brackets are dropped, while the ampersand and the quotes become
    // entities: Beach <day> turns into Beach day.
    const std::string entry = YouTubeUploader::makeEntryText ("Beach day &amp; &quot;sun&quot;", "Waves", "Travel", "sea, sand", true).toStdString();
    const std::string expectedPrefix = "--" + boundary + "\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n" + entry
                                       + "--" + boundary + "\r\nContent-Type: video/movara\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    MemoryBlock movieBytes;
    movie.loadFileAsData (movieBytes);
    // The explicit length keeps zero bytes in the movie from ending the string early.
    const std::string expectedBody = expectedPrefix + std::string (static_cast<const char*> (movieBytes.getData()), movieBytes.getSize())
                                     + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ (expectedBody.size(), request.body.size());
    // EXPECT_TRUE instead of EXPECT_EQ, so a mismatch does not print two bodies of 100 KB of
    // binary data. The size check before it gives a readable hint.
    EXPECT_TRUE (expectedBody == request.body);

    EXPECT_EQ (movieHash, movie.loadFileAsString().hashCode64());
    const auto log = logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("HTTP/1.1 201 Status\nContent-Length: 8\nContent-Type: application/atom+xml\nConnection: close")) << log;
}

// The sizes sit at the edges: empty, a single byte, exactly one full chunk, and one byte more than
// that.
INSTANTIATE_TEST_SUITE_P (MovieSizes, UploadRequestBytes, ::testing::Values (0, 1, 102400, 102401));

// Both uploads use the same client, so text left over from the first would show up in the second.
// A trailer added twice would break the match between Content-Length and body.
TEST_F (ServiceFixture, PublicUploadHasNoPrivateLineAndASecondUploadSendsOnlyItsOwnTrailer)
{
    auto server = startServer (created());
    const auto movie = makeMovie ("a.mov", 10);
    ASSERT_TRUE (upload (movie, false).ended);
    ASSERT_TRUE (upload (movie, true).ended);

    std::vector<LoopbackHttpServer::Request> uploads;
    for (auto& r : server->getRequests())
        if (r.requestLine().rfind ("POST /feeds/", 0) == 0)
            uploads.push_back (r);
    ASSERT_EQ (2u, uploads.size());
    EXPECT_EQ (std::string::npos, uploads[0].body.find ("<yt:private/>"));
    EXPECT_NE (std::string::npos, uploads[1].body.find ("  <yt:private/>\r\n"));
    EXPECT_EQ (std::to_string (uploads[1].body.size()), uploads[1].header ("Content-Length"));
}

// A line break copied into the Slug header would end it and start a header chosen by the file
// name. The carriage return, line feed and tab must vanish, which joins the rest to
// "clipX-Injected: 1.mov".
TEST_F (ServiceFixture, LineBreaksInTheMovieNameCannotStartHeadersOfTheirOwn)
{
    auto server = startServer (created());
    const auto movie = makeMovie ("clip\r\nX-Injected: 1\t.mov", 10);
    // Makes sure the file system really took a name with control characters; without such a file
    // the test would prove nothing.
    ASSERT_TRUE (movie.existsAsFile());
    ASSERT_TRUE (upload (movie).ended);

    const auto request = findUpload (*server);
    const auto lines = request.headerLines();
    // Seven is the count of an ordinary upload, and index 3 is the Slug line in that order.
    ASSERT_EQ (7u, lines.size());
    EXPECT_EQ ("Slug:clipX-Injected: 1.mov", lines[3]);
    EXPECT_EQ ("", request.header ("X-Injected"));
}

struct LoginFailureCase
{
    const char* name;
    int status;
    const char* answer;

    // GoogleTest finds this by argument-dependent lookup and prints the name of the case instead
    // of its raw bytes.
    friend void PrintTo (const LoginFailureCase& c, std::ostream* os) { *os << c.name; }
};

class LoginFailure : public ServiceFixture, public ::testing::WithParamInterface<LoginFailureCase> {};

// A failed login must not overwrite what the user typed, nor keep half of an answer.
TEST_P (LoginFailure, LeavesTokenAndAccountAlone)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (GetParam().status, GetParam().answer);
    });
    pointServiceAt (server.getBaseUrl());
    auto& u = *YouTubeUploader::getInstance();
    u.setAccount ("typed");
    EXPECT_FALSE (u.login());
    EXPECT_EQ (String ("typed"), u.getAccount());
    EXPECT_TRUE (u.getAuthToken().isEmpty());
}

// NoUser is the subtle case: the status is 200 and a token is present, yet without a user name the
// login fails and the token must not be stored. Empty shows that status 200 alone is not enough
// either.
INSTANTIATE_TEST_SUITE_P (Answers, LoginFailure, ::testing::Values (
    LoginFailureCase { "BadAuthentication", 403, "Error=BadAuthentication\n" },
    LoginFailureCase { "ServerError", 500, "<html>oops</html>" },
    LoginFailureCase { "Empty", 200, "" },
    LoginFailureCase { "NoUser", 200, "Auth=abc\n" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ServiceFixture, LoginToAClosedPortFailsPromptly)
{
    pointServiceAt ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort()));
    EXPECT_FALSE (YouTubeUploader::getInstance()->login());
}

// The client has to split at line feeds and drop the carriage return as well. One left in place
// would end up in the Authorization header and in the upload path.
TEST_F (ServiceFixture, LoginAnswerWithCarriageReturnsGivesCleanTokenAndUser)
{
    auto server = startServer (created(), "Auth=tok42\r\nYouTubeUser=camuser\r\n");
    auto& u = *YouTubeUploader::getInstance();
    ASSERT_TRUE (u.login());
    EXPECT_EQ (String ("tok42"), u.getAuthToken());
    EXPECT_EQ (String ("camuser"), u.getAccount());
}

TEST_F (ServiceFixture, CategoryRequestCarriesTheLanguage)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (200, "<cats/>");
    });
    pointServiceAt (server.getBaseUrl());
    auto& u = *YouTubeUploader::getInstance();

    // The program's own id "jp" has to become the standard language tag "ja", while "en" stays as
    // it is. Requests pile up in the server, so back() is the one from this round.
    for (auto [id, expected] : { std::pair { "en", "en" }, std::pair { "jp", "ja" } })
    {
        String document;
        ASSERT_TRUE (u.getCategories (document, id));
        EXPECT_EQ (String ("<cats/>"), document);
        const auto requests = server.getRequests();
        EXPECT_EQ ("GET /schemas/2007/categories.cat HTTP/1.1", requests.back().requestLine());
        EXPECT_EQ (expected, requests.back().header ("Accept-Language"));
    }
}

// The Location is relative and must be resolved against the first address. The last assertion
// looks at the second request: the language header has to survive the redirect.
TEST_F (ServiceFixture, ARedirectedCategoryDocumentIsFetchedFromWhereItWasSent)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request& r) {
        // The space after the path makes this match the whole path, not just its beginning.
        if (r.requestLine().rfind ("GET /moved.cat ", 0) == 0)
            return LoopbackHttpServer::Response::http (200, "<cats/>");
        return LoopbackHttpServer::Response::http (302, "", "Location: /moved.cat\r\n");
    });
    pointServiceAt (server.getBaseUrl());
    String document;
    ASSERT_TRUE (YouTubeUploader::getInstance()->getCategories (document, "jp"));
    EXPECT_EQ (String ("<cats/>"), document);
    EXPECT_EQ ("ja", server.getRequests().back().header ("Accept-Language"));
}

TEST_F (ServiceFixture, EndlessSlowRedirectsEndTheCategoryFetchAtItsLimit)
{
    // Every hop waits a while, too short for a stalled connection, then sends the client on: six
    // hops (the first and five redirects) take over four times the limit.
    constexpr int limitMs = 2000, hopWaitMs = 1400;
    // A manual-reset event: once signalled it stays so, and handlers that are waiting or start
    // later return at once, which lets the server shut down without delay.
    WaitableEvent testOver (true);
    std::atomic<int> hops { 0 };
    LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request&) {
        testOver.wait (hopWaitMs);
        // The counter gives a new address per hop (/hop/1, /hop/2 and so on), so the chain cannot
        // be ended by noticing a repeated address.
        return LoopbackHttpServer::Response::http (302, "", "Location: /hop/" + std::to_string (++hops) + "\r\n");
    });
    pointServiceAt (server.getBaseUrl());
    auto service = YouTubeService::current();
    // Set after pointServiceAt, which starts from the defaults and would undo it. With 1,400 ms
    // per hop, a shared limit of 2,000 ms runs out during the second hop.
    service.categoriesTotalMs = limitMs;
    YouTubeService::setCurrent (service);

    String document = "unchanged";
    const auto started = Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (YouTubeUploader::getInstance()->getCategories (document, "en"));
    const auto elapsed = Time::getMillisecondCounterHiRes() - started;
    testOver.signal();

    EXPECT_EQ (String ("unchanged"), document);
    // The limit covers every hop together: a limit per hop lets the chain run five hops long.
    EXPECT_LT (elapsed, 3.0 * limitMs);
}

// The caller's document may be replaced only by a successful fetch, so the marker text has to
// survive.
TEST_F (ServiceFixture, CategoryRequestToAClosedPortFailsAndKeepsTheDocument)
{
    pointServiceAt ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort()));
    String document = "unchanged";
    EXPECT_FALSE (YouTubeUploader::getInstance()->getCategories (document, "en"));
    EXPECT_EQ (String ("unchanged"), document);
}

// The login address still leads to the running server; just the upload base moves to a closed
// port. This separates a failure to connect from a failed login.
TEST_F (ServiceFixture, UploadHostThatRefusesFailsToOpen)
{
    auto server = startServer (created());
    auto service = YouTubeService::current();
    service.uploadUrlBase = "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort());
    YouTubeService::setCurrent (service);
    const auto outcome = upload (makeMovie ("a.mov", 100));
    EXPECT_TRUE (outcome.loggedIn);
    EXPECT_FALSE (outcome.opened);
}

TEST_F (ServiceFixture, ResetMidBodyEndsTheUploadAsFailedWithoutSpinning)
{
    LoopbackHttpServer::Response reset;
    reset.action = Action::resetMidBody;
    reset.bodyBytesBeforeReset = 2000;
    auto server = startServer (reset);
    // Sent whole, 8,388,608 bytes would take 82 chunks: 81 full ones of 102,400 bytes and a last
    // one of 94,208. Fewer than 82 therefore proves an early stop.
    const auto movie = makeMovie ("big.mov", 8 * 1024 * 1024);
    const auto before = movie.getLastModificationTime();

    const auto outcome = upload (movie);
    EXPECT_TRUE (outcome.sent);
    EXPECT_FALSE (outcome.ended);
    EXPECT_LT (outcome.chunks, 82);  // stopped at the failed write, not after the whole movie
    EXPECT_EQ (before, movie.getLastModificationTime());
    EXPECT_EQ (8 * 1024 * 1024, (int) movie.getSize());
}

TEST_F (ServiceFixture, GarbageAnswerCountsAsAnsweredAndIsLoggedClean)
{
    LoopbackHttpServer::Response garbage;
    // The length is given because a zero byte sits in the middle, and the text would otherwise end
    // there. The bytes contain no HTTP status line at all.
    garbage.bytes = std::string ("\x01\x02garbage\x7f line\r\nmore\0junk", 27);
    auto server = startServer (garbage);
    EXPECT_TRUE (upload (makeMovie ("a.mov", 500)).ended);
    const auto log = logFile().loadFileAsString();
    // The control characters and the zero byte are gone, and the line break has become a single
    // line feed.
    EXPECT_TRUE (log.contains ("garbage line\nmorejunk")) << log;
    for (auto c : log)
        EXPECT_TRUE (c == '\n' || c == '\r' || c >= 0x20);
}

TEST_F (ServiceFixture, ServerThatNeverAnswersEndsWithinTheStallTimeOut)
{
    LoopbackHttpServer::Response silent;
    silent.action = Action::silent;
    auto server = startServer (silent);
    // startServer has already set the usual 30 seconds; this second call shortens the stall
    // time-out to 300 ms for the same server. The login is still answered at once, so only the
    // wait for the upload's answer runs into it.
    pointServiceAt (server->getBaseUrl(), 300);
    const auto outcome = upload (makeMovie ("a.mov", 500));
    EXPECT_TRUE (outcome.sent);
    EXPECT_FALSE (outcome.ended);
}

TEST_F (ServiceFixture, EndlessAnswerIsDrainedOnlyUpToACap)
{
    LoopbackHttpServer::Response endless;
    endless.action = Action::endless;
    endless.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    auto server = startServer (endless);
    // The server does not stop sending, so without a cap on the reading this call would not
    // return. Such an answer still counts as one.
    EXPECT_TRUE (upload (makeMovie ("a.mov", 500)).ended);
    EXPECT_TRUE (logFile().loadFileAsString().contains ("HTTP/1.1 200 OK"));
}

TEST_F (ServiceFixture, AnswerThatTricklesInForeverEndsWithinTheStallTimeOut)
{
    // The first answer trickles on inside a header line, the second after the headers are
    // complete, so both stages of reading are covered.
    for (auto start : { std::string ("HTTP/1.1 200 OK\r\nX-Slow: "), std::string ("HTTP/1.1 200 OK\r\n\r\n") })
    {
        auto server = startServer (LoopbackHttpServer::Response { Action::dribble, start });
        pointServiceAt (server->getBaseUrl(), 300);
        // The short stall time-out counts from the end of the request: the answer's start (after the
        // login's answer) must stand in the socket by then, however late a busy machine runs the server.
        const auto answerStarted = [&server] { ASSERT_TRUE (server->waitForAnswersBegun (2)); };
        EXPECT_TRUE (upload (makeMovie ("a.mov", 500), true, answerStarted).ended);  // some answer came: the upload counts as sent
        EXPECT_TRUE (logFile().loadFileAsString().contains ("HTTP/1.1 200 OK"));
    }
}

TEST_F (ServiceFixture, CancelFromAnotherThreadStopsAWaitingUpload)
{
    LoopbackHttpServer::Response silent;
    silent.action = Action::silent;
    auto server = startServer (silent);

    std::atomic<bool> done { false };
    // Written by the worker and read after join(), so it needs no lock of its own.
    Outcome outcome;
    std::thread worker ([&] { outcome = upload (makeMovie ("a.mov", 500)); done = true; });

    // Cancel once the request is on the wire; the worker then ends by itself.
    while (findUpload (*server).head.empty() && ! done)
        std::this_thread::yield();
    // Called from the test's thread while the worker waits for an answer that does not come. The
    // stall time-out is still 30 seconds here, so the cancel is what should end the wait.
    YouTubeUploader::getInstance()->cancelTransfer();
    worker.join();
    EXPECT_TRUE (done);
    EXPECT_FALSE (outcome.ended);
}

// A cancel that finds no upload running must not be remembered: kept, it would stop the next
// upload before its movie was sent.
TEST_F (ServiceFixture, CancelThatCameAfterAnUploadEndedDoesNotStopTheNextOne)
{
    auto server = startServer (created());
    const auto movie = makeMovie ("a.mov", 10);
    ASSERT_TRUE (upload (movie).ended);
    YouTubeUploader::getInstance()->cancelTransfer();  // clicked as the first upload finished
    EXPECT_TRUE (upload (movie).ended);
}

struct MovieChangeCase
{
    const char* name;
    bool beforeTheRequestStarts;     // after the headers were made, or after the prefix was written
    void (*change) (const File&);

    friend void PrintTo (const MovieChangeCase& c, std::ostream* os) { *os << c.name; }
};

class MovieChange : public ServiceFixture, public ::testing::WithParamInterface<MovieChangeCase> {};

// Makes the calls by hand because the change has to fall between two exact steps. Content-Length
// is fixed by addRequestHeaders(), so a movie of another length could no longer match what was
// announced.
TEST_P (MovieChange, DuringTheUploadFailsItInsteadOfSendingOtherBytes)
{
    auto server = startServer (created());
    const auto movie = makeMovie ("changing.mov", 1000);
    auto& u = *YouTubeUploader::getInstance();
    u.setMovieFolder (movie.getParentDirectory());
    u.setMovieFileName ("changing.mov");
    ASSERT_TRUE (u.login());
    u.makeUploadUrl();
    ASSERT_TRUE (u.openRequest());
    u.makeMovieFile();
    u.buildRequestPrefix();
    u.buildRequestTrailer();
    u.addRequestHeaders();
    // Here the headers promise 1,000 bytes of movie while the file has grown to 1,010. Sending the
    // headers still succeeds; the difference must show at the first chunk.
    if (GetParam().beforeTheRequestStarts)
        GetParam().change (movie);
    ASSERT_TRUE (u.sendRequestHeaders());
    u.writeRequestPrefix();
    if (! GetParam().beforeTheRequestStarts)
        GetParam().change (movie);
    EXPECT_FALSE (u.writeNextMovieChunk());
    // After a failed chunk the request must not count as complete either, even if the caller goes
    // on to end it.
    EXPECT_FALSE (u.endRequest());
    finish ({});
}

// Another program may write or remove the movie meanwhile.
INSTANTIATE_TEST_SUITE_P (Changes, MovieChange, ::testing::Values (
    MovieChangeCase { "Removed", false, [] (const File& f) { f.deleteFile(); } },
    MovieChangeCase { "GrownBeforeTheStart", true, [] (const File& f) { f.appendText ("more bytes"); } },
    MovieChangeCase { "Grown", false, [] (const File& f) { f.appendText ("more bytes"); } },
    MovieChangeCase { "Shrunk", false, [] (const File& f) { f.replaceWithText ("short"); } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
// Success means that the service answered after the whole body was sent. The status is not judged
// by endRequest(), just written to the log.
TEST_F (ServiceFixture, ErrorStatusAfterTheBodyStillCountsAsSentAndIsLogged)
{
    auto server = startServer (LoopbackHttpServer::Response::http (500, "<error/>"));
    EXPECT_TRUE (upload (makeMovie ("a.mov", 300)).ended);
    EXPECT_TRUE (logFile().loadFileAsString().contains ("HTTP/1.1 500 Status"));
}

TEST_F (ServiceFixture, LongResponseHeaderBlockIsLoggedCutAt1999Bytes)
{
    // 4,000 characters go far beyond the cut, so X-After lies behind it and must be missing from
    // the log.
    const std::string longHeader = "X-Long: " + std::string (4000, 'a') + "\r\nX-After: yes\r\n";
    auto server = startServer (LoopbackHttpServer::Response::http (201, "<entry/>", longHeader));
    EXPECT_TRUE (upload (makeMovie ("a.mov", 300)).ended);

    // "HTTP/1.1 201 Status\r\nContent-Length: 8\r\nX-Long: " is 48 bytes of the 1,999.
    const auto log = logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("HTTP/1.1 201 Status\nContent-Length: 8\nX-Long: " + String::repeatedString ("a", 1951)));
    // One character more than expected must not be found, which pins the cut to the exact byte
    // together with the line above.
    EXPECT_FALSE (log.contains (String::repeatedString ("a", 1952)));
    EXPECT_FALSE (log.contains ("X-After"));
}

// Leaves out addRequestHeaders() on purpose. The client has to refuse the request instead of
// sending one without its length and authorization.
TEST_F (ServiceFixture, RequestStartedWithoutItsHeadersFails)
{
    auto server = startServer (created());
    auto& u = *YouTubeUploader::getInstance();
    ASSERT_TRUE (u.login());
    u.makeUploadUrl();
    ASSERT_TRUE (u.openRequest());
    EXPECT_FALSE (u.sendRequestHeaders());
    finish ({});
}

// A complete HTTP answer counts as fetched, whatever its status or content, and an empty body
// counts too. Whether it holds categories is for the caller to find out by parsing.
TEST_F (ServiceFixture, CategoryErrorPageGarbageOrNothingIsStillAnAnswer)
{
    for (auto [status, body] : { std::pair { 500, "<html>down</html>" }, std::pair { 200, "\x01<<garbage" }, std::pair { 200, "" } })
    {
        // The names are captured with initialisers because C++17 does not let a lambda capture
        // structured bindings directly.
        LoopbackHttpServer server ([status = status, body = body] (const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::Response::http (status, body);
        });
        pointServiceAt (server.getBaseUrl());
        String document;
        EXPECT_TRUE (YouTubeUploader::getInstance()->getCategories (document, "en"));
        EXPECT_EQ (String (body), document);
    }
}
} // namespace

namespace
{
struct MisbehaviourCase
{
    const char* name;
    LoopbackHttpServer::Response response;

    friend void PrintTo (const MisbehaviourCase& c, std::ostream* os) { *os << c.name; }
};

// Fills in the action and the raw bytes and leaves the other fields at their defaults. With
// Action::answer and no bytes, the server closes the connection without saying anything.
LoopbackHttpServer::Response misbehaving (Action action, std::string bytes = {})
{
    LoopbackHttpServer::Response r;
    r.action = action;
    r.bytes = std::move (bytes);
    return r;
}

class LoginAndCategoriesAgainst : public ServiceFixture, public ::testing::WithParamInterface<MisbehaviourCase> {};

// The server ignores the path, so login and category fetch meet the same misbehaviour, one after
// the other on the same client.
TEST_P (LoginAndCategoriesAgainst, AMisbehavingServerEndWithinTheirTimeOut)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return GetParam().response; });
    // The connect time-out drops from 5,000 to 1,000 ms, while the stall time-out stays at 30,000
    // ms. The bound of 60 seconds at the end covers both calls together.
    pointServiceAt (server.getBaseUrl(), 30000, 1000);
    auto& u = *YouTubeUploader::getInstance();
    u.setAccount ("typed");

    const auto started = Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (u.login());
    EXPECT_EQ (String ("typed"), u.getAccount());

    // None of these is a whole document: the fetch fails and leaves the document as it was.
    String document = "unchanged";
    EXPECT_FALSE (u.getCategories (document, "en"));
    EXPECT_EQ (String ("unchanged"), document);

    // The silent server holds its connection for as long as the client waits: without time-outs
    // this test hangs. The bound only names the fault when a time-out is far too long.
    EXPECT_LT (Time::getMillisecondCounterHiRes() - started, 60000.0);
}

// Some of these answers begin with a proper 200 header, so the fetch must check that the document
// came to its end, not just that it started well.
INSTANTIATE_TEST_SUITE_P (Servers, LoginAndCategoriesAgainst, ::testing::Values (
    MisbehaviourCase { "NeverAnswers", misbehaving (Action::silent) },
    MisbehaviourCase { "ResetsAtOnce", misbehaving (Action::resetMidBody) },
    MisbehaviourCase { "ClosesWithoutAByte", misbehaving (Action::answer) },
    // Cut at the size cap, a document is not whole either: no answer, rather than part of one.
    MisbehaviourCase { "StreamsWithoutEnd", misbehaving (Action::endless, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n") },
    // A document that never ends never comes whole: the fetch gives up on it (and the page shows no
    // categories rather than part of a document).
    MisbehaviourCase { "TricklesWithoutEnd", misbehaving (Action::dribble, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n") }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ServiceFixture, ServerThatClosesAfterTheBodyWithoutAnAnswerFailsTheUpload)
{
    auto server = startServer (misbehaving (Action::answer));
    const auto outcome = upload (makeMovie ("a.mov", 500));
    EXPECT_TRUE (outcome.sent);
    EXPECT_FALSE (outcome.ended);
    const auto request = findUpload (*server);
    // The body arrived in full, as long as its header said, so the failure comes from the missing
    // answer and not from the sending.
    EXPECT_EQ (std::to_string (request.body.size()), request.header ("Content-Length"));
    // SetUp removed the log, so its absence shows that nothing was logged for an upload without an
    // answer.
    EXPECT_FALSE (logFile().exists());
}

// The user name comes from the service and must stay a single path segment. Space becomes %20,
// slash %2F, question mark %3F, and é its two UTF-8 bytes %C3%A9. The dots are encoded as well, so
// "/../" cannot be read as a step up the path.
TEST_F (ServiceFixture, TheServicesUserNameIsPercentEncodedInTheUploadPath)
{
    auto server = startServer (created(), "Auth=tok42\nYouTubeUser=a b/../" + String::fromUTF8 ("é").toStdString() + "?x\n");
    ASSERT_TRUE (upload (makeMovie ("a.mov", 10)).ended);
    EXPECT_EQ ("POST /feeds/api/users/a%20b%2F%2E%2E%2F%C3%A9%3Fx/uploads HTTP/1.0", findUpload (*server).requestLine());
}
} // namespace
