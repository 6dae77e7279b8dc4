/*
 * Plays the server side of an HTTP/1.1 exchange over a real loopback socket, so tests can see how
 * a client copes with good, broken and stalled answers. The constructor binds and starts a thread;
 * run() accepts a connection, and serve() reads the head, asks the handler for a Response, reads
 * the body and acts as told. The test's thread and the server thread meet in the request list and
 * the answer count, both guarded by lock. Socket waits are cut into short slices that watch
 * stopping.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace FerrovelTest
{
namespace
{
constexpr int sliceMs = 20;
constexpr int ioLimitMs = 20000;  // a stuck client never keeps the server past this

std::string lowerCase (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

/** Waits until the socket is ready or the server stops; false when it stopped or timed out. */
bool waitReady (int fd, short events, const std::atomic<bool>& stopping)
{
    // At most 20000 / 20 = 1000 slices, so a stop is noticed within about 20 ms instead of after
    // the full limit.
    for (int waited = 0; waited < ioLimitMs && ! stopping; waited += sliceMs)
    {
        pollfd entry { fd, events, 0 };
        if (::poll (&entry, 1, sliceMs) > 0)
            return true;
    }
    return false;
}

// Appends what one recv gives, up to 64 KiB, so callers loop until they have enough. On false,
// into is unchanged.
bool readSome (int fd, std::string& into, const std::atomic<bool>& stopping)
{
    if (! waitReady (fd, POLLIN, stopping))
        return false;
    char buffer[65536];
    const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
    if (n <= 0)
        return false;
    into.append (buffer, (size_t) n);
    return true;
}

bool sendAll (int fd, const std::string& bytes, const std::atomic<bool>& stopping)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        if (! waitReady (fd, POLLOUT, stopping))
            return false;
        // send may take just part of the bytes, hence the offset. Without MSG_NOSIGNAL, a client
        // that has gone could end the test program with SIGPIPE.
        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (size_t) n;
    }
    return true;
}
} // namespace

std::string LoopbackHttpServer::Request::requestLine() const
{
    return head.substr (0, head.find ("\r\n"));
}

std::vector<std::string> LoopbackHttpServer::Request::headerLines() const
{
    std::vector<std::string> lines;
    size_t start = head.find ("\r\n");
    while (start != std::string::npos)
    {
        // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the first CR LF is at 14, so the line starts at
        // 16 and ends at 23; the next start, 25, is itself a CR LF, the blank line, and the loop
        // ends.
        start += 2;
        const auto end = head.find ("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        lines.push_back (head.substr (start, end - start));
        start = end;
    }
    return lines;
}

std::string LoopbackHttpServer::Request::header (const std::string& name) const
{
    const auto wanted = lowerCase (name) + ":";
    for (auto& line : headerLines())
        if (lowerCase (line.substr (0, wanted.size())) == wanted)
        {
            auto value = line.substr (wanted.size());
            // For a value of nothing but spaces the search gives npos; min brings it down to the
            // size, so substr returns an empty string.
            return value.substr (std::min (value.find_first_not_of (' '), value.size()));
        }
    return {};
}

// extraHeaders goes in as it stands, so it must be empty or whole lines, each ending in CR LF.
LoopbackHttpServer::Response LoopbackHttpServer::Response::http (int status, const std::string& body,
                                                                 const std::string& extraHeaders)
{
    Response r;
    r.bytes = "HTTP/1.1 " + std::to_string (status) + " Status\r\nContent-Length: " + std::to_string (body.size())
              + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer (Handler h) : handler (std::move (h))
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide;
    // getsockname below reads back which one it was.
    address.sin_port = 0;
    ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    ::listen (listener, 8);
    socklen_t length = sizeof (address);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    // Started last: the thread uses handler and listener, and the socket already listens, so
    // clients can connect as soon as the constructor returns.
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    // Joined before the listener is closed, so run() does not poll a descriptor that is closed or
    // reused.
    thread.join();
    ::close (listener);
}

std::string LoopbackHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string (port);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

bool LoopbackHttpServer::waitForAnswersBegun (int count) const
{
    std::unique_lock<std::mutex> guard (lock);
    // count runs from construction, not from this call, so earlier answers may satisfy it at once.
    // Silent and reset connections are not counted.
    return answerBegun.wait_for (guard, std::chrono::milliseconds (ioLimitMs), [&] { return answersBegun >= count; });
}

void LoopbackHttpServer::recordAnswerBegun()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++answersBegun;
    }
    answerBegun.notify_all();
}

int LoopbackHttpServer::findClosedPort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // not handed on to the programs tests start
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    // Bound but never listened on: connections are refused. The socket stays open until the program
    // ends, so that no other program's server (tests run side by side) can take the port meanwhile.
    return ntohs (address.sin_port);
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        pollfd entry { listener, POLLIN, 0 };
        if (::poll (&entry, 1, sliceMs) <= 0)
            continue;
        const int connection = ::accept (listener, nullptr, nullptr);
        if (connection >= 0)
        {
            serve (connection);
            ::close (connection);
        }
    }
}

void LoopbackHttpServer::serve (int connection)
{
    Request request;
    std::string received;
    size_t headEnd;
    while ((headEnd = received.find ("\r\n\r\n")) == std::string::npos)
        if (! readSome (connection, received, stopping))
            return;

    request.head = received.substr (0, headEnd + 4);
    request.body = received.substr (headEnd + 4);
    // The handler runs before the rest of the body is read, because its action decides how much to
    // read. It sees just the body bytes that came along with the head.
    const auto response = handler (request);

    const auto lengthText = request.header ("Content-Length");
    const size_t contentLength = lengthText.empty() ? 0 : std::stoull (lengthText);
    const size_t wanted = response.action == Response::Action::resetMidBody ? response.bodyBytesBeforeReset : contentLength;

    // A client that sent this header may hold its body back until the interim reply, so the reply
    // must go out before the reading loop.
    if (request.header ("Expect") == "100-continue")
        sendAll (connection, "HTTP/1.1 100 Continue\r\n\r\n", stopping);

    // wanted is a minimum: a reset set for 1000 bytes may come after more, since one read takes up
    // to 64 KiB.
    while (request.body.size() < wanted && readSome (connection, request.body, stopping)) {}

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Recorded before the answer goes out, so a client that has its answer finds its request
        // in getRequests().
        requests.push_back (request);
    }

    switch (response.action)
    {
        case Response::Action::answer:
            if (sendAll (connection, response.bytes, stopping))
                recordAnswerBegun();
            ::shutdown (connection, SHUT_WR);
            break;

        case Response::Action::resetMidBody:
        {
            const linger hardClose { 1, 0 };  // closing now sends a reset
            ::setsockopt (connection, SOL_SOCKET, SO_LINGER, &hardClose, sizeof (hardClose));
            break;
        }

        case Response::Action::silent:
            // Held until the client gives up or the server stops: a client without a time-out hangs.
            while (! stopping)
            {
                char ignored[4096];
                pollfd entry { connection, POLLIN, 0 };
                if (::poll (&entry, 1, sliceMs) > 0 && ::recv (connection, ignored, sizeof (ignored), 0) <= 0)
                    break;
            }
            break;

        case Response::Action::endless:
        {
            if (! sendAll (connection, response.bytes, stopping))
                break;
            recordAnswerBegun();
            const std::string filler (65536, 'x');
            // Ends when sendAll fails, which is how a client that has closed its side shows up
            // here.
            while (! stopping && sendAll (connection, filler, stopping)) {}
            break;
        }

        case Response::Action::dribble:
            // Never silent for long, so a wait for each byte alone never ends the answer.
            if (! sendAll (connection, response.bytes, stopping))
                break;
            recordAnswerBegun();
            while (! stopping && sendAll (connection, "x", stopping))
                std::this_thread::sleep_for (std::chrono::milliseconds (sliceMs));
            break;
    }
}
} // namespace FerrovelTest
