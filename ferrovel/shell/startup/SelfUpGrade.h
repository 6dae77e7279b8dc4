#pragma once

// shell/startup: the checks the main window runs while it comes up. Start with SelfUpGrade, which
// decides whether the program may go on; MovieRuntimeProbe reads the movie runtime's version.

#include <JuceHeader.h>

/** The start-up checks that run while the main window is built. For now only the movie runtime's
    version is checked; the application and firmware checks find nothing to report. */
class SelfUpGrade : public Component
{
public:
    SelfUpGrade() = default;

    /** Runs the checks in order; true means the application must quit. */
    bool checkForUpdates (int movieRuntimeVersion);

    bool checkApplicationUpdate();
    bool checkFirmwareUpdate();

    /** True (quit) when the runtime is missing (0) or not above 0x07667FFF. */
    bool checkMovieRuntimeVersion (int movieRuntimeVersion);

    /** Oldest movie runtime the application works with. */
    static constexpr int minimumMovieRuntimeVersion = 0x07668000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfUpGrade)
};
