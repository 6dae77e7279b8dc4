// Runs with TN_PRINT_PERF=1 (see util.cmake).
#include "render/model/debug-counters.h"
#include "render/model/debug-flags.h"
#include "x-log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Feeds made-up frame totals and times to the performance printer and checks the lines it logs.
// Each test points the log at a temporary file and puts the previous stream back before closing
// that file. lines_of flushes, rewinds and reads to the end, so it can be called between frames
// and later output still follows the earlier lines. The totals and the flag word outlast a test,
// so the tests must restore or drain them.
std::vector<std::string> lines_of(FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, file))
        lines.emplace_back(line);
    return lines;
}

} // namespace

TEST(PrintPerf, FramesEveryTenthOfASecondGiveAboutOneLineASecond)
{
    ASSERT_TRUE(TNGetDebugFlags() & TN::kDebugPrintPerf);
    FILE *capture = std::tmpfile();
    FILE *previous = x_log_set_stream(capture);

    std::vector<size_t> lines_after_frame;
    for (int frame = 0; frame < 100; ++frame) {
        const double time = 1.0 + frame / 10.0;
        // Only even frames upload, 0.1 MB each, so the upload total of a line shows which frames
        // it covers.
        TN::perf_add_frame(1e6, 2e6, frame % 2 ? 0 : 1e5);
        TNPrintPerf(time);
        lines_after_frame.push_back(lines_of(capture).size());
    }
    x_log_set_stream(previous);
    const std::vector<std::string> lines = lines_of(capture);
    std::fclose(capture);

    // The first frame only starts the clock; nothing is written within the first second.
    for (int frame = 0; frame <= 10; ++frame)
        EXPECT_EQ(lines_after_frame[frame], 0u) << frame;
    // Frame 10 comes exactly one second after frame 0, which is not enough; frame 11, at 2.1,
    // writes the first line.
    EXPECT_EQ(lines_after_frame[11], 1u);
    ASSERT_GE(lines.size(), 8u);
    ASSERT_LE(lines.size(), 9u);
    const std::regex shape(
        R"(0 transactions; (1[0-2]) frames; [0-9.]+ MP area; [0-9.]+ MP drawn \(2 overdraw\); [0-9.]+ MB uploaded\n)");
    for (const std::string &line : lines) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, shape)) << line;
    }
    // The second line covers frames 12 to 22: eleven frames of 1 MP area and 2 MP drawn, six of
    // them even, hence 0.6 MB.
    EXPECT_EQ(lines[1], "0 transactions; 11 frames; 11 MP area; 22 MP drawn (2 overdraw); 0.6 MB uploaded\n");
    EXPECT_EQ(TNGetFrameCounter(), 100);
}

TEST(PrintPerf, NothingIsWrittenWithoutThePerformanceBit)
{
    TNSetDebugFlags(TN::kDebugPrintPerf, 0);
    FILE *capture = std::tmpfile();
    FILE *previous = x_log_set_stream(capture);
    for (int frame = 0; frame < 30; ++frame) {
        TN::perf_add_frame(1, 1, 1);
        // These times are a second apart and span 29 seconds, long enough for lines to appear if
        // the bit were still set.
        TNPrintPerf(100.0 + frame);
    }
    x_log_set_stream(previous);
    EXPECT_TRUE(lines_of(capture).empty());
    std::fclose(capture);
    // The flag word is shared by the whole process, and the next test asserts this bit.
    TNSetDebugFlags(TN::kDebugPrintPerf, TN::kDebugPrintPerf);
}

TEST(PrintPerf, LeavesOutThePiecesThatAreZeroAndWaitsMoreThanASecond)
{
    ASSERT_TRUE(TNGetDebugFlags() & TN::kDebugPrintPerf);
    FILE *capture = std::tmpfile();
    FILE *previous = x_log_set_stream(capture);
    // Whatever earlier tests left in the totals goes into a line of its own first.
    double time = 1000;
    TNPrintPerf(time);
    const size_t skipped = lines_of(capture).size();

    const struct {
        int frames;
        double area, drawn, uploaded;
        const char *line;
    } cases[] = {
        {0, 0, 0, 0, "0 transactions\n"},
        {1, 0, 0, 0, "0 transactions; 1 frames\n"},
        {1, 2e6, 0, 0, "0 transactions; 1 frames; 2 MP area\n"},
        {1, 0, 0, 1.5e6, "0 transactions; 1 frames; 1.5 MB uploaded\n"},
        {2, 1e6, 3e6, 0, "0 transactions; 2 frames; 2 MP area; 6 MP drawn (3 overdraw)\n"},
        {1, 0, 2e6, 0, "0 transactions; 1 frames; 2 MP drawn (inf overdraw)\n"},
    };
    std::vector<std::string> expected;
    // Totals add up over a case's frames: two frames of 1 MP area and 3 MP drawn give 2 MP, 6 MP
    // and 6 / 2 = 3 overdraw.
    for (const auto &c : cases) {
        for (int frame = 0; frame < c.frames; ++frame)
            TN::perf_add_frame(c.area, c.drawn, c.uploaded);
        // Exactly one second later is not yet "more than one second".
        TNPrintPerf(time + 1);
        // Steps of 1.5 from 1000 are exact in binary, so the call above falls at exactly one
        // second and this one beyond it.
        time += 1.5;
        TNPrintPerf(time);
        expected.emplace_back(c.line);
    }
    x_log_set_stream(previous);
    std::vector<std::string> lines = lines_of(capture);
    std::fclose(capture);
    ASSERT_GE(lines.size(), skipped);
    lines.erase(lines.begin(), lines.begin() + long(skipped));
    EXPECT_EQ(lines, expected);
}
