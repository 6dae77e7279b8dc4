#include "platform/http/InternetRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
/** A listening socket on 127.0.0.1 that accepts only when the test says so: until then a client's
    connection sits in the backlog and nothing it writes is read. */
class QuietListener
{
public:
    QuietListener()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 1);
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
    }

    ~QuietListener()
    {
        stopping = true;
        if (drainer.joinable())
            drainer.join();
        if (connection >= 0)
            ::close (connection);
        ::close (listener);
    }

    String url() const { return "http://127.0.0.1:" + String (port) + "/feeds/x"; }

    /** Accepts the waiting connection and reads everything it sends from now on. */
    void startReading()
    {
        connection = ::accept (listener, nullptr, nullptr);
        drainer = std::thread ([this] {
            char buffer[65536];
            while (! stopping)
            {
                pollfd entry { connection, POLLIN, 0 };
                if (::poll (&entry, 1, 20) > 0 && ::recv (connection, buffer, sizeof (buffer), 0) <= 0)
                    break;
            }
        });
    }

private:
    int listener = -1, connection = -1, port = 0;
    std::atomic<bool> stopping { false };
    std::thread drainer;
};

InternetRequest::Timeouts shortStall()
{
    InternetRequest::Timeouts t;
    t.connectMs = 5000;
    t.stallMs = 200;
    return t;
}

TEST (InternetRequest, AWriteThatStalledPartWayFailsEveryLaterWriteAndTheEnd)
{
    QuietListener peer;
    InternetRequest request (shortStall());
    ASSERT_TRUE (request.open (peer.url(), "POST", "HTTP/1.0"));
    ASSERT_TRUE (request.sendRequest (int64 (1) << 40));

    // Nobody reads: the socket buffers fill and a write runs into the stall time-out.
    const std::string piece (1 << 20, 'm');
    int written = 0;
    for (int i = 0; i < 1024 && written >= 0; ++i)
        written = request.write (piece.data(), (int) piece.size());
    ASSERT_EQ (-1, written);

    // The peer reads again, but the bytes after the broken piece would land at the wrong place.
    peer.startReading();
    EXPECT_EQ (-1, request.write ("x", 1));
    EXPECT_FALSE (request.endRequest());
}

TEST (InternetRequest, WritingPastTheAnnouncedLengthFails)
{
    QuietListener peer;
    InternetRequest request (shortStall());
    ASSERT_TRUE (request.open (peer.url(), "POST", "HTTP/1.0"));
    ASSERT_TRUE (request.sendRequest (3));
    EXPECT_EQ (2, request.write ("ab", 2));
    EXPECT_EQ (-1, request.write ("cd", 2));
    EXPECT_EQ (1, request.write ("c", 1));
    EXPECT_EQ (3, request.getBodyBytesWritten());
}

TEST (InternetRequest, CancelledRequestNeitherOpensNorWrites)
{
    QuietListener peer;
    InternetRequest request (shortStall());
    ASSERT_TRUE (request.open (peer.url(), "POST", "HTTP/1.0"));
    ASSERT_TRUE (request.sendRequest (10));
    request.cancel();
    EXPECT_EQ (-1, request.write ("abc", 3));
    EXPECT_FALSE (request.endRequest());
    request.close();
    EXPECT_FALSE (request.open (peer.url(), "POST", "HTTP/1.0"));
}
} // namespace
