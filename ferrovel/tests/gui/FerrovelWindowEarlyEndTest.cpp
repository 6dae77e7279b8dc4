#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "app/FerrovelWindow.h"
#include "shell/dialogs/ModalDialog.h"

#include <gtest/gtest.h>

namespace
{
File earlySettingFile() { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }

// A start that ends early asks the toolkit to quit, which ends this process's message loop: this
// program holds that one test.
TEST (FerrovelWindowEarlyEnd, MissingMovieRuntimeKeepsTheSavedSettings)
{
    auto file = earlySettingFile();
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>\n"
                                       "  <WindowX>100</WindowX>\n  <WindowY>100</WindowY>\n"
                                       "  <WindowXBeforeFullScreen>150</WindowXBeforeFullScreen>\n"
                                       "  <MovieVolume>0.25</MovieVolume>\n  <FullScreenWindow>1</FullScreenWindow>\n"
                                       "</Setting>\n"));

    // The runtime reports itself absent: its control cannot be made. The user declines its
    // installer, and the start ends all the same.
    setenv ("FERROVEL_MOVIE_RUNTIME_VERSION", "absent", 1);
    StringArray questions;
    setModalDialogResponder ([&questions] (const String&, const String& title, ModalDialogType type)
    {
        questions.add (title + "|" + String ((int) type));
        return 0;
    });
    {
        FerrovelWindow window;
        EXPECT_EQ (nullptr, window.getMainComponent());
        EXPECT_NE (nullptr, window.getContentComponent());

        // The blank window moved or made full screen before the end is not the user's geometry.
        window.setTopLeftPosition (300, 310);
        window.maximiseButtonPressed();
    }
    unsetenv ("FERROVEL_MOVIE_RUNTIME_VERSION");
    setModalDialogResponder (nullptr);
    EXPECT_EQ (StringArray ("Movie runtime needed|1"), questions);

    auto saved = parseXML (file);
    ASSERT_NE (nullptr, saved);
    EXPECT_EQ (String ("0.25"), saved->getChildElementAllSubText ("MovieVolume", {}));
    EXPECT_EQ (String ("1"), saved->getChildElementAllSubText ("FullScreenWindow", {}));
    EXPECT_EQ (String ("100"), saved->getChildElementAllSubText ("WindowX", {}));
    EXPECT_EQ (String ("100"), saved->getChildElementAllSubText ("WindowY", {}));
    EXPECT_EQ (String ("150"), saved->getChildElementAllSubText ("WindowXBeforeFullScreen", {}));
}
} // namespace
