/*
 * Checks the version number that MovieRuntimeProbe reports for a component inside a visible window
 * and for one outside any window. The fixture builds that window before each test. One test steers
 * the answer through an environment variable, which TearDown removes so that the next test asks
 * the installed runtime again.
 */
#include "support/TestEnvironment.h"
#include "app/MovieRuntimeProbe.h"
#include "shell/startup/SelfUpGrade.h"

#include <gtest/gtest.h>

namespace
{
/** A shown window with a blank content, as the main window has while it probes. */
class MovieRuntimeProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window takes ownership of blank and deletes it, so the fixture must not; false keeps
        // the window from resizing to its content.
        window.setContentOwned (blank, false);
        window.setBounds (100, 100, 400, 300);
        window.setVisible (true);
        blank->setVisible (true);
    }

    void TearDown() override { unsetenv ("FERROVEL_MOVIE_RUNTIME_VERSION"); }

    DocumentWindow window { "Probe", Colours::lightgrey, DocumentWindow::allButtons };
    Component* blank = new Component();
};

TEST_F (MovieRuntimeProbeTest, InstalledRuntimeIsRecentEnoughAndLeavesNothingBehind)
{
    EXPECT_GE (MovieRuntimeProbe::getRuntimeVersion (*blank), SelfUpGrade::minimumMovieRuntimeVersion);
    EXPECT_EQ (0, blank->getNumChildComponents());
}

TEST_F (MovieRuntimeProbeTest, ReportsWhatTheRuntimeSays)
{
    setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "0x07667FFF", 1);
    EXPECT_EQ (0x07667FFF, MovieRuntimeProbe::getRuntimeVersion (*blank));

    // A value that is not a number stands for a missing runtime and must read as 0.
    setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "absent", 1);
    EXPECT_EQ (0, MovieRuntimeProbe::getRuntimeVersion (*blank));
}

TEST_F (MovieRuntimeProbeTest, NoControlOutsideAShowingWindow)
{
    // Has neither a parent nor a place on the desktop, so there is no native window to hold a
    // control.
    Component hidden;
    EXPECT_EQ (0, MovieRuntimeProbe::getRuntimeVersion (hidden));
}
} // namespace
