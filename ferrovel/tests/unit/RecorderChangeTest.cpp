/*
 * Checks which messages a rescan yields, given the recorder's folder before and after it, where an
 * empty path stands for no recorder. Every ChangeCase runs as a test of its own.
 */
#include "shell/recorder/RecorderChange.h"

#include <gtest/gtest.h>

namespace
{
struct ChangeCase
{
    // Becomes part of the test's name, so it must be unique and hold no blanks or punctuation.
    const char* name;
    const char* before;
    const char* after;
    // Compared in order: when one recorder replaces another, the removal (0) comes before the
    // arrival (1).
    std::vector<int> messages;
};

class RecorderChangeMessages : public ::testing::TestWithParam<ChangeCase> {};

TEST_P (RecorderChangeMessages, CarryOnlyTheirType)
{
    const auto& c = GetParam();
    const auto messages = RecorderChange::messagesFor (File (c.before), File (c.after));
    EXPECT_EQ (c.messages, std::vector<int> (messages.begin(), messages.end()));
}

INSTANTIATE_TEST_SUITE_P (Rescans, RecorderChangeMessages, ::testing::Values (
    ChangeCase { "NothingBeforeOrAfter", "", "", {} },
    ChangeCase { "SameRecorderStays", "/media/u/REC", "/media/u/REC", {} },
    ChangeCase { "RecorderAttached", "", "/media/u/REC", { 1 } },
    ChangeCase { "RecorderRemoved", "/media/u/REC", "", { 0 } },
    ChangeCase { "OtherRecorderRemains", "/media/u/REC", "/media/u/REC2", { 0, 1 } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
