#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/XServerInput.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

// Every Ferrovel test program runs with a private HOME and TMPDIR and with the toolkit initialised
// (message manager on this thread), as the application's own code expects.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (as ctest does before it runs them) needs no toolkit and no private folders.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    FerrovelTest::TestEnvironment environment;

    // Run the toolkit as the program runs it (X errors of a display without a window manager are
    // ignored, not fatal); no application object is made.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    FerrovelTest::XServerInput::holdWindowManagerAtoms();   // the virtual display has no window manager
    juce::ScopedJuceInitialiser_GUI toolkit;

    // No test reaches beyond this machine: the video service is a closed loopback port unless a
    // test starts a server of its own and points the service at it.
    auto service = YouTubeService::makeDefault();
    const auto closed = "http://127.0.0.1:" + String (FerrovelTest::LoopbackHttpServer::findClosedPort());
    service.loginUrl = closed + "/youtube/accounts/ClientLogin";
    service.uploadUrlBase = closed;
    service.categoriesUrl = closed + "/schemas/2007/categories.cat";
    service.siteUrl = closed;
    YouTubeService::setCurrent (service);

    // The modes reach the video service as they do in the application, which connects them at start.
    YouTubeUploader::connectToModes();

    // The start-up version checks, here and in every program a test starts, ask a closed loopback
    // port unless a test points them elsewhere.
    setenv ("FERROVEL_VERSION_SERVER", closed.toRawUTF8(), 0);

    return RUN_ALL_TESTS();
}
