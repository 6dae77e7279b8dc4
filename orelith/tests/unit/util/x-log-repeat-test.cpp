/*
 * Checks how repeated warnings are folded into a count, using timestamps passed in by the tests so
 * that no test has to wait. Each test starts from a zeroed x_log_repeat, which carries the last
 * line and its count from call to call. The log goes to memory meanwhile, and the complete text is
 * compared, so an extra or missing line fails as well.
 */
#include "x-log-repeat.h"

#include "x-log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times are in nanoseconds.
constexpr uint64_t kMillisecond = 1000000;
constexpr uint64_t kStart = 5000 * kMillisecond;

// What the log writes while it lives, kept in memory.
class LogInMemory {
public:
    // Sends the log to the memory stream and keeps the earlier stream for the destructor to put
    // back.
    LogInMemory() : _stream(open_memstream(&_text, &_size)) { _previous = x_log_set_stream(_stream); }
    ~LogInMemory()
    {
        // The log must let go of the stream before it is closed. The buffer belongs to the caller
        // of open_memstream and is freed only after fclose, which may still update it.
        x_log_set_stream(_previous);
        std::fclose(_stream);
        std::free(_text);
    }
    std::string text()
    {
        // open_memstream brings the pointer and size up to date only on a flush or close.
        std::fflush(_stream);
        return std::string(_text, _size);
    }

private:
    // Declared before _stream so that both are initialised by the time open_memstream receives
    // their addresses.
    char *_text = nullptr;
    size_t _size = 0;
    FILE *_stream;
    FILE *_previous;
};

struct Warning {
    uint64_t after;     // milliseconds after kStart
    const char *line;
};

struct Case {
    const char *name;
    std::vector<Warning> warnings;
    const char *written;
};

// In the second case the lines at 200 and 999 are counted, and the one at 1000, a full second
// after the first, is written with the count 2. The line at 1500 falls in the next second and is
// held back, so it does not show in the text.
const Case kCases[] = {
    {"FirstLineIsWritten", {{0, "refused\n"}}, "refused\n"},
    {"RepeatsWithinASecondAreCountedAndToldWithTheNextLine",
     {{0, "refused\n"}, {200, "refused\n"}, {999, "refused\n"}, {1000, "refused\n"}, {1500, "refused\n"}},
     "refused\nrefused (repeated 2 times since the line before)\n"},
    {"OneRepeat", {{0, "refused\n"}, {10, "refused\n"}, {1001, "refused\n"}},
     "refused\nrefused (repeated 1 time since the line before)\n"},
    {"ALineLongAfterTellsHowLongTheCountCovers", {{0, "refused\n"}, {500, "refused\n"}, {9000, "refused\n"}},
     "refused\nrefused (repeated 1 time in the last 9 seconds)\n"},
    {"ALineAgainAfterASecondWithoutRepeatsIsWrittenPlain", {{0, "refused\n"}, {3000, "refused\n"}},
     "refused\nrefused\n"},
    {"ADifferentLineIsWrittenAtOnceAfterTheCountOfTheOneBefore",
     {{0, "error 1\n"}, {100, "error 1\n"}, {200, "error 2\n"}, {300, "error 1\n"}},
     "error 1\nerror 1 (repeated 1 time since the line before)\nerror 2\nerror 1\n"},
    {"ADifferentLineWithoutRepeatsBeforeIt", {{0, "error 1\n"}, {100, "error 2\n"}}, "error 1\nerror 2\n"},
};

class XLogRepeat : public ::testing::TestWithParam<Case> {};

TEST_P(XLogRepeat, WritesWhatTheTableSays)
{
    x_log_repeat repeat = {};
    LogInMemory log;
    for (const Warning &w : GetParam().warnings)
        x_warn_repeat_at(&repeat, kStart + w.after * kMillisecond, "%s", w.line);
    EXPECT_EQ(log.text(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, XLogRepeat, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(XLogRepeatLines, LinesTooLongToKeepAreWrittenEachTime)
{
    x_log_repeat repeat = {};
    LogInMemory log;
    // One character repeated X_LOG_REPEAT_LINE times, plus the newline, is too long to store for
    // comparison, so even lines a millisecond apart are not folded.
    const std::string long_line = std::string(X_LOG_REPEAT_LINE, 'x') + "\n";
    for (int i = 0; i < 3; ++i)
        x_warn_repeat_at(&repeat, kStart + uint64_t(i) * kMillisecond, "%s", long_line.c_str());
    EXPECT_EQ(log.text(), long_line + long_line + long_line);
}

TEST(XLogRepeatLines, ThreadsWarningAtOnceWriteOneLineAndLoseNoCount)
{
    constexpr int kThreads = 4, kEach = 500;
    x_log_repeat repeat = {};
    LogInMemory log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&repeat] {
            // All threads pass the same time, so the second never runs out while they work,
            // however they are scheduled.
            for (int i = 0; i < kEach; ++i)
                x_warn_repeat_at(&repeat, kStart, "refused %d\n", 7);
        });
    for (std::thread &thread : threads)
        thread.join();
    // The count is told only with a later line: of 4 * 500 = 2000 calls one was written, leaving
    // 1999.
    x_warn_repeat_at(&repeat, kStart + 1500 * kMillisecond, "refused %d\n", 7);
    EXPECT_EQ(log.text(), "refused 7\nrefused 7 (repeated " + std::to_string(kThreads * kEach - 1) +
                              " times since the line before)\n");
}

TEST(XLogRepeatLines, TheProcessClockWritesTheFirstLine)
{
    x_log_repeat repeat = {};
    LogInMemory log;
    // This variant takes the time itself, so only the first line, which does not depend on it, is
    // checked.
    x_warn_repeat(&repeat, "Tarnel: rendering error %x\n", 0x80004005u);
    EXPECT_EQ(log.text(), "Tarnel: rendering error 80004005\n");
}

} // namespace
