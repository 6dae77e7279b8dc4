#include "support/TestEnvironment.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/startup/SelfUpGrade.h"

#include <gtest/gtest.h>

namespace
{
/** Answers the runtime question in place of the user, with the start-up's own version checks
    switched off. */
class RuntimeQuestionAnswer
{
public:
    // The responder keeps a pointer to this object, and it and the two flags are shared by the
    // whole process, so only one such object may live at a time and its destructor has to clear
    // the responder.
    explicit RuntimeQuestionAnswer (int answer)
    {
        AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = false;
        setModalDialogResponder ([this, answer] (const String&, const String& title, ModalDialogType type)
        {
            asked.add (title + "|" + String ((int) type));
            return answer;
        });
    }

    ~RuntimeQuestionAnswer()
    {
        setModalDialogResponder (nullptr);
        AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = true;
    }

    StringArray asked;
};

/** A stand-in installer in folder that writes how many arguments it got into marker, all at once. */
void writeTestInstaller (const File& folder, const File& marker)
{
    // Despite its name this is a shell script, started through its #! line. Renaming the finished
    // file means the marker is never seen half written.
    const auto installer = folder.getChildFile ("MovaraInstaller.exe");
    const auto partial = marker.getFullPathName() + ".part";
    installer.replaceWithText ("#!/bin/sh\necho \"$#\" > \"" + partial + "\"\nmv \"" + partial + "\" \""
                               + marker.getFullPathName() + "\"\n", false, false, "\n");
    installer.setExecutePermission (true);
}

/** The runtime question: OK starts the installer (without arguments) and quits, Cancel quits
    without it; a runtime new enough asks nothing. */
TEST (SelfUpGradeInstaller, TheQuestionStartsTheInstallerOnlyOnOk)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("installer");
    const auto marker = folder.getChildFile ("installer-ran");
    writeTestInstaller (folder, marker);

    struct Case { int version, answer; bool asked, installed; };
    // The limit lies between two neighbours: 0x07667FFF still asks, while 0x07668000, one higher,
    // does not. Version 0 asks as well.
    for (const auto& c : { Case { 0x07667FFF, 1, true, true }, Case { 0x07667FFF, 0, true, false },
                           Case { 0, 1, true, true }, Case { 0x07668000, 1, false, false } })
    {
        SCOPED_TRACE (String::toHexString (c.version) + " answer " + String (c.answer));
        // The cases share one folder, so a marker left by the first would make the Cancel case
        // fail.
        marker.deleteFile();
        RuntimeQuestionAnswer dialogs (c.answer);
        SelfUpGrade checks ({}, folder);

        EXPECT_EQ (c.asked, checks.checkForUpdates (c.version));
        EXPECT_EQ (c.asked ? StringArray ("Movie runtime needed|1") : StringArray(), dialogs.asked);

        if (c.installed)
        {

            // The installer runs on its own: wait (bounded) for what it leaves behind.
            const auto end = Time::getMillisecondCounter() + 60000;
            while (! marker.existsAsFile() && Time::getMillisecondCounter() < end)
                Thread::sleep (2);

            ASSERT_TRUE (marker.existsAsFile());
            EXPECT_EQ (String ("0"), marker.loadFileAsString().trim());
        }
        else
        {
            EXPECT_FALSE (marker.existsAsFile());
        }
    }
}

TEST (SelfUpGradeInstaller, AMissingInstallerIsLoggedAndTheApplicationStillQuits)
{
    const auto errorLog = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    // Emptied first, so that the message found below comes from this run.
    errorLog.deleteFile();

    RuntimeQuestionAnswer dialogs (1);
    SelfUpGrade checks ({}, FerrovelTest::TestEnvironment::get().makeScratchFolder ("no-installer"));
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0));
    EXPECT_TRUE (errorLog.loadFileAsString().contains ("SelfUpGrade::askMovieRuntimeUpdate() : ERROR no installer"));
}

TEST (SelfUpGradeInstaller, AnInstallerThatCannotStartIsLoggedAndTheApplicationStillQuits)
{
    const auto errorLog = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("broken-installer");
    // The file is found but cannot be executed, which leads to "cannot start" rather than the "no
    // installer" of the test above.
    folder.getChildFile ("MovaraInstaller.exe").replaceWithText ("not a program");  // not executable
    errorLog.deleteFile();

    RuntimeQuestionAnswer dialogs (1);
    SelfUpGrade checks ({}, folder);
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0x07667FFF));
    EXPECT_TRUE (errorLog.loadFileAsString().contains ("SelfUpGrade::askMovieRuntimeUpdate() : ERROR cannot start"));
}
} // namespace
