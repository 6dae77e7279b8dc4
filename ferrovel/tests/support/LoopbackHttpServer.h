#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace FerrovelTest
{
/** A small HTTP server on 127.0.0.1 for network tests. It serves one connection at a time on its
    own thread, records every request and answers as the test's handler says, well or badly. */
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string head;  // request line and header lines, up to and including the blank line
        std::string body;  // the body bytes that were read
        std::string requestLine() const;
        std::string header (const std::string& name) const;  // value of the first such header, or ""
        std::vector<std::string> headerLines() const;        // the header lines, in order, without CR LF
    };

    struct Response
    {
        enum class Action
        {
            answer,        // read the body, send `bytes`, close
            resetMidBody,  // read `bodyBytesBeforeReset` body bytes, then reset the connection
            silent,        // read the body, never answer (held open until the client closes or stop)
            endless,       // read the body, send `bytes` then stream filler until the client goes
            dribble        // read the body, send `bytes` then one byte now and then until the client goes
        };

        Action action = Action::answer;
        std::string bytes;
        size_t bodyBytesBeforeReset = 0;

        static Response http (int status, const std::string& body, const std::string& extraHeaders = {});
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handler);
    ~LoopbackHttpServer();

    int getPort() const { return port; }
    std::string getBaseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<Request> getRequests() const;

    /** Waits until the server has sent the first bytes (`bytes`) of count answers; false when that
        did not happen within a generous bound. A client whose wait for the answer is short can
        thereby be sure the answer already stands in its socket. */
    bool waitForAnswersBegun (int count = 1) const;

    /** A port on 127.0.0.1 that nobody listens on, held (bound, not listening) by this program until
        it ends, so that nobody else can take it. */
    static int findClosedPort();

private:
    void run();
    void serve (int connection);
    void recordAnswerBegun();

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::vector<Request> requests;
    int answersBegun = 0;
    mutable std::condition_variable answerBegun;
    std::thread thread;
};
} // namespace FerrovelTest
