/*
 * Builds the real main window inside the test process and checks how its place, size, full-screen
 * state and movie volume travel between the settings XML file, the static settings and the window.
 * Constructing a window takes in the file and destroying it writes the file back, so a test writes
 * its file before making the window and reads the saved one only after the window's scope has
 * closed. The static values outlive each window, which is why the fixture resets them before every
 * test.
 */
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "app/FerrovelWindow.h"
#include "app/MainComponent.h"
#include "shell/widgets/FVLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
File settingFile() { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }

/** The main window built and destroyed in this process, over a settings file of the test's own. */
class FerrovelWindowTest : public ::testing::Test
{
protected:
    // Runs before each test. Without it, a position or full-screen flag left in the statics by one
    // test would carry over into the next one's window.
    void SetUp() override
    {
        // The settings are static: back to the values of a fresh start.
        AppSetting::windowX = AppSetting::windowY = -1;
        AppSetting::windowW = AppSetting::windowWBeforeFullScreen = 850;
        AppSetting::windowH = AppSetting::windowHBeforeFullScreen = 520;
        // With -1 here and in windowX and windowY, and no file, the window comes up centred, as
        // the first-start test expects.
        AppSetting::windowXBeforeFullScreen = AppSetting::windowYBeforeFullScreen = -1;
        AppSetting::fullScreenWindow = false;
        AppSetting::movieVolume = 1.0f;
        // The volume is held in two places; the tests set and read this one, so both go back to
        // full.
        ApplicationState::setMovieVolume (1.0f);
        settingFile().deleteFile();
    }

    // Each pair becomes a child element of Setting holding its value as text, for example WindowX
    // with 100. It returns void because the ASSERT macros leave the function with a plain return.
    static void writeSettings (const StringPairArray& values)
    {
        XmlElement root ("Setting");
        for (auto& key : values.getAllKeys())
            root.createNewChildElement (key)->addTextElement (values[key]);

        // Creating the file also makes its missing parent folders, and succeeds when the file is
        // already there.
        ASSERT_TRUE (settingFile().create().wasOk());
        ASSERT_TRUE (settingFile().replaceWithText (root.toString()));
    }

    // Gives null when the file is missing or is not valid XML.
    static std::unique_ptr<XmlElement> readSettings() { return parseXML (settingFile()); }

    static Rectangle<int> screenArea()
    {
        return Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    static Rectangle<int> contentBounds (FerrovelWindow& window)
    {
        return window.getMainComponent()->getScreenBounds();
    }
};

// Lets a test list its settings in braces. A key given twice keeps the later value.
StringPairArray settings (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    StringPairArray values;
    for (auto& [key, value] : pairs)
        values.set (key, value);
    return values;
}

/** The window's look is the application's only one: the main component and its children take it
    from the window rather than holding looks of their own. */
TEST_F (FerrovelWindowTest, OneLookServesTheWindowAndEverythingInIt)
{
    FerrovelWindow window;
    ASSERT_NE (nullptr, window.getMainComponent());

    auto& look = window.getLookAndFeel();
    // Every component without a look of its own falls back to the default one, so equal addresses
    // alone would prove little; this makes sure that the shared look is the application's.
    EXPECT_NE (nullptr, dynamic_cast<FVLookAndFeel*> (&look));
    EXPECT_EQ (&look, &window.getMainComponent()->getLookAndFeel());

    for (auto* child : window.getMainComponent()->getChildren())
        EXPECT_EQ (&look, &child->getLookAndFeel()) << child->getName();
}

TEST_F (FerrovelWindowTest, FirstStartIsCentredAt850By520AndSavesOnClose)
{
    {
        FerrovelWindow window;
        ASSERT_NE (nullptr, window.getMainComponent());
        EXPECT_EQ (String ("Ferrovel"), window.getName());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (window.isVisible());
        EXPECT_FALSE (window.isFullScreen());
        EXPECT_EQ (window.getMainComponent(), window.getContentComponent());
        EXPECT_EQ (850, window.getMainComponent()->getWidth());
        EXPECT_EQ (520, window.getMainComponent()->getHeight());

        // Centred with the content size, then grown by the title bar below its top.
        EXPECT_EQ (screenArea().getCentreX() - 425, window.getX());
        // 425 and 260 are half of 850 and 520: on a 1920 x 1080 area starting at 0, 0 the window
        // stands at 535, 280.
        EXPECT_EQ (screenArea().getCentreY() - 260, window.getY());

        // Changed only in the running state, so the 0.5 found in the file shows that closing saves
        // the live volume.
        ApplicationState::setMovieVolume (0.5f);
    }

    auto saved = readSettings();
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (850, saved->getChildElementAllSubText ("WindowW", {}).getIntValue());
    EXPECT_EQ (520, saved->getChildElementAllSubText ("WindowH", {}).getIntValue());
    EXPECT_EQ (String ("0.5"), saved->getChildElementAllSubText ("MovieVolume", {}));
    EXPECT_EQ (String ("0"), saved->getChildElementAllSubText ("FullScreenWindow", {}));
    // Above 0 means that the centred position was saved in place of the initial -1.
    EXPECT_GT (saved->getChildElementAllSubText ("WindowX", {}).getIntValue(), 0);
}

TEST_F (FerrovelWindowTest, SavedPlaceAndSizeAreUsedUnchecked)
{
    writeSettings (settings ({ { "WindowX", "5000" }, { "WindowY", "4000" }, { "WindowW", "2500" }, { "WindowH", "1500" },
                               { "FullScreenWindow", "0" }, { "MovieVolume", "0.25" } }));
    FerrovelWindow window;

    // Kept as saved, even where the point lies outside the screen.
    EXPECT_EQ (Point<int> (5000, 4000), window.getPosition());
    EXPECT_EQ (2500, window.getMainComponent()->getWidth());
    EXPECT_EQ (1500, window.getMainComponent()->getHeight());
    EXPECT_FLOAT_EQ (0.25f, ApplicationState::getMovieVolume());
}

TEST_F (FerrovelWindowTest, CentredWindowTallerThanTheScreenStartsAtY20AtItsOwnX)
{
    const int height = screenArea().getHeight() + 100;
    // The saved X of 0 leads to a centred window, and the saved Y of 300 is not used. The text
    // made from height lives until this whole statement ends, after its value has been copied.
    writeSettings (settings ({ { "WindowX", "0" }, { "WindowY", "300" }, { "WindowW", "900" },
                               { "WindowH", String (height).toRawUTF8() }, { "FullScreenWindow", "0" } }));
    FerrovelWindow window;

    // Plain centring would put the top 50 pixels above the area, as the content is 100 taller than
    // it; the window starts at 20 instead.
    EXPECT_EQ (20, window.getY());
    EXPECT_EQ (screenArea().getCentreX() - 450, window.getX());
    EXPECT_EQ (height, window.getMainComponent()->getHeight());
}

TEST_F (FerrovelWindowTest, FullScreenRoundTrip)
{
    {
        writeSettings (settings ({ { "WindowX", "100" }, { "WindowY", "120" }, { "WindowW", "900" }, { "WindowH", "600" },
                                   { "FullScreenWindow", "0" } }));
        FerrovelWindow window;
        window.maximiseButtonPressed();
        EXPECT_TRUE (window.isFullScreen());
        // The normal geometry is kept apart from the full-screen one. Width and height are those
        // of the content, without the title bar.
        EXPECT_EQ (100, AppSetting::windowXBeforeFullScreen);
        EXPECT_EQ (120, AppSetting::windowYBeforeFullScreen);
        EXPECT_EQ (900, AppSetting::windowWBeforeFullScreen);
        EXPECT_EQ (600, AppSetting::windowHBeforeFullScreen);
    }

    EXPECT_EQ (String ("1"), readSettings()->getChildElementAllSubText ("FullScreenWindow", {}));

    // The next start lays out from the geometry before full screen, then goes full screen again.
    FerrovelWindow window;
    EXPECT_TRUE (window.isFullScreen());
    // The same button leads back out, and the window must return to the geometry saved by the
    // first one.
    window.maximiseButtonPressed();
    EXPECT_FALSE (window.isFullScreen());
    EXPECT_EQ (Point<int> (100, 120), window.getPosition());
    EXPECT_EQ (900, window.getMainComponent()->getWidth());
    EXPECT_EQ (600, window.getMainComponent()->getHeight());
}

TEST_F (FerrovelWindowTest, MovingIsRemembered)
{
    FerrovelWindow window;
    window.setTopLeftPosition (210, 230);
    // The static is updated during the move itself, before anything is saved.
    EXPECT_EQ (210, AppSetting::windowX);
    EXPECT_EQ (230, AppSetting::windowY);

    // Nothing is checked after this: the test passes if the call, and destroying the window after
    // it, go through.
    window.minimiseButtonPressed();
}
} // namespace
