/*
 * Runs the application object through start-up and shutdown inside the test process, then runs a
 * splash alone under the message loop. The first test passes its input and output through the
 * settings file: a window size is written before start-up, and a new one is read back after
 * shutdown. In between, the windows are looked up on the shared desktop, so the checks see what
 * was really put on screen.
 */
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "app/FerrovelWindow.h"
#include "app/JUCEFerrovelApplication.h"
#include "app/MainComponent.h"
#include "app/Splash.h"

#include <gtest/gtest.h>

namespace
{
File applicationSettingFile() { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }

// Searches only the desktop's top-level components, not their children, and gives the first of the
// type or null. The caller does not own the result.
template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            return found;

    return nullptr;
}

JUCEApplicationBase* createApplication() { return new JUCEFerrovelApplication(); }

// The application object brought up and down in this process, as the toolkit's runner does it.
TEST (JUCEFerrovelApplication, StartsBehindTheSplashAndLimitsOnlyLaterResizing)
{
    ASSERT_TRUE (File (getSettingFolderPath()).createDirectory().wasOk());
    // Must be in place before initialise(), as the window size checked below comes from here.
    ASSERT_TRUE (applicationSettingFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>\n"
                                                "  <WindowX>100</WindowX>\n  <WindowY>100</WindowY>\n"
                                                "  <WindowW>3000</WindowW>\n  <WindowH>2000</WindowH>\n"
                                                "  <FullScreenWindow>0</FullScreenWindow>\n</Setting>\n"));

    JUCEApplicationBase::createInstance = &createApplication;
    auto application = std::make_unique<JUCEFerrovelApplication>();
    application->initialise ({});

    const auto userArea = Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The splash: 800 x 450, centred, above everything, still up when start-up is done.
    Component::SafePointer<Component> splash (findOnDesktop<Splash>());
    ASSERT_NE (nullptr, splash.getComponent());
    EXPECT_EQ (String ("Ferrovel"), splash->getName());
    // In a 1280 x 1024 user area at the origin the centre is 640, 512, so the splash's top left is
    // 240, 287.
    EXPECT_EQ (Rectangle<int> (800, 450).withCentre (userArea.getCentre()), splash->getScreenBounds());
    EXPECT_TRUE (splash->isAlwaysOnTop());

    auto* window = findOnDesktop<FerrovelWindow>();
    ASSERT_NE (nullptr, window);
    ASSERT_NE (nullptr, window->getMainComponent());
    EXPECT_TRUE (window->isResizable());

    // The saved size is used although it is larger than the screen.
    EXPECT_EQ (3000, window->getMainComponent()->getWidth());
    EXPECT_EQ (2000, window->getMainComponent()->getHeight());

    auto* limits = window->getConstrainer();
    ASSERT_NE (nullptr, limits);
    EXPECT_EQ (850, limits->getMinimumWidth());
    EXPECT_EQ (520, limits->getMinimumHeight());
    EXPECT_EQ (userArea.getWidth(), limits->getMaximumWidth());
    EXPECT_EQ (userArea.getHeight(), limits->getMaximumHeight());

    // This call goes through the constrainer, which raises 300 x 200 to the minimum of 850 x 520.
    window->setBoundsConstrained ({ 100, 100, 300, 200 });
    EXPECT_EQ (850, window->getWidth());
    EXPECT_EQ (520, window->getHeight());
    // Read now because shutdown destroys the window. The saved WindowW is the content's width, not
    // the window's, and differs from the 3000 written above.
    const int contentWidth = window->getMainComponent()->getWidth();

    // A splash still up when the application shuts down is closed with it, while the desktop exists.
    ASSERT_NE (nullptr, splash.getComponent());
    application->shutdown();
    EXPECT_EQ (nullptr, findOnDesktop<FerrovelWindow>());
    EXPECT_EQ (nullptr, splash.getComponent());
    auto saved = parseXML (applicationSettingFile());
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (contentWidth, saved->getChildElementAllSubText ("WindowW", {}).getIntValue());

    application.reset();
    JUCEApplicationBase::createInstance = nullptr;
}

TEST (JUCEFerrovelApplication, TheSplashGoesByItselfOnceTheMessageLoopRuns)
{
    Component::SafePointer<Splash> splash (new Splash());
    splash->show();

    // At most 1000 slices of 10 ms, about ten seconds, so a splash that stays fails the test
    // instead of hanging it.
    for (int i = 0; i < 1000 && splash != nullptr; ++i)
        MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (nullptr, splash.getComponent());
}
} // namespace
