/*
 * Checks the log through a temporary file that takes the place of its output stream. Each capture
 * swaps the stream in, lets the test log, then reads the file back whole, and its destructor
 * restores the earlier stream. The thread test instead parses the captured lines one by one, since
 * their order across threads is not fixed.
 */
#include "x-log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Captures what the log writes while alive.
class LogCapture {
public:
    LogCapture() : _file(std::tmpfile()) { _previous = x_log_set_stream(_file); }
    ~LogCapture()
    {
        // The old stream goes back first, so the log never holds a closed file.
        x_log_set_stream(_previous);
        std::fclose(_file);
    }
    std::string text()
    {
        std::fflush(_file);
        std::rewind(_file);
        std::string result;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, _file)) > 0)
            result.append(chunk, n);
        return result;
    }

private:
    FILE *_file;
    FILE *_previous;
};

} // namespace

TEST(XLog, LogAndWarnWriteTheFormattedTextAsGiven)
{
    LogCapture capture;
    x_log("Tarnel: rendering error %x\n", 0x8876086cu);
    x_warn("%s=%d;", "count", -3);
    x_log("%.3g", 0.5);
    EXPECT_EQ(capture.text(), "Tarnel: rendering error 8876086c\ncount=-3;0.5");
}

TEST(XLog, MessagesLongerThanFourKilobytesArriveWhole)
{
    LogCapture capture;
    const std::string long_text(10000, 'x');
    x_log("[%s]\n", long_text.c_str());
    EXPECT_EQ(capture.text(), "[" + long_text + "]\n");
}

TEST(XLog, LinesFromSeveralThreadsStayWhole)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                x_log("thread %d line %03d end\n", t, i);
        });
    for (std::thread &thread : threads)
        thread.join();
    // Reading moves the file position, so it waits until the writers have joined.
    std::string text = capture.text();
    int lines = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        std::string line = text.substr(start, end - start);
        int t, i;
        // Seven characters from %7s plus the terminator fill this exactly.
        char tail[8];
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %7s", &t, &i, tail), 3) << line;
        EXPECT_STREQ(tail, "end");
    }
    EXPECT_EQ(lines, 800);
}

TEST(XLog, DefaultStreamIsStandardError)
{
    // The second call both restores the earlier stream and reveals what null selected.
    FILE *previous = x_log_set_stream(nullptr);
    EXPECT_EQ(x_log_set_stream(previous), stderr);
}
