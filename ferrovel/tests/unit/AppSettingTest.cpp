/*
 * Saves and loads the program's settings through real files below the test home and compares the
 * AppSetting values, the text on disk and the error log. The values are static and outlive a test,
 * so SetUp removes the whole user data folder and puts the start values back before each one. A
 * test then writes a file or sets values, calls load or save, and looks at the result. A missing
 * log stands for a run without a failure; its text shows that a failure was reported.
 */
#include "shell/l10n/JXMLDocument.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "support/MalformedXml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
File settingFile()   { return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml"); }
File errorLogFile()  { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** The values the program starts with. */
void resetToStartValues()
{
    // Several of these differ from what a missing key reads as: the positions are -1 here and 0
    // there, and the trim dialog, the remembered login and the full screen switch are off here and
    // on there. That lets a test tell values that were left alone from values read from a file
    // without the keys.
    AppSetting::windowX = -1;
    AppSetting::windowY = -1;
    AppSetting::windowW = 850;
    AppSetting::windowH = 520;
    AppSetting::showSysVerupDialog = true;
    AppSetting::showFirmVerupDialog = true;
    AppSetting::showTrimConfirmDialog = false;
    AppSetting::movieVolume = 1.0f;
    AppSetting::memorizeUsernameAndPassword = false;
    AppSetting::systemPrm1 = {};
    AppSetting::systemPrm2 = {};
    AppSetting::fullScreenWindow = false;
    AppSetting::windowXBeforeFullScreen = -1;
    AppSetting::windowYBeforeFullScreen = -1;
    AppSetting::windowWBeforeFullScreen = 850;
    AppSetting::windowHBeforeFullScreen = 520;
}

String fileText (const File& file)
{
    // The text is taken from the raw bytes, so carriage returns stay visible to the comparisons. A
    // file that does not exist gives an empty string, which makes a check for a log entry fail as
    // it should.
    MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

class AppSettingTest : public ::testing::Test
{
protected:
    // Tests that loop over several files also call this directly, to start each round without the
    // file and the log of the round before.
    void SetUp() override
    {
        File (getUserDataFolderPath()).deleteRecursively();
        resetToStartValues();
    }

    static void writeSettingFile (const String& text)
    {
        // Creating the file also makes the missing folders above it, which SetUp has removed. A
        // failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE (settingFile().create().wasOk());
        ASSERT_TRUE (settingFile().replaceWithText (text));
    }

    static void loadSettingsWithChildren (const String& children)
    {
        // Supplies the declaration and the root, so that a test has to spell out only the keys it
        // is about. An empty string gives a root without children.
        writeSettingFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>" + children + "</Setting>\n");
        AppSetting::load();
    }
};
} // namespace

TEST_F (AppSettingTest, FirstSaveWritesEveryKeyInOrderInTheToolkitsDocumentForm)
{
    AppSetting::save();

    // Fixes the exact bytes: carriage return and line feed ends, a blank line after the
    // declaration, two blanks of indent, switches as 1 or 0, a volume of 1.0 as 1, and empty texts
    // as an opening and a closing tag. A new, renamed or moved key changes this text.
    const String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Setting>\r\n"
        "  <WindowX>-1</WindowX>\r\n"
        "  <WindowY>-1</WindowY>\r\n"
        "  <WindowW>850</WindowW>\r\n"
        "  <WindowH>520</WindowH>\r\n"
        "  <ShowSysVerupDialog>1</ShowSysVerupDialog>\r\n"
        "  <ShowFirmVerupDialog>1</ShowFirmVerupDialog>\r\n"
        "  <ShowTrimConfirmDialog>0</ShowTrimConfirmDialog>\r\n"
        "  <MovieVolume>1</MovieVolume>\r\n"
        "  <MemorizeUsernameAndPassword>0</MemorizeUsernameAndPassword>\r\n"
        "  <SystemPrm1></SystemPrm1>\r\n"
        "  <SystemPrm2></SystemPrm2>\r\n"
        "  <FullScreenWindow>0</FullScreenWindow>\r\n"
        "  <WindowXBeforeFullScreen>-1</WindowXBeforeFullScreen>\r\n"
        "  <WindowYBeforeFullScreen>-1</WindowYBeforeFullScreen>\r\n"
        "  <WindowWBeforeFullScreen>850</WindowWBeforeFullScreen>\r\n"
        "  <WindowHBeforeFullScreen>520</WindowHBeforeFullScreen>\r\n"
        "</Setting>\r\n";

    EXPECT_EQ (expected, fileText (settingFile()));
    EXPECT_FALSE (errorLogFile().exists());
}

TEST_F (AppSettingTest, SavedValuesLoadBackUnchanged)
{
    AppSetting::windowX = 120;
    // A position may be negative and must come back as it is; only the sizes have a minimum.
    AppSetting::windowY = -30;
    AppSetting::windowW = 1200;
    AppSetting::windowH = 700;
    AppSetting::showSysVerupDialog = false;
    AppSetting::showFirmVerupDialog = false;
    AppSetting::showTrimConfirmDialog = true;
    AppSetting::movieVolume = 0.3f;
    AppSetting::memorizeUsernameAndPassword = true;
    // The markup characters must be escaped on writing and restored on reading, and the last
    // letter takes two bytes in UTF-8. The next value checks that blanks at both ends survive.
    AppSetting::systemPrm1 = String::fromUTF8 ("a<b>&\"c\" \xc3\xa9");
    AppSetting::systemPrm2 = "  spaced  ";
    AppSetting::fullScreenWindow = true;
    AppSetting::windowXBeforeFullScreen = 5;
    AppSetting::windowYBeforeFullScreen = 6;
    AppSetting::windowWBeforeFullScreen = 900;
    AppSetting::windowHBeforeFullScreen = 600;
    AppSetting::save();

    // Without this step a load that did nothing would pass, since the saved values would still be
    // in memory.
    resetToStartValues();
    AppSetting::load();

    EXPECT_EQ (120, AppSetting::windowX);
    EXPECT_EQ (-30, AppSetting::windowY);
    EXPECT_EQ (1200, AppSetting::windowW);
    EXPECT_EQ (700, AppSetting::windowH);
    EXPECT_FALSE (AppSetting::showSysVerupDialog);
    EXPECT_FALSE (AppSetting::showFirmVerupDialog);
    EXPECT_TRUE (AppSetting::showTrimConfirmDialog);
    // Compared exactly, not within a tolerance: the decimal text in the file must carry enough
    // digits to give back the same float.
    EXPECT_EQ (0.3f, AppSetting::movieVolume);
    EXPECT_TRUE (AppSetting::memorizeUsernameAndPassword);
    EXPECT_EQ (String::fromUTF8 ("a<b>&\"c\" \xc3\xa9"), AppSetting::systemPrm1);
    EXPECT_EQ (String ("  spaced  "), AppSetting::systemPrm2);
    EXPECT_TRUE (AppSetting::fullScreenWindow);
    EXPECT_EQ (5, AppSetting::windowXBeforeFullScreen);
    EXPECT_EQ (6, AppSetting::windowYBeforeFullScreen);
    EXPECT_EQ (900, AppSetting::windowWBeforeFullScreen);
    EXPECT_EQ (600, AppSetting::windowHBeforeFullScreen);
}

TEST_F (AppSettingTest, MissingKeysReadTheirDefaults)
{
    loadSettingsWithChildren ("");

    // The position reads 0, not the start value -1, so the file was read and its missing keys were
    // given defaults.
    EXPECT_EQ (0, AppSetting::windowX);
    EXPECT_EQ (0, AppSetting::windowY);
    EXPECT_EQ (850, AppSetting::windowW);
    EXPECT_EQ (520, AppSetting::windowH);
    EXPECT_TRUE (AppSetting::showSysVerupDialog);
    EXPECT_TRUE (AppSetting::showFirmVerupDialog);
    EXPECT_TRUE (AppSetting::showTrimConfirmDialog);
    EXPECT_EQ (1.0f, AppSetting::movieVolume);
    EXPECT_TRUE (AppSetting::memorizeUsernameAndPassword);
    EXPECT_TRUE (AppSetting::systemPrm1.isEmpty());
    EXPECT_TRUE (AppSetting::systemPrm2.isEmpty());
    EXPECT_TRUE (AppSetting::fullScreenWindow);
    EXPECT_EQ (0, AppSetting::windowXBeforeFullScreen);
    EXPECT_EQ (0, AppSetting::windowYBeforeFullScreen);
    EXPECT_EQ (850, AppSetting::windowWBeforeFullScreen);
    EXPECT_EQ (520, AppSetting::windowHBeforeFullScreen);
    EXPECT_FALSE (errorLogFile().exists());
}

TEST_F (AppSettingTest, SizesAreRaisedToTheirMinimum)
{
    struct Case { const char* children; int w, h, wBefore, hBefore; };
    // In the first row all four sizes are too small: 300 and 849 become 850, 100 and -5 become
    // 520. In the second, values at or just above the limit stay, such as 850 and 521. In the
    // third, a word, an empty element and two missing keys all end at 850 and 520.
    const Case cases[] = {
        { "<WindowW>300</WindowW><WindowH>100</WindowH>"
          "<WindowWBeforeFullScreen>849</WindowWBeforeFullScreen><WindowHBeforeFullScreen>-5</WindowHBeforeFullScreen>",
          850, 520, 850, 520 },
        { "<WindowW>1000</WindowW><WindowH>521</WindowH>"
          "<WindowWBeforeFullScreen>850</WindowWBeforeFullScreen><WindowHBeforeFullScreen>900</WindowHBeforeFullScreen>",
          1000, 521, 850, 900 },
        { "<WindowW>wide</WindowW><WindowH></WindowH>", 850, 520, 850, 520 },
    };

    for (const auto& c : cases)
    {
        loadSettingsWithChildren (c.children);
        EXPECT_EQ (c.w, AppSetting::windowW) << c.children;
        EXPECT_EQ (c.h, AppSetting::windowH) << c.children;
        EXPECT_EQ (c.wBefore, AppSetting::windowWBeforeFullScreen) << c.children;
        EXPECT_EQ (c.hBefore, AppSetting::windowHBeforeFullScreen) << c.children;
    }
}

TEST_F (AppSettingTest, SwitchesAreOnForAnyNonZeroNumber)
{
    struct Case { const char* text; bool on; };
    // Text without a number counts as 0, so both an empty element and "yes" switch off. An empty
    // element thus differs from a missing one, which reads as on.
    const Case cases[] = { { "1", true }, { "2", true }, { "-1", true }, { "0", false }, { "", false }, { "yes", false } };

    for (const auto& c : cases)
    {
        loadSettingsWithChildren ("<FullScreenWindow>" + String (c.text) + "</FullScreenWindow>");
        EXPECT_EQ (c.on, AppSetting::fullScreenWindow) << c.text;
    }
}

TEST_F (AppSettingTest, VolumeReadsWithEitherDecimalSeparatorWithinSilenceAndFullAndIsWrittenWithAPoint)
{
    struct Case { const char* text; float volume; const char* written; };
    // A comma is taken as a decimal point, so "0,75" reads 0.75. Results are held between 0 and 1:
    // "5" and "1e30" become 1, "-0,5" becomes 0, and text that is no number gives 0. The value
    // 0.800000012 is 0.8f in nine significant digits, enough to restore any float.
    const Case cases[] = {
        { "0,75", 0.75f, "0.75" },
        { "0.75", 0.75f, "0.75" },
        { " 0.5 ", 0.5f, "0.5" },
        { "0.800000012", 0.8f, "0.800000012" },
        { "1", 1.0f, "1" },
        { "0", 0.0f, "0" },
        { "loud", 0.0f, "0" },
        { "5", 1.0f, "1" },
        { "1e30", 1.0f, "1" },
        { "-0,5", 0.0f, "0" },
    };

    for (const auto& c : cases)
    {
        loadSettingsWithChildren ("<MovieVolume>" + String (c.text) + "</MovieVolume>");
        EXPECT_EQ (c.volume, AppSetting::movieVolume) << c.text;

        // Saving straight after loading shows the value as it was understood: "5" was limited to 1
        // on reading and is written as 1, and "0,75" is written with a point.
        AppSetting::save();
        EXPECT_TRUE (fileText (settingFile()).contains ("<MovieVolume>" + String (c.written) + "</MovieVolume>")) << c.text;
    }
}

TEST_F (AppSettingTest, AKeyIsFoundAmongOtherElementsAndTheFirstOneCounts)
{
    // The unknown element before the key is skipped, and of the two WindowX elements the earlier
    // one, 11, wins over 12.
    loadSettingsWithChildren ("<Other>7</Other><WindowX>11</WindowX><WindowX>12</WindowX>");
    EXPECT_EQ (11, AppSetting::windowX);
}

TEST_F (AppSettingTest, TheRootElementsNameDoesNotMatter)
{
    writeSettingFile ("<?xml version=\"1.0\"?>\n<Preferences><WindowX>9</WindowX><FullScreenWindow>0</FullScreenWindow></Preferences>");
    AppSetting::load();

    EXPECT_EQ (9, AppSetting::windowX);
    EXPECT_FALSE (AppSetting::fullScreenWindow);
    EXPECT_EQ (0, AppSetting::windowY); // read default: the file was read, not ignored
}

TEST_F (AppSettingTest, AMissingFileKeepsTheValuesSilently)
{
    // 42 is neither the start value -1 nor the read default 0, so it can only still be there if
    // load changed nothing.
    AppSetting::windowX = 42;
    AppSetting::load();

    EXPECT_EQ (42, AppSetting::windowX);
    EXPECT_FALSE (errorLogFile().exists());
}

TEST_F (AppSettingTest, ABrokenFileIsLoggedAndKeepsTheValues)
{
    // In turn: a file cut off inside a tag, an empty file, text without markup, and a root that is
    // never closed. The first and the last hold a complete WindowX of 5 before the break, so a
    // reader that took values as it went would be caught.
    const char* brokenFiles[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Setting>\r\n  <WindowX>5</WindowX>\r\n  <Wind",
        "",
        "not a settings file",
        "<Setting><WindowX>5</WindowX>",
    };

    for (auto* broken : brokenFiles)
    {
        // Removes the log of the previous round; otherwise its entry would satisfy the check at
        // the end of this one.
        SetUp();
        writeSettingFile (broken);
        AppSetting::windowX = 42;

        AppSetting::load();

        EXPECT_EQ (42, AppSetting::windowX) << broken;
        EXPECT_TRUE (fileText (errorLogFile()).contains ("\r\nFailed reading setting file.\r\nLog started: ")) << broken;
    }
}

TEST_F (AppSettingTest, AHostileFileIsRefusedLoggedAndLeftAsItWasWhileTheValuesStay)
{
    const String wellFormed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Setting>\r\n"
                              "  <WindowX>120</WindowX>\r\n  <WindowW>1200</WindowW>\r\n  <MovieVolume>0.5</MovieVolume>\r\n"
                              "  <SystemPrm1>account</SystemPrm1>\r\n</Setting>\r\n";

    // The table is derived from the well-formed text and the size limit the program sets for its
    // own files, so the rows follow that limit if it is changed.
    for (const auto& hostile : MalformedXml::table (wellFormed, JXMLDocument::ownFileLimit))
    {
        SCOPED_TRACE (hostile.name);
        SetUp();
        // The folder has to be made first, since SetUp removed it. The content goes in as bytes
        // because it need not be valid text.
        ASSERT_TRUE (File (getSettingFolderPath()).createDirectory().wasOk());
        ASSERT_TRUE (MalformedXml::writeFile (settingFile(), hostile.bytes));

        AppSetting::load();

        // These are the start values; the well-formed document holds 120, 1200, 0.5 and a text for
        // the same keys, so a partial read would show.
        EXPECT_EQ (-1, AppSetting::windowX);
        EXPECT_EQ (850, AppSetting::windowW);
        EXPECT_EQ (1.0f, AppSetting::movieVolume);
        EXPECT_TRUE (AppSetting::systemPrm1.isEmpty());
        EXPECT_TRUE (fileText (errorLogFile()).contains ("\r\nFailed reading setting file.\r\nLog started: "));
        // Loading must neither repair, replace nor delete a file it has refused.
        EXPECT_TRUE (MalformedXml::fileHolds (settingFile(), hostile.bytes));
    }

    // The document the table is made from is read.
    SetUp();
    // If this document were refused too, the rounds above would pass without showing anything
    // about the changes made to it.
    writeSettingFile (wellFormed);
    AppSetting::load();
    EXPECT_EQ (120, AppSetting::windowX);
    EXPECT_FALSE (errorLogFile().exists());
}

TEST_F (AppSettingTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    writeSettingFile (String::repeatedString ("old content ", 10000));
    AppSetting::windowX = 77;

    AppSetting::save();

    EXPECT_TRUE (fileText (settingFile()).startsWith ("<?xml"));
    EXPECT_TRUE (fileText (settingFile()).contains ("<WindowX>77</WindowX>"));
    // The settings file is the single entry: no temporary file is left beside it, and no error log
    // was made either.
    EXPECT_EQ (1, File (getSettingFolderPath()).getNumberOfChildFiles (File::findFilesAndDirectories));
}

TEST_F (AppSettingTest, TheSavedFileIsReadableByItsOwnerOnly)
{
    writeSettingFile ("<Setting/>");
    // The old file is opened to group and others first, so that the mode found after saving cannot
    // have been restricted beforehand.
    ASSERT_EQ (0, ::chmod (settingFile().getFullPathName().toRawUTF8(), 0644));

    AppSetting::save();

    struct stat info {};
    ASSERT_EQ (0, ::stat (settingFile().getFullPathName().toRawUTF8(), &info));
    EXPECT_EQ (0600u, info.st_mode & 0777u);
}

TEST_F (AppSettingTest, AFailedSaveIsLoggedAndLeavesWhatWasThere)
{
    // A folder in the file's place cannot be replaced by the new file.
    ASSERT_TRUE (settingFile().createDirectory().wasOk());
    // The file inside keeps the folder from being empty, and its text shows afterwards that
    // nothing in it was touched.
    ASSERT_TRUE (settingFile().getChildFile ("keep").replaceWithText ("kept"));

    AppSetting::save();

    EXPECT_EQ (String ("kept"), settingFile().getChildFile ("keep").loadFileAsString());
    EXPECT_TRUE (fileText (errorLogFile()).contains ("\r\nFailed writing setting file.\r\n"));
    // The two entries are the folder and the error log, so the failed save has also cleared away
    // its temporary file.
    EXPECT_EQ (2, File (getSettingFolderPath()).getNumberOfChildFiles (File::findFilesAndDirectories));
}

TEST_F (AppSettingTest, XmlReadAndWriteRefuseANullRoot)
{
    EXPECT_FALSE (AppSetting::readFromXml (nullptr));
    EXPECT_FALSE (AppSetting::writeToXml (nullptr));

    XmlElement root ("Setting");
    EXPECT_TRUE (AppSetting::writeToXml (&root));
    // One child for each key, the same sixteen that the first save writes.
    EXPECT_EQ (16, root.getNumChildElements());
    EXPECT_TRUE (AppSetting::readFromXml (&root));
}
