/*
 * Checks a number formatter against a table of values and expected texts, from zero up to the
 * int64 maximum, plus one negative value.
 */
#include "shell/util/ThousandsSeparators.h"

#include <gtest/gtest.h>

TEST (ThousandsSeparators, GroupsDigitsInThreesFromTheRight)
{
    // The largest value has 19 digits, so one leading digit is followed by six comma-separated
    // groups.
    struct Case { int64 value; const char* text; };
    const Case cases[] = {
        { 0, "0" },
        { 7, "7" },
        { 999, "999" },
        { 1000, "1,000" },
        { 12345, "12,345" },
        { 123456, "123,456" },
        { 1234567, "1,234,567" },
        { 2000000000, "2,000,000,000" },
        { std::numeric_limits<int64>::max(), "9,223,372,036,854,775,807" },
        { -1234, "-1,234" },
    };

    // The expected text is streamed to tell which row failed, as all rows share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ (String (c.text), formatWithThousandsSeparators (c.value)) << c.text;
}
