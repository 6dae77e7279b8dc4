#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// Every Ferrovel test program runs with a private HOME and TMPDIR and with the toolkit initialised
// (message manager on this thread), as the application's own code expects.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    FerrovelTest::TestEnvironment environment;

    // Run the toolkit as the program runs it (X errors of a display without a window manager are
    // ignored, not fatal); no application object is made.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI toolkit;
    return RUN_ALL_TESTS();
}
