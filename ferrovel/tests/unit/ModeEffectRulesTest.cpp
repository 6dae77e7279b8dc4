/*
 * Tests the rules of the effect page: layout, progress arguments, which menu choices enable saving
 * or count as unsaved, looping, the sound extension, file operations and button pictures. Most
 * tests run a table of cases against a ModeEffect, either through its static functions or by
 * changing its menus and reading the state that results. Choices are made with synchronous
 * notifications, so the mode has reacted by the time a helper returns. The picture test swaps the
 * global LocalizeManager while it runs and puts the old one back.
 */
#include "effects/ModeEffect.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/AppFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <BinaryData.h>

namespace
{
/** Chooses menu entries as the user does (the mode hears the change). */
void chooseEffects (ModeEffect& mode, int reverb, int mastering, int normalize)
{
    // Menu indexes count from 0 and combo box IDs from 1, because the toolkit uses ID 0 for no
    // selection; index 0 is the entry without an effect.
    const int indexes[] { reverb, mastering, normalize };
    for (int k = 0; k < ModeEffect::menuCount; ++k)
        mode.getMenu (k).getComboBox().setSelectedId (indexes[k] + 1, sendNotificationSync);
}
} // namespace

TEST (ModeEffectRules, TheMenusAndButtonsFollowThePageWidth)
{
    struct Case
    {
        int width, height;
        int menuWidth, x0;
    };
    const Case cases[] {
        { 800, 500, 180, 63 },
        { 696, 400, 180, 11 },   // the narrowest page with the widest menus
        { 600, 500, 147, 13 },
        { 602, 450, 148, 12 },   // 12.5 is truncated
    };

    // One mode goes through all sizes, so a layout that depended on the previous size would show
    // up.
    ModeEffect mode;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        mode.setSize (c.width, c.height);

        for (int k = 0; k < ModeEffect::menuCount; ++k)
        {
            // Menus stand 3 apart. On the 800 by 500 page the second one starts at 63 + 183 = 246,
            // with its top at 420.
            EXPECT_EQ (mode.getMenu (k).getBounds(), Rectangle<int> (c.x0 + k * (c.menuWidth + 3), c.height - 80, c.menuWidth, 45));
            EXPECT_EQ (mode.getMenu (k).getComboBox().getWidth(), c.menuWidth);
        }
        // Three menus and two gaps end at x0 + 3 * menuWidth + 6, which leaves 35 before the
        // buttons: 63 + 540 + 41 = 644 on the widest page.
        const int buttonX = c.x0 + 3 * c.menuWidth + 41;
        EXPECT_EQ (mode.getAuditionButton().getBounds(), Rectangle<int> (buttonX, c.height - 80, 86, 28));
        EXPECT_EQ (mode.getSaveButton().getBounds(), Rectangle<int> (buttonX, c.height - 42, 86, 28));
        // The movie area ends at height - 97, so 17 remain free above the menus.
        EXPECT_EQ (mode.getMovieContainer().getBounds(), Rectangle<int> (8, 36, c.width - 16, c.height - 133));
    }

    // The sound picture keeps its size whatever the page was last set to.
    EXPECT_EQ (mode.getSoundPicture().getWidth(), 320);
    EXPECT_EQ (mode.getSoundPicture().getHeight(), 240);
}

TEST (ModeEffectRules, TheProgressProgramIsToldThePaceAndThePlaceOverTheMainWindow)
{
    struct Case
    {
        const char* name;
        int operation;   // 3 movie, 4 sound, anything else the audition
        double seconds;
        const char* text;
    };
    // The place is that of a 350 by 150 window centred over the main one: 100 + (1000 - 350) / 2 =
    // 425 and 50 + (700 - 150) / 2 = 325. The pace starts at 6 for an empty movie. A movie save of
    // 60 s has reached 11 and stays there at 71.99 s, while the same length gives 9 for a sound
    // and 6 for the audition.
    const Case cases[] {
        { "movie save", FileOperationType::saveAsMovie, 60.0, "11_425_325_EffectProcessingMessage_Face Name" },
        { "sound save", FileOperationType::saveAsSound, 60.0, "9_425_325_EffectProcessingMessage_Face Name" },
        { "audition", 0, 60.0, "6_425_325_EffectProcessingMessage_Face Name" },
        { "movie save just under a step", FileOperationType::saveAsMovie, 71.99, "11_425_325_EffectProcessingMessage_Face Name" },
        { "empty movie", FileOperationType::saveAsMovie, 0.0, "6_425_325_EffectProcessingMessage_Face Name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int pace = ModeEffect::progressPaceFor (c.operation, c.seconds);
        // The font name goes in unchanged, space included. With a main window 301 wide at x = 10,
        // as in the last check, -49 / 2 becomes -24 and x is -14.
        EXPECT_EQ (ModeEffect::makeProgressArguments (pace, { 100, 50, 1000, 700 }, "Face Name"), c.text);
    }

    // A main window narrower than the progress window: halves truncated towards zero.
    EXPECT_EQ (ModeEffect::makeProgressArguments (6, { 10, 20, 301, 99 }, "F"), "6_-14_-5_EffectProcessingMessage_F");
}

TEST (ModeEffectRules, SaveIsEnabledExactlyWhenSomeEffectIsChosen)
{
    struct Case
    {
        int reverb, mastering, normalize;
        bool saveEnabled, auditionProcessed;
    };
    // The rows run in order on one mode, so the last proves that Save is disabled again once the
    // choices are taken back.
    const Case cases[] {
        { 0, 0, 0, false, false },
        { 0, 0, 2, true, false },    // Normalize alone is saved but not auditioned processed
        { 1, 0, 0, true, true },
        { 0, 3, 0, true, true },
        { 4, 5, 3, true, true },
        { 0, 0, 0, false, false },   // back to nothing
    };

    ModeEffect mode;
    EXPECT_FALSE (mode.getSaveButton().isEnabled());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.reverb) + "/" + String (c.mastering) + "/" + String (c.normalize));
        chooseEffects (mode, c.reverb, c.mastering, c.normalize);
        EXPECT_EQ (mode.getSaveButton().isEnabled(), c.saveEnabled);
        // Only reverb and mastering count for the audition, whereas any of the three menus enables
        // Save.
        EXPECT_EQ (mode.isAuditionEffectSelected(), c.auditionProcessed);
    }
}

TEST (ModeEffectRules, UnsavedSettingsAreChoicesThatDifferFromTheLastSave)
{
    struct Case
    {
        const char* name;
        int saved[3];
        int now[3];
        bool unsaved;
    };
    // A difference from the last save is not enough: with all menus back at nothing there is no
    // effect left to lose, so the result is false.
    const Case cases[] {
        { "nothing chosen", { 0, 0, 0 }, { 0, 0, 0 }, false },
        { "a choice after no save", { 0, 0, 0 }, { 1, 0, 0 }, true },
        { "the saved choice", { 2, 1, 3 }, { 2, 1, 3 }, false },
        { "one menu changed since the save", { 2, 1, 3 }, { 2, 1, 2 }, true },
        { "back to nothing after a save", { 2, 1, 3 }, { 0, 0, 0 }, false },
        { "Normalize alone", { 0, 0, 0 }, { 0, 0, 1 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new mode for each case, so that no saved selection carries over.
        ModeEffect mode;
        chooseEffects (mode, c.saved[0], c.saved[1], c.saved[2]);
        // Remembers the menus as they stand, so it has to come between the two rounds of choices.
        mode.rememberSavedSelection();
        chooseEffects (mode, c.now[0], c.now[1], c.now[2]);
        EXPECT_EQ (mode.hasUnsavedEffectSettings(), c.unsaved);
    }
}

TEST (ModeEffectRules, TheLoopRestartsThirtyMillisecondsBeforeItsEnd)
{
    struct Case
    {
        double position, length;
        bool restarts;
    };
    // The limit itself counts: 19.97 of 20 restarts and 19.96 does not. A position past the end
    // restarts too, as does a length of 0.
    const Case cases[] {
        { 19.97, 20.0, true }, { 19.96, 20.0, false }, { 25.0, 20.0, true },
        { 29.97, 30.0, true }, { 29.9, 30.0, false }, { 0.0, 0.0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModeEffect::shouldRestartAudition (c.position, c.length), c.restarts) << c.position << " of " << c.length;
}

TEST (ModeEffectRules, ASoundSaveFollowsTheCaseOfTheSourceExtension)
{
    struct Case
    {
        const char* source;
        const char* extension;
    };
    // The result is a wav whatever the source was; only the case is taken over. One capital in the
    // extension makes it upper case, so .Mov gives .WAV.
    const Case cases[] {
        { "/m/clip.mov", ".wav" }, { "/m/CLIP0001.MOV", ".WAV" }, { "/m/Clip.Mov", ".WAV" },
        { "/m/tone.wav", ".wav" }, { "/m/TONE.MP3", ".WAV" }, { "/m/song.m4a", ".wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModeEffect::soundSaveExtension (File (c.source)), c.extension) << c.source;
}

TEST (ModeEffectRules, OperationsOtherThanSavingAreNotHandledAndTouchNothing)
{
    const File temp (getTempFolderPath (false));
    // Temp folder and log are removed first, so that finding either afterwards proves that the
    // mode created it.
    temp.deleteRecursively();
    const auto log = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    log.deleteFile();

    ModeEffect mode;
    for (int operation : { 1, 2 })
    {
        const auto destination = FerrovelTest::TestEnvironment::get().makeScratchFolder ("effect-other").getChildFile ("x.mov");
        EXPECT_EQ (mode.manageFile (operation, destination.getFullPathName()), FileOperationType::notHandled);
        EXPECT_FALSE (destination.exists());
    }
    EXPECT_FALSE (temp.exists());
    EXPECT_FALSE (log.exists());

    // Outside the known operations the mode logs the request.
    EXPECT_EQ (mode.manageFile (9, "/x"), FileOperationType::notHandled);
    // An unknown operation returns the same value as the two above, so the log line is the only
    // sign that tells them apart.
    EXPECT_TRUE (log.loadFileAsString().contains ("ModeEffect::manageFile() : ERROR FileOperationType"));
}

TEST (ModeEffectRules, TheButtonPicturesFollowTheLanguage)
{
    auto pictureOf = [] (const Drawable* drawable)
    {
        // A null drawable, or one that is not an image, gives an invalid Image, which samePixels
        // never accepts.
        const auto* image = dynamic_cast<const DrawableImage*> (drawable);
        return image != nullptr ? image->getImage() : Image();
    };
    auto shipped = [] (const String& name)
    {
        int size = 0;
        // Embedded resources are named with underscores for dots: effect_save_en_normal.png is
        // found as effect_save_en_normal_png. An unknown name gives nullptr.
        const auto* data = BinaryData::getNamedResource (name.replaceCharacter ('.', '_').toRawUTF8(), size);
        return data != nullptr ? ImageCache::getFromMemory (data, size) : Image();
    };
    auto samePixels = [] (const Image& a, const Image& b)
    {
        // Two invalid images do not count as equal, or a missing resource would match a missing
        // button picture. Equal bounds are needed before the pixels can be compared one by one.
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (const auto& [localeId, language] : { std::pair<int32, String> { 1041, "jp" }, std::pair<int32, String> { 1033, "en" } })
    {
        SCOPED_TRACE (language);
        LocalizeManager manager (localeId, File (getLanguageDataFilePath()));
        // Has to happen before the mode is constructed, so that its buttons are made in the
        // language under test.
        auto* previous = LocalizeManager::exchangeInstanceForTesting (&manager);
        {
            // The inner block destroys the mode while the exchanged manager is still in place.
            ModeEffect mode;
            auto& audition = mode.getAuditionButton();
            auto& save = mode.getSaveButton();
            EXPECT_EQ (audition.getName(), "Audition");
            EXPECT_EQ (save.getName(), "Save");
            EXPECT_TRUE (audition.getClickingTogglesState());
            EXPECT_TRUE (samePixels (pictureOf (audition.getNormalImage()), shipped ("effect_audition_" + language + "_normal.png")));
            EXPECT_TRUE (samePixels (pictureOf (audition.getDownImage()), shipped ("effect_audition_" + language + "_on.png")));
            // Set without notification, so the click handling does not start an audition. The
            // getter for the normal picture follows the toggle state, so the same call now has to
            // give the other picture.
            audition.setToggleState (true, dontSendNotification);   // on: the second picture
            EXPECT_TRUE (samePixels (pictureOf (audition.getNormalImage()), shipped ("effect_audition_" + language + "_on.png")));
            EXPECT_TRUE (samePixels (pictureOf (save.getNormalImage()), shipped ("effect_save_" + language + "_normal.png")));
            EXPECT_TRUE (samePixels (pictureOf (save.getDownImage()), shipped ("effect_save_" + language + "_pressed.png")));
            EXPECT_EQ (pictureOf (save.getNormalImage()).getBounds(), Rectangle<int> (0, 0, 86, 28));
        }
        // The manager is local to this turn, so the previous instance must be back before it is
        // destroyed.
        LocalizeManager::exchangeInstanceForTesting (previous);
    }
}
