/*
 * Checks the logic behind the upload pages: the scrambled form of a remembered account, the rules
 * that enable the Next buttons, the smoothed progress, the category list and the placing of
 * trademark marks. Pages are built directly with a listener that ignores clicks; tests fill the
 * editors and then call the page's update method themselves. Some tests change static settings,
 * the current file name or the shared localize manager, and reset them for the tests that follow.
 */
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "upload/TrademarkMarks.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeUploadThread.h"
#include "upload/YouTubeUploader.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

namespace
{
/** Hears nothing: the pages only need a listener for their buttons. */
struct NoButtonListener : Button::Listener
{
    void buttonClicked (Button*) override {}
};

/** The remembered account as the settings hold it, restored after each test. */
class RememberedAccountTest : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override { clearSettings(); }

    // Runs before and after each test because the settings are static and live as long as the
    // process; a value left behind would show up in the next page built.
    static void clearSettings()
    {
        AppSetting::memorizeUsernameAndPassword = false;
        AppSetting::systemPrm1 = {};
        AppSetting::systemPrm2 = {};
    }

    NoButtonListener listener;
};
} // namespace

TEST (AccountScramble, GivesFourCapitalLettersPerCharacter)
{
    // One group of four letters per character, in order: JEON, JELN and JEPN stand for a, b and c.
    EXPECT_EQ (String ("JEONJELNJEPN"), YouTubeLogin::scramble ("abc"));
    EXPECT_EQ (String(), YouTubeLogin::scramble (""));
    EXPECT_EQ (String ("abc"), YouTubeLogin::unscramble ("JEONJELNJEPN"));
}

TEST (AccountScramble, RoundTripsAnyText)
{
    // The samples cross the edges of a code unit: 0xFF still fits in one byte, 0x100 does not, and
    // 0xFFFF is the largest value of 16 bits. If scrambling kept only the low byte, the last three
    // texts would not come back.
    const String texts[] = {
        "user@example.test", "p@ss w0rd!\"'<>&", String::fromUTF8 ("caf\xc3\xa9 \xc3\xbf"),
        String::fromUTF8 ("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"),  // above 0xFF
        String::fromUTF8 ("\xf0\x9f\x8e\xa5 movie"),                 // beyond the basic plane: two code units
        String::charToString (0xffff) + String::charToString (0x100),
    };
    for (const auto& text : texts)
    {
        const auto scrambled = YouTubeLogin::scramble (text);
        // Four runs of sixteen letters, but containsOnly takes them as one set, C to Y, so the
        // place of a letter within its group is not checked here.
        EXPECT_TRUE (scrambled.containsOnly ("JKLMNOPQRSTUVWXYEFGHIJKLMNOPQRSTCDEFGHIJKLMNOPQRFGHIJKLMNOPQRSTU")) << text;
        EXPECT_EQ (text, YouTubeLogin::unscramble (scrambled)) << text;
    }
}

TEST (AccountScramble, UnscrambleReadsWholeGroupsOnlyAndMasksStrayLetters)
{
    // A stored value the program never writes: a cut group is dropped, foreign letters give some
    // character of the group's range, never a read past the text.
    EXPECT_EQ (String ("a"), YouTubeLogin::unscramble ("JEONJE"));
    EXPECT_EQ (String ("a"), YouTubeLogin::unscramble ("JEONJ"));
    EXPECT_EQ (String(), YouTubeLogin::unscramble ("JEO"));
    EXPECT_EQ (1, YouTubeLogin::unscramble ("zz!~").length());
    // Three kana, the exclamation mark and JEON are eight characters, hence two groups. The count
    // goes by characters, not by the fourteen UTF-8 bytes.
    EXPECT_EQ (2, YouTubeLogin::unscramble (String::fromUTF8 ("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88!JEON")).length());
}

TEST_F (RememberedAccountTest, TheToggleStoresTheTypedAccountAtOnceAndClearsItAtOnce)
{
    YouTubeLogin page (&listener);
    page.getAccountEditor().setText ("camuser", false);
    // The literal is split because a hex escape takes in all hex digits that follow: the c of
    // "cret" would otherwise join \xa9.
    page.getPasswordEditor().setText (String::fromUTF8 ("s\xc3\xa9" "cret"), false);

    page.getMemorizeToggle().setToggleState (true, dontSendNotification);
    // The toggle was set without a notification, so the test asks the page to store.
    page.storeRememberedAccount();
    EXPECT_TRUE (AppSetting::memorizeUsernameAndPassword);
    EXPECT_EQ (YouTubeLogin::scramble ("camuser"), AppSetting::systemPrm1);
    EXPECT_EQ (YouTubeLogin::scramble (String::fromUTF8 ("s\xc3\xa9" "cret")), AppSetting::systemPrm2);

    page.getMemorizeToggle().setToggleState (false, dontSendNotification);
    // The same call clears the settings when the toggle is off, though both editors still hold
    // text.
    page.storeRememberedAccount();
    EXPECT_FALSE (AppSetting::memorizeUsernameAndPassword);
    EXPECT_TRUE (AppSetting::systemPrm1.isEmpty());
    EXPECT_TRUE (AppSetting::systemPrm2.isEmpty());
}

TEST_F (RememberedAccountTest, ANewPageShowsTheRememberedAccountAndEnablesNext)
{
    AppSetting::memorizeUsernameAndPassword = true;
    AppSetting::systemPrm1 = YouTubeLogin::scramble ("camuser");
    AppSetting::systemPrm2 = YouTubeLogin::scramble ("secret");

    // The settings have to be filled before this line: the page takes them over while it is built.
    YouTubeLogin page (&listener);
    EXPECT_TRUE (page.isMemorizeOn());
    EXPECT_EQ (String ("camuser"), page.getAccount());
    EXPECT_EQ (String ("secret"), page.getPassword());
    EXPECT_TRUE (page.getNextButton().isEnabled());

    // Once the editors' change notices arrive, the remembered values are still both there.
    FerrovelTest::handlePostedMessages();
    EXPECT_EQ (YouTubeLogin::scramble ("camuser"), AppSetting::systemPrm1);
    EXPECT_EQ (YouTubeLogin::scramble ("secret"), AppSetting::systemPrm2);
}

TEST_F (RememberedAccountTest, NextNeedsBothAccountAndPassword)
{
    YouTubeLogin page (&listener);
    const std::pair<const char*, const char*> cases[] = { { "", "" }, { "me", "" }, { "", "pw" }, { "me", "pw" } };
    for (auto [account, password] : cases)
    {
        page.getAccountEditor().setText (account, false);
        page.getPasswordEditor().setText (password, false);
        // Passing false to setText sends no change notice, so the button is refreshed by hand.
        page.updateNextButton();
        EXPECT_EQ (String (account).isNotEmpty() && String (password).isNotEmpty(), page.getNextButton().isEnabled())
            << account << "/" << password;
    }
}

TEST (UploadProgressSmoothing, MovesAnEighthOfTheWayAndNeverPassesTheRealValue)
{
    float shown = 0.0f;
    // The call both returns and updates shown. After 0.125, an eighth of the remaining 0.875 adds
    // 0.109375 and gives 0.234375; an eighth of the remaining 0.765625 then leads to about
    // 0.330078.
    EXPECT_FLOAT_EQ (0.125f, YouTubeUploadThread::smoothProgress (shown, 1.0f));
    EXPECT_FLOAT_EQ (0.234375f, YouTubeUploadThread::smoothProgress (shown, 1.0f));
    EXPECT_FLOAT_EQ (0.33007812f, YouTubeUploadThread::smoothProgress (shown, 1.0f));

    // A growing real value, polled: never above it, never below the last shown value.
    shown = 0.0f;
    float last = 0.0f;
    // The values may repeat but never fall. If one dropped below what is already shown, the two
    // checks in the loop could not both hold.
    for (float real : { 0.0f, 0.01f, 0.01f, 0.3f, 0.31f, 0.9f, 0.9f, 0.9f, 1.0f, 1.0f })
    {
        const float value = YouTubeUploadThread::smoothProgress (shown, real);
        EXPECT_LE (value, real);
        EXPECT_GE (value, last);
        last = value;
    }
}

TEST (UploadProgressSmoothing, AnEmptyMovieCountsAsSent)
{
    // Zero of zero has no quotient, yet it must read as complete.
    EXPECT_FLOAT_EQ (1.0f, YouTubeUploadThread::movieProgress (0, 0));
    EXPECT_FLOAT_EQ (0.5f, YouTubeUploadThread::movieProgress (51200, 102400));
    EXPECT_FLOAT_EQ (1.0f, YouTubeUploadThread::movieProgress (102401, 102401));
}

TEST (UploadDetails, NextIsEnabledOnlyForAcceptableEntries)
{
    struct Case
    {
        const char* title;
        const char* description;
        const char* tags;
        bool enabled;
    };
    // Tags are split at commas and trimmed, and each needs at least two characters: "ab, c " fails
    // on c, and "ab," on the empty tag after the comma. The title is not trimmed; it just must not
    // be empty.
    const Case cases[] = {
        { "Beach", "Waves", "ab, cd", true },
        { "Beach", "Waves", "Ferrovel", true },
        { " ", "Waves", "ab", true },       // a blank title is a title
        { "Beach", "Waves", "a", false },
        { "Beach", "Waves", "ab,", false },
        { "Beach", "Waves", "ab,,cd", false },
        { "Beach", "Waves", "ab, c ", false },
        { "Beach", "Waves", " ab ,  cd ", true },
        { "", "Waves", "ab", false },
        { "Beach", "", "ab", false },
        { "Beach", "Waves", "", false },
    };

    NoButtonListener listener;
    // One page serves all rows, so validate must also switch the button off again after an
    // accepted row.
    YouTubeInputInfo page (&listener);
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.enabled, YouTubeInputInfo::areEntriesAcceptable (c.title, c.description, c.tags)) << c.tags;
        page.getTitleEditor().setText (c.title);
        page.getDescriptionEditor().setText (c.description);
        page.getTagsEditor().setText (c.tags);
        page.validate();
        EXPECT_EQ (c.enabled, page.getNextButton().isEnabled()) << c.title << "|" << c.description << "|" << c.tags;
    }
}

TEST (UploadDetails, DefaultsArePrivateWithTheFileNameAsTitle)
{
    ApplicationState::setCurrentFileName ("clip 01.mov");
    NoButtonListener listener;
    YouTubeInputInfo page (&listener);
    // These values differ from the defaults, so that setDefaults is seen to overwrite them.
    page.getTitleEditor().setText ("other");
    page.getPublicToggle().setToggleState (true, dontSendNotification);

    page.setDefaults();
    EXPECT_EQ (String ("clip 01.mov"), page.getTitle());
    EXPECT_EQ (String ("JEXA Trovik"), page.getDescription());
    EXPECT_EQ (String ("Ferrovel"), page.getTags());
    EXPECT_TRUE (page.isPrivate());
    EXPECT_TRUE (page.getNextButton().isEnabled());
    EXPECT_EQ (String(), page.getCategoryTerm());  // no category document yet
    ApplicationState::setCurrentFileName ({});
}

TEST (UploadCategories, TakesAssignableCategoriesByAttributePosition)
{
    // The first attribute goes to terms and the second to labels, whatever they are called. A
    // category without the assignable child, such as Old, is skipped.
    const String document =
        "<cats xmlns:yt=\"urn:test\"><c term=\"Film\" label=\"Film and Animation\"><yt:assignable/></c>"
        "<c label=\"Autos and Vehicles\" term=\"Autos\"><yt:assignable/></c>"  // by position, not by name
        "<c term=\"Old\" label=\"Old\"/>"
        "<c term=\"Blank\" label=\"\"><yt:assignable/></c>"                  // no label: left out of both lists
        "<c term=\"Music\" label=\"Music\"><yt:assignable/></c></cats>";
    StringArray terms, labels;
    ASSERT_TRUE (YouTubeInputInfo::readCategories (document, terms, labels));
    // Both lists keep the same order and length, so one index finds both values of a category.
    EXPECT_EQ (StringArray ({ "Film", "Autos and Vehicles", "Music" }), terms);
    EXPECT_EQ (StringArray ({ "Film and Animation", "Autos", "Music" }), labels);
}

TEST (UploadCategories, ANonXmlDocumentGivesNoCategories)
{
    // An unclosed page, an empty reply and a plain line: each is refused, with nothing added to
    // either list.
    for (const String document : { "<html><body>Service Unavailable", "", "Error=Unavailable\n" })
    {
        StringArray terms, labels;
        EXPECT_FALSE (YouTubeInputInfo::readCategories (document, terms, labels)) << document;
        EXPECT_TRUE (terms.isEmpty());
        EXPECT_TRUE (labels.isEmpty());
    }
}

// Every line of the upload pages that names the service, in both languages: a mark follows each
// occurrence of the name, and no mark lies over the text before or after it.
TEST (UploadTrademarkMarks, FollowTheServicesNameAndOverlapNoText)
{
    const char* const paths[] = { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount1",
                                  "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount2",
                                  "Area/Work/Upload/SiteSelect/RegisterYouTubeAccount",
                                  "Area/Work/Upload/YouTubeUploadResult/HasBeenUploaded",
                                  "Area/Work/Upload/YouTubeUploadResult/LinkToOpen" };
    // Counts the marks over both languages; without it the test would pass even if no text held
    // the name.
    int namesSeen = 0;

    for (const int lcid : { 1041, 1033 })
    {
        LocalizeManager language (lcid, File (getLanguageDataFilePath()));
        auto* previous = LocalizeManager::exchangeInstanceForTesting (&language);
        const auto font = language.getFont ("Main").withHeight (12.0f).boldened();

        for (const auto* path : paths)
        {
            const auto text = language.getMessage (path);
            SCOPED_TRACE (text);
            const auto pieces = TrademarkMarks::layOut (text, font, 240.0f);

            String joined;
            int marks = 0;
            // Right edge of the piece before. It starts at the x given to layOut, so the first
            // piece may not begin left of that.
            float end = 240.0f;
            for (size_t i = 0; i < pieces.size(); ++i)
            {
                EXPECT_GE (pieces[i].x, end - 0.01f) << "piece " << i << " lies over the one before";
                end = pieces[i].x + pieces[i].width;
                if (pieces[i].isMark)
                {
                    ++marks;
                    ASSERT_GT (i, 0u);
                    EXPECT_TRUE (pieces[i - 1].text.endsWith (TrademarkMarks::serviceName));
                }
                else
                {
                    joined << pieces[i].text;
                    EXPECT_NEAR (font.getStringWidthFloat (pieces[i].text), pieces[i].width, 0.01f);
                }
            }
            // Joined without the marks, the pieces give back the whole text: nothing is lost or
            // doubled.
            EXPECT_EQ (text, joined);
            // Removing the name shortens the text by its length once per occurrence, so two
            // occurrences call for two marks.
            EXPECT_EQ (text.length() - text.replace (TrademarkMarks::serviceName, "").length(),
                       marks * String (TrademarkMarks::serviceName).length());
            namesSeen += marks;
        }
        // The local manager ends with this pass of the loop, so the shared instance must stop
        // pointing to it first.
        LocalizeManager::exchangeInstanceForTesting (previous);
    }
    EXPECT_GE (namesSeen, 4);  // the texts do name the service
}
