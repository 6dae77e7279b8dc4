#include "shell/startup/SelfUpGrade.h"

#include <gtest/gtest.h>

namespace
{
TEST (SelfUpGradeRuntime, QuitsBelowTheOldestUsableRuntime)
{
    SelfUpGrade checks;
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0));
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0x07667FFF));
    EXPECT_FALSE (checks.checkMovieRuntimeVersion (0x07668000));
    EXPECT_TRUE (checks.checkForUpdates (0));
    EXPECT_FALSE (checks.checkForUpdates (0x07668000));
}
} // namespace
