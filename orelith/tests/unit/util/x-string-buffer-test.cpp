/*
 * Exercises a growable text buffer through its whole life: zero-initialised, filled by reserve,
 * append or formatted append, then either finished into a string the caller frees or discarded.
 * Both endings leave the buffer empty. The formatting cases each build their own buffer, so no
 * text carries over between them.
 */
#include "x-string-buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Takes the text out of the buffer and frees it after copying. A null result becomes "<null>", so
// it cannot pass for an empty string.
std::string finished(x_string_buffer &buffer)
{
    char *text = x_string_buffer_finish(&buffer);
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

} // namespace

TEST(XStringBuffer, AppendfKnowsItsConversionsAndSwallowsUnknownOnes)
{
    const struct {
        std::string expected;
        std::string (*write)();
    } cases[] = {
        {"a=0.25;", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "a=%f;%q", 0.25); return finished(b); }},
        {"100% x", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "100%% %c", 'x'); return finished(b); }},
        {"-7 4294967295 ff", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "%d %u %x", -7, -1, 255); return finished(b); }},
        {"-7 12 1f", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "%ld %lu %lx", -7, 12, 31); return finished(b); }},
        {"ab", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "a%lqb", 1); return finished(b); }},
        {"r0.xyz", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "r%d.%s", 0, "xyz"); return finished(b); }},
        {"1.0 1e-7", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "%g %f", 1.0, 1e-7); return finished(b); }},
        {"NaN 0.0 0.0", [] {
             x_string_buffer b{};
             // Lowercase %f spells out NaN, while the uppercase conversions write 0.0 for NaN and
             // infinity alike.
             x_string_buffer_appendf(&b, "%f %F %G", std::nan(""), std::nan(""), INFINITY);
             return finished(b);
         }},
        {"0x1p+1", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "%a", 2.0); return finished(b); }},
        {"tail ", [] { x_string_buffer b{}; x_string_buffer_appendf(&b, "tail %"); return finished(b); }},
    };
    // "%lq" consumes "%l" and the letter and appends nothing; a lone "%" at the end vanishes.
    for (const auto &c : cases)
        EXPECT_EQ(c.write(), c.expected);
}

TEST(XStringBuffer, FirstReserveMakesOneKilobyteOrTheFirstMultipleThatHolds)
{
    x_string_buffer buffer{};
    EXPECT_EQ(buffer.begin, nullptr);
    ASSERT_TRUE(x_string_buffer_reserve(&buffer, 10));
    EXPECT_EQ(buffer.limit - buffer.begin, 1024);
    EXPECT_EQ(buffer.end, buffer.begin);
    x_string_buffer_discard(&buffer);
    EXPECT_EQ(buffer.begin, nullptr);

    // Reuses the discarded buffer. A request for 3000 bytes yields 4096, not 3072, so capacity is
    // not just rounded up to the next kilobyte.
    ASSERT_TRUE(x_string_buffer_reserve(&buffer, 3000));
    EXPECT_EQ(buffer.limit - buffer.begin, 4096);
    x_string_buffer_discard(&buffer);
}

TEST(XStringBuffer, AppendGrowsByDoublingAndKeepsTheText)
{
    x_string_buffer buffer{};
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        std::string piece = "line " + std::to_string(i) + "\n";
        x_string_buffer_append(&buffer, piece.data(), piece.size());
        expected += piece;
    }
    const long capacity = buffer.limit - buffer.begin;
    // A power of two shares no bits with the number below it. Zero would pass as well, but the
    // next check excludes it: the 500 lines total 4390 bytes, so capacity must be at least 8192.
    EXPECT_EQ(capacity & (capacity - 1), 0) << capacity;
    EXPECT_GT(capacity, long(expected.size()));
    // None of these four bytes is zero, so the copy in finished() does not stop early. The
    // expected text takes them from the same variable, which keeps the test independent of byte
    // order.
    const uint32_t word = 0x41424344;
    x_string_buffer_append(&buffer, &word, sizeof word);
    expected.append(reinterpret_cast<const char *>(&word), sizeof word);
    EXPECT_EQ(finished(buffer), expected);
    EXPECT_EQ(buffer.begin, nullptr);
    EXPECT_EQ(buffer.end, nullptr);
    EXPECT_EQ(buffer.limit, nullptr);
}
