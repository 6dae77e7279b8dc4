/*
 * Checks the version box in two ways: built directly, for its size, version text and OK button,
 * and run through showDialog, where a helper made beforehand works the window while the call is
 * under way.
 */
#include "gui/DialogTestSupport.h"
#include "shell/settings/FileVersion.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/VersionInf.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

TEST (VersionInf, ShowsThePictureAtThreeQuartersWithTheVersion)
{
    VersionInf box;
    EXPECT_EQ (600, box.getWidth());
    EXPECT_EQ (337, box.getHeight());
    // Only the commas are replaced and the spaces after them stay: a text such as "4, 0, 0, 2"
    // reads "4. 0. 0. 2" in the box.
    EXPECT_EQ (getFileVersionText().replace (",", "."), box.getVersionText());
    EXPECT_FALSE (box.getVersionText().contains (","));
    EXPECT_TRUE (box.getVersionText().contains (". "));

    auto* ok = box.getOkButton();
    ASSERT_NE (nullptr, ok);
    EXPECT_EQ (String ("DialogOK"), ok->getName());
    EXPECT_EQ (Rectangle<int> (520, 309, 64, 19), ok->getBounds());
    EXPECT_EQ (LocalizeManager::getInstance()->getMessage ("Other/Dialog/BtnCaptionOK"), ok->getButtonText());
}

TEST (VersionInf, RunsTitledVersionInformationUntilOkAndIgnoresEscape)
{
    String title;
    bool stayedAfterEscape = false;

    // Made before showDialog, which returns only once this has pressed OK. Escape goes first, and
    // the window's state is read before the click closes it.
    WhenDialogShows user ([&] (DialogWindow& window)
    {
        title = window.getName();
        pressKeyThroughPeer (window, KeyPress (KeyPress::escapeKey));
        stayedAfterEscape = window.isShowing();
        clickButtonNamed ("DialogOK") (window);
    });

    VersionInf::showDialog();
    EXPECT_TRUE (user.hasActed());
    EXPECT_EQ (String ("Version Information"), title);
    EXPECT_TRUE (stayedAfterEscape);
}
