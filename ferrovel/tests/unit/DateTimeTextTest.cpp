/*
 * Checks that formatDateTime writes local time with month, day and hour unpadded and minutes in
 * two digits, and that the 42 seconds passed in stay out of the text.
 */
#include "shell/util/DateTimeText.h"

#include <gtest/gtest.h>

TEST (DateTimeText, WritesLocalYearMonthDayHourAndTwoDigitMinutes)
{
    struct Case { int year, month, day, hours, minutes; const char* text; };
    const Case cases[] = {
        { 2014, 2, 7, 9, 5, "2014/3/7 9:05" },   // month counts from 0 in juce::Time
        { 2014, 11, 31, 0, 0, "2014/12/31 0:00" },
        { 2014, 11, 31, 23, 59, "2014/12/31 23:59" },
        { 2009, 0, 1, 12, 30, "2009/1/1 12:30" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (String (c.text), formatDateTime (Time (c.year, c.month, c.day, c.hours, c.minutes, 42, 0, true))) << c.text;
}
