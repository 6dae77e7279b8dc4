/*
 * Checks how LocalizeManager turns a locale id and a language data file into message texts,
 * typefaces and a documentation path, and what it falls back to when either file is missing or
 * malformed. The fixture writes a small set of XML files, and the tests overwrite or delete some
 * of them before building a manager on them. Results are judged by the returned strings and by the
 * error log, which lies outside the fixture's folder and so has to be cleared between checks. The
 * last test leaves the fixture aside and uses the shared instance with the shipped files.
 */
#include "support/MalformedXml.h"
#include "support/TestEnvironment.h"
#include "platform/fonts/TypefaceNames.h"
#include "shell/settings/AppFolders.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/LocalizeManager.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
File errorLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

// The MessageFile names are relative to the folder of the language data. DocumentPath becomes the
// middle part of the documentation path, as in "Documentation/English/help_en.html".
const char* const languageData = R"(<Data>
  <Language type="English"><MessageFile>messages_en.xml</MessageFile><DocumentPath>English</DocumentPath></Language>
  <Language type="Japanese"><MessageFile>messages_jp.xml</MessageFile><DocumentPath>Japanese</DocumentPath></Language>
</Data>)";

// The language goes into the title and the help file name, so a returned text shows which file it
// came from. An empty baseFont leaves the Win entry without text.
String messageFile (const String& language, const String& baseFont)
{
    // The Mac entry comes first on purpose: a lookup that took the first Platform would return
    // "Other" instead of the base font.
    return "<M><BasicFont><Platform type=\"Mac\">Other</Platform><Platform type=\"Win\">" + baseFont
         + "</Platform></BasicFont><Message><Other><HelpFileName>help_" + language + ".html</HelpFileName>"
         + "<Dialog font=\"Dialog Face\"><Title>Title " + language + "</Title><Empty/></Dialog></Other>"
         + "<Split>one<b>two</b>three</Split></Message></M>";
}

/** A Localize folder of its own with the language data and both message files. */
class LocalizeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("Localize");
        folder.getChildFile ("language_data.xml").replaceWithText (languageData);
        folder.getChildFile ("messages_en.xml").replaceWithText (messageFile ("en", "Base Face"));
        // Without a base font, the Japanese file is the one that reaches the last font fallback.
        folder.getChildFile ("messages_jp.xml").replaceWithText (messageFile ("jp", ""));
        // Some tests expect no log at all, so one left by an earlier test would fail them.
        errorLog().deleteFile();
    }

    File languageDataFile() const { return folder.getChildFile ("language_data.xml"); }

    static String log() { return errorLog().loadFileAsString(); }

    File folder;
};
} // namespace

TEST_F (LocalizeManagerTest, TheLocaleChoosesLanguageFileAndSupport)
{
    struct Case { int32 localeId; const char* language; bool supported; const char* title; };
    // Language and support are separate results. 3081, 11273 and 16393 all leave 9 in their low
    // ten bits, as 1033 does (16393 = 16 * 1024 + 9), yet 16393 is not supported. Unsupported
    // locales still get the English texts.
    const Case cases[] = {
        { 1041,  "jp", true,  "Title jp" },
        { 1033,  "en", true,  "Title en" },
        { 3081,  "en", true,  "Title en" },
        { 11273, "en", true,  "Title en" },
        { 16393, "en", false, "Title en" },
        { 1031,  "en", false, "Title en" },
        { 4096,  "en", false, "Title en" },
    };

    for (const auto& c : cases)
    {
        LocalizeManager manager (c.localeId, languageDataFile());
        EXPECT_EQ (String (c.language), manager.getLanguage()) << c.localeId;
        EXPECT_EQ (c.supported, manager.isSupportedLocale()) << c.localeId;
        EXPECT_EQ (String (c.title), manager.getMessage ("Other/Dialog/Title")) << c.localeId;
    }

    // Using English for an unsupported locale is not an error, so nothing may be logged.
    EXPECT_FALSE (errorLog().exists());
}

TEST_F (LocalizeManagerTest, MessagesAreAllTextBelowThePathOrEmpty)
{
    LocalizeManager manager (1033, languageDataFile());

    // Text inside child elements is joined in document order: "one", "two" and "three".
    EXPECT_EQ (String ("onetwothree"), manager.getMessage ("Split"));
    // Path steps match element names without regard to case.
    EXPECT_EQ (String ("Title en"), manager.getMessage ("other/dialog/TITLE"));
    EXPECT_EQ (String(), manager.getMessage ("Other/Dialog/Empty"));
    // A missing element and an existing empty one give the same result, so callers cannot tell
    // them apart.
    EXPECT_EQ (String(), manager.getMessage ("Other/Dialog/Missing"));
    EXPECT_EQ (String(), manager.getMessage (""));
    EXPECT_EQ (String(), manager.getMessage ("Other/"));
    EXPECT_EQ (folder.getChildFile ("messages_en.xml").getFullPathName(), manager.getMessageFilePath());
    EXPECT_EQ (String ("Documentation/English/help_en.html"), manager.getDocumentationPath());
}

TEST_F (LocalizeManagerTest, FontsComeFromTheTextThenTheBasicFontThenArial)
{
    LocalizeManager english (1033, languageDataFile());
    EXPECT_EQ (String ("Dialog Face"), english.getTypefaceName ("Other/Dialog"));
    // The font attribute belongs to its own element only: Title does not inherit "Dialog Face"
    // from Dialog but goes straight to the base font.
    EXPECT_EQ (String ("Base Face"), english.getTypefaceName ("Other/Dialog/Title"));
    EXPECT_EQ (String ("Base Face"), english.getTypefaceName ("No/Such/Path"));

    LocalizeManager japanese (1041, languageDataFile());
    EXPECT_EQ (String ("Arial"), japanese.getTypefaceName ("Other/Dialog/Title"));

    // Fonts are plain, 12 high, in an installed face: Arial's stand-in is Liberation Sans.
    const auto font = japanese.getFont ("Other/Dialog/Title");
    EXPECT_EQ (12.0f, font.getHeight());
    EXPECT_EQ (Font::plain, font.getStyleFlags());
    EXPECT_EQ (String ("Liberation Sans"), font.getTypefaceName());
    EXPECT_TRUE (Font::findAllTypefaceNames().contains (resolveTypefaceName ("Dialog Face")));
}

TEST_F (LocalizeManagerTest, AMissingOrBrokenLanguageDataFallsBackToEnglishAndLogs)
{
    // Despite its name, this fallback file has the layout of a message file. Its own title tells
    // it apart from messages_en.xml.
    folder.getChildFile ("language_data_en.xml").replaceWithText (messageFile ("fallback", "Base Face"));

    // In turn: no file, an unclosed document, a language that is neither English nor Japanese, and
    // a Japanese entry whose file name is only a space. The German entry names an existing file,
    // which must still not be used.
    const String broken[] = { "", "<Data><Language type=\"English\">", "<Data><Language type=\"German\">"
                              "<MessageFile>messages_en.xml</MessageFile></Language></Data>",
                              "<Data><Language type=\"Japanese\"><MessageFile> </MessageFile></Language></Data>" };

    for (const auto& text : broken)
    {
        // A message left from the previous round would satisfy the log check below.
        errorLog().deleteFile();

        if (text.isEmpty())
            languageDataFile().deleteFile();
        else
            languageDataFile().replaceWithText (text);

        LocalizeManager manager (1041, languageDataFile());
        EXPECT_EQ (String ("Title fallback"), manager.getMessage ("Other/Dialog/Title")) << text;
        EXPECT_TRUE (log().contains ("Localize file has not been parsed correctly.")) << text;
        // The fallback file itself parses, so only the language data may be reported.
        EXPECT_FALSE (log().contains ("Message file")) << text;
        // None of these texts has a DocumentPath, and its absence must not turn the result into an
        // absolute path.
        EXPECT_FALSE (manager.getDocumentationPath().startsWith ("/")) << text;
        EXPECT_TRUE (manager.getDocumentationPath().endsWith ("help_fallback.html")) << text;
    }
}

TEST_F (LocalizeManagerTest, AMissingOrBrokenMessageFileLeavesEveryTextEmptyAndLogs)
{
    // The last text is well formed but has no Message element, so the title under NoMessage must
    // not be found.
    const String broken[] = { "", "<M><Message><Other>", "<M><NoMessage><Other><Dialog><Title>x</Title></Dialog></Other></NoMessage></M>" };

    for (const auto& text : broken)
    {
        errorLog().deleteFile();

        if (text.isEmpty())
            folder.getChildFile ("messages_en.xml").deleteFile();
        else
            folder.getChildFile ("messages_en.xml").replaceWithText (text);

        LocalizeManager manager (1033, languageDataFile());
        EXPECT_EQ (String(), manager.getMessage ("Other/Dialog/Title")) << text;
        EXPECT_EQ (String ("Arial"), manager.getTypefaceName ("Other/Dialog")) << text;
        EXPECT_TRUE (log().contains ("Message file has not been parsed correctly.")) << text;
        EXPECT_FALSE (log().contains ("Localize file")) << text;
        // The folder still comes from the intact language data; without a help file name the path
        // ends there, with no trailing slash.
        EXPECT_EQ (String ("Documentation/English"), manager.getDocumentationPath()) << text;
    }
}

TEST_F (LocalizeManagerTest, HostileFilesAreRefusedReadAsMissingAndLeftAsTheyWere)
{
    folder.getChildFile ("language_data_en.xml").replaceWithText (messageFile ("fallback", "Base Face"));

    // As a message file: every text is missing.
    const auto messages = folder.getChildFile ("messages_en.xml");
    for (const auto& hostile : MalformedXml::table ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + messageFile ("en", "Base Face"),
                                                    JXMLDocument::dataFileLimit))
    {
        SCOPED_TRACE (hostile.name);
        errorLog().deleteFile();
        ASSERT_TRUE (MalformedXml::writeFile (messages, hostile.bytes));

        LocalizeManager manager (1033, languageDataFile());
        EXPECT_EQ (String(), manager.getMessage ("Other/Dialog/Title"));
        EXPECT_EQ (String ("Arial"), manager.getTypefaceName ("Other/Dialog"));
        EXPECT_TRUE (log().contains ("Message file has not been parsed correctly."));
        // Compared after the manager has read the file, so a rewrite or repair of it would show.
        EXPECT_TRUE (MalformedXml::fileHolds (messages, hostile.bytes));
    }
    // Puts the valid messages back, so that only the language data is bad in the second half.
    messages.replaceWithText (messageFile ("en", "Base Face"));

    // As the language data: the English message file is read instead.
    for (const auto& hostile : MalformedXml::table (String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + languageData,
                                                    JXMLDocument::dataFileLimit))
    {
        SCOPED_TRACE (hostile.name);
        errorLog().deleteFile();
        ASSERT_TRUE (MalformedXml::writeFile (languageDataFile(), hostile.bytes));

        LocalizeManager manager (1041, languageDataFile());
        // The Japanese message file is intact, so "Title jp" here would mean the refused language
        // data had been used.
        EXPECT_EQ (String ("Title fallback"), manager.getMessage ("Other/Dialog/Title"));
        EXPECT_TRUE (log().contains ("Localize file has not been parsed correctly."));
        EXPECT_TRUE (MalformedXml::fileHolds (languageDataFile(), hostile.bytes));
    }
}

TEST (LocalizeManagerInstance, IsMadeOnceUnderConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own slot
    // without a lock.
    std::vector<LocalizeManager*> seen (8, nullptr);

    // The index is captured by value because the loop changes it while threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = LocalizeManager::getInstance(); });

    for (auto& thread : threads)
        thread.join();

    // Without this check, eight null pointers would pass the comparison below.
    ASSERT_NE (nullptr, seen[0]);

    for (auto* manager : seen)
        EXPECT_EQ (seen[0], manager);

    // The shipped files are found beside the program.
    EXPECT_EQ (File (getLanguageDataFilePath()).getSiblingFile ("language_data_en.xml").getFullPathName(),
               seen[0]->getMessageFilePath());
    EXPECT_EQ (String ("Ferrovel"), seen[0]->getMessage ("Other/Dialog/Title"));
}
