/*
 * Checks how the effect mode saves a processed movie or sound and what it does when the user
 * leaves with an unsaved choice. Each test copies a generated recording, opens it in a screen,
 * chooses effects and lets a scripted user answer the dialogs. The save is started by the button,
 * by manageFile() or by canChangeMode(), and the checks follow at once, so the work must be done
 * when the call returns. Successful saves are compared with the source; failed ones must leave no
 * output, keep the choice unsaved and put the player back on the source.
 */
#include "gui/EffectModeTestSupport.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "support/CategoryDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedMessageFile.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

using namespace EffectModeTest;

namespace
{
String effectSaveText (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

/** The video service answers on loopback while this lives, so the connection check passes. */
struct AnsweringService
{
    AnsweringService()
    {
        // The uploader is dropped before the service changes and again after it is put back, so no
        // instance stays on with a service set at another time.
        YouTubeUploader::deleteInstance();
        // Works on a copy and changes only the address of the categories, so the other settings
        // stay as they were.
        auto service = before;
        service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }
    ~AnsweringService()
    {
        YouTubeService::setCurrent (before);
        YouTubeUploader::deleteInstance();
    }

    // Member initialisers run before the constructor's body, so this holds the service as it was
    // before the swap, and the server below is already up when its address is read.
    YouTubeService before = YouTubeService::current();
    // Every request gets the same answer, a 200 with a document of one category, whatever its
    // path.
    FerrovelTest::LoopbackHttpServer server { [] (const FerrovelTest::LoopbackHttpServer::Request&) {
        return FerrovelTest::LoopbackHttpServer::Response::http (200, FerrovelTest::oneCategoryDocument);
    } };
};
} // namespace

TEST (ModeEffectSave, AMovieSaveKeepsEveryPictureAndTheDurationWithTheProcessedSound)
{
    const auto source = sourceIn ("save-movie", "CLIP0001.MOV", recording (150, 1.0));
    const auto target = freshFolder ("saved-effects");
    Screen screen (source);
    screen.choose (ModeEffect::reverbMenu, 2);
    screen.choose (ModeEffect::normalizeMenu, 1);
    EXPECT_TRUE (screen.mode.hasUnsavedEffectSettings());

    ScriptedUser user;
    // The scripted answer to the destination dialog: confirmed or not, sound only or not, and the
    // folder. It has to be set before the click that opens the dialog.
    user.destination = { true, false, target };
    FerrovelTest::clickThroughPeer (screen.mode.getSaveButton());

    EXPECT_EQ (user.dialogs, 1);
    // The source has pictures, so the user may choose between the whole movie and its sound.
    EXPECT_TRUE (user.onlySoundWasEnabled);
    EXPECT_TRUE (user.messages.isEmpty());
    const auto saved = target.getChildFile ("CLIP0001.MOV");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (screen.lastSaved(), saved);

    // The effects concern the sound alone, so the pictures have to come through unchanged.
    expectSamePictures (saved, source);
    const auto before = soundOf (source), after = soundOf (saved);
    // The number of samples must stay the same, so the reverb may fill the silence but not
    // lengthen the movie. The inequality below then shows that the samples were really processed.
    ASSERT_EQ (after.size(), before.size());
    EXPECT_NE (after, before);
    EXPECT_GT (meanLevel (after, 1.2, 2.0), 1.0e-4);   // the reverb's tail in the source's silence

    // The player is back on the source; the saved choice is no longer unsaved.
    EXPECT_EQ (screen.playing(), source);
    EXPECT_FALSE (screen.mode.hasUnsavedEffectSettings());
    EXPECT_FALSE (screen.mode.isBusyNow());
    // Painting is forced here because the dimmer may stay up until the page is next painted.
    screen.mode.createComponentSnapshot (screen.mode.getLocalBounds());
    EXPECT_FALSE (screen.requests.dimmed);
    EXPECT_TRUE (screen.mode.getMovie().isVisible());
    EXPECT_TRUE (noProgressProgramLeft());
}

TEST (ModeEffectSave, ASoundSaveWritesAProcessedWavNamedAfterTheSource)
{
    const auto wav = soundRecording();

    struct Case
    {
        const char* name;
        const char* file;
        bool movie;
        bool onlySound;      // the dialog's toggle
        const char* saved;
    };
    // The extension follows the case of the source's: clip.mov gives clip.wav and CLIP0001.MOV
    // gives CLIP0001.WAV. In the third row the toggle is off, yet a sound file is still saved as a
    // sound.
    const Case cases[] {
        { "movie, lower case", "clip.mov", true, true, "clip.wav" },
        { "movie, upper case", "CLIP0001.MOV", true, true, "CLIP0001.WAV" },
        { "sound file, always a sound", "tone.wav", false, false, "tone.wav" },
        { "sound file, upper case", "TONE.WAV", false, true, "TONE.WAV" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("save-sound", c.file, c.movie ? recording (90, 1.0) : wav);
        const auto target = freshFolder ("saved-sounds");
        Screen screen (source);
        screen.choose (ModeEffect::reverbMenu, 2);

        ScriptedUser user;
        user.destination = { true, c.onlySound, target };
        // Cleared before the save, so a working file found afterwards can only come from this
        // save.
        temporaryFolder().deleteRecursively();
        FerrovelTest::clickThroughPeer (screen.mode.getSaveButton());

        // A sound file leaves nothing to choose, so its toggle is disabled.
        EXPECT_EQ (user.onlySoundWasEnabled, c.movie);
        const auto saved = target.getChildFile (c.saved);
        ASSERT_TRUE (saved.existsAsFile());
        EXPECT_EQ (screen.lastSaved(), saved);
        EXPECT_GT (meanLevel (wavSamples (saved), 1.2, 2.0), 1.0e-4);
        // Processed in the temporary folder and moved: no working file left there or beside the result.
        EXPECT_FALSE (temporaryFolder().getChildFile ("tmpwave.wav").exists());
        // Exactly one file: the result, with nothing beside it.
        EXPECT_EQ (target.findChildFiles (File::findFiles, false, "*").size(), 1);
        EXPECT_EQ (screen.playing(), source);
        EXPECT_TRUE (user.messages.isEmpty());
    }
}

TEST (ModeEffectSave, AFailedChainOrNoFolderFailsTheSaveAndLeavesNothing)
{
    // A Reverb entry the presets do not hold: the chain refuses to run.
    FerrovelTest::ScopedMessageFile messages ("effect-extra-entry", { { "<Item>Echo</Item>", "<Item>Echo</Item><Item>Unknown</Item>" } });
    // If the text to be replaced were not in the message file, the menu would keep its usual
    // entries and the test would prove nothing.
    ASSERT_TRUE (messages.getMissing().isEmpty());

    struct Case
    {
        const char* name;
        bool onlySound;
        bool folderGiven;
    };
    // The first two rows fail for a movie and for a sound with a good destination; the third
    // passes an empty path.
    const Case cases[] {
        { "movie", false, true },
        { "sound", true, true },
        { "no folder", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("save-fails", "CLIP0001.MOV", recording (90, 1.0));
        const auto target = freshFolder ("not-saved");
        Screen screen (source);
        screen.choose (ModeEffect::reverbMenu, 5);

        ScriptedUser user;
        user.destination = { true, c.onlySound, c.folderGiven ? target : File() };
        const auto destination = target.getChildFile (c.onlySound ? "CLIP0001.WAV" : "CLIP0001.MOV");
        // Called directly and not by the button, because the result code is part of what is
        // tested.
        const int result = screen.mode.manageFile (c.onlySound ? FileOperationType::saveAsSound : FileOperationType::saveAsMovie,
                                                   c.folderGiven ? destination.getFullPathName() : String());

        EXPECT_EQ (result, FileOperationType::failed);
        EXPECT_TRUE (user.messages.contains (effectSaveText ("Other/Dialog/ErrSave_movie")));
        // Counts folders as well as files, so a half-written result under any name would be
        // noticed.
        EXPECT_EQ (target.getNumberOfChildFiles (File::findFilesAndDirectories, "*"), 0);
        EXPECT_TRUE (ApplicationState::getLastSavedFileName().isEmpty());
        // The choice stays unsaved after a failure, so the user is still asked about it when
        // leaving.
        EXPECT_TRUE (screen.mode.hasUnsavedEffectSettings());
        EXPECT_EQ (screen.playing(), source);
        EXPECT_TRUE (noProgressProgramLeft());
    }
}

namespace
{
/** A copy of the movie whose sound track lists no sample: the track keeps its format and duration,
    but its sample tables (times, chunks, sizes, offsets) are emptied in place. */
File withoutSoundSamples (const File& movie, const File& copy)
{
    auto bytes = MovieFixtures::readBytes (movie.getFullPathName().toStdString());
    // Returns the offset of the first place at or after the given one where the four characters of
    // the type stand, or the size of the data when there is none.
    const auto findFrom = [&bytes] (size_t from, const char* type)
    {
        const auto at = std::search (bytes.begin() + (long) from, bytes.end(), type, type + 4);
        return (size_t) (at - bytes.begin());
    };
    const auto setWord = [&bytes] (size_t at, uint32_t value)
    {
        // Writes the highest byte first, as QuickTime files store their numbers: the shifts are
        // 24, 16, 8 and 0. Bytes are overwritten and never inserted, so box sizes and offsets
        // elsewhere in the file stay valid.
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (uint8_t) (value >> (24 - 8 * i));
    };

    // Searching onward from the handler passes over the tables of a picture track stored earlier,
    // which must keep its samples.
    const auto soundTrack = findFrom (0, "soun");   // the sound track's handler, before its sample tables
    EXPECT_LT (soundTrack, bytes.size());
    // The count of entries follows the box's type and its version and flags (stsz: after the sample size).
    for (const auto* table : { "stts", "stsc", "stco" })
        setWord (findFrom (soundTrack, table) + 8, 0);
    // With the type at p, four bytes of type, four of version and flags and four of sample size
    // come first, so the count stands at p + 12. In the other tables it is at p + 8.
    setWord (findFrom (soundTrack, "stsz") + 12, 0);
    EXPECT_TRUE (MovieFixtures::writeBytes (copy.getFullPathName().toStdString(), bytes));
    return copy;
}
} // namespace

// A sound track that decodes to no samples would be "saved" as a WAV of a header only, or as a movie
// without its sound: the save fails as any other and writes nothing.
TEST (ModeEffectSave, ASoundTrackWithoutSamplesFailsTheSaveAndLeavesNothing)
{
    const auto original = withoutSoundSamples (sourceIn ("save-no-samples-source", "CLIP0001.MOV", recording (30)),
                                               fixtureFolder().getChildFile ("no-sound-samples.mov"));
    // Makes sure that the altered movie really decodes to no samples; otherwise the saves below
    // would have no reason to fail.
    ASSERT_TRUE (soundOf (original).empty());

    struct Case { const char* name; int type; const char* saved; };
    const Case cases[] {
        { "movie", FileOperationType::saveAsMovie, "CLIP0001.MOV" },
        { "sound", FileOperationType::saveAsSound, "CLIP0001.WAV" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own copy, because the altered movie is made only once.
        const auto source = SaveFlowTest::copyIntoMediaFolder (original, "save-no-samples", "CLIP0001.MOV");
        const auto target = freshFolder ("not-saved");
        Screen screen (source);
        screen.choose (ModeEffect::reverbMenu, 2);
        // Emptied first because the check below counts every file in it.
        temporaryFolder().deleteRecursively();

        ScriptedUser user;
        const int result = screen.mode.manageFile (c.type, target.getChildFile (c.saved).getFullPathName());

        EXPECT_EQ (result, FileOperationType::failed);
        // Compares the whole list: the user sees this one message and no second one.
        EXPECT_EQ (user.messages, StringArray (effectSaveText ("Other/Dialog/ErrSave_movie"))) << user.messages.joinIntoString ("\n");
        EXPECT_EQ (target.getNumberOfChildFiles (File::findFilesAndDirectories, "*"), 0);
        EXPECT_EQ (temporaryFolder().getNumberOfChildFiles (File::findFiles, "*"), 0)
            << temporaryFolder().findChildFiles (File::findFiles, false, "*").getFirst().getFileName();
        EXPECT_TRUE (ApplicationState::getLastSavedFileName().isEmpty());
        EXPECT_TRUE (screen.mode.hasUnsavedEffectSettings());
        EXPECT_EQ (screen.playing(), source);
        EXPECT_TRUE (noProgressProgramLeft());
    }
}

TEST (ModeEffectSave, TheUploadLimitsCountTheDurationWithTenMillisecondsAndTheFileSize)
{
    struct Case
    {
        double seconds;
        bool passes;
    };
    // The limit is 900 s plus 10 ms. 900.005 lies below 900.01 and passes, 900.02 lies above it
    // and fails.
    for (const auto& c : { Case { 900.005, true }, Case { 900.02, false } })
    {
        SCOPED_TRACE (c.seconds);
        MovieFixtures::Recipe sound;
        sound.audioCodec = "pcm_s16le";
        // One channel of 16-bit samples at 8000 a second makes 16000 bytes a second, about 14.4 MB
        // for 900 s. That is far below the size limit, so only the duration can decide.
        sound.sampleRate = 8000;
        sound.channels = 1;
        sound.audioSeconds = c.seconds;
        const auto source = sourceIn ("limits", "LONG.MOV", sound);
        Screen screen (source);
        // The loaded duration must be right to a millisecond, since the passing case is only 5 ms
        // away from the limit.
        ASSERT_NEAR (screen.mode.getMovie().getMovieDuration(), c.seconds, 1.0e-3);

        ScriptedUser user;
        EXPECT_EQ (screen.mode.checkUploadLimits (false), c.passes);
        EXPECT_EQ (user.messages.contains (effectSaveText ("Other/Dialog/CanYouTubeUploadLimitDuration")), ! c.passes);
    }

    // A file over 2,000,000,000 bytes (sparse: the size counts, not the blocks) fails unless skipped.
    const auto source = sourceIn ("size-limit", "CLIP0001.MOV", recording (30));
    // The screen loads the recording while it is still small; the file grows only afterwards.
    Screen screen (source);
    {
        FileOutputStream out (source);
        ASSERT_TRUE (out.openedOk());
        // Seeking to 2,000,000,000 and writing one byte gives a size of 2,000,000,001, the
        // smallest that is over the limit. The block closes the stream, so the size is final
        // before it is checked.
        ASSERT_TRUE (out.setPosition (2000000000));
        out.writeByte (0);
    }
    ScriptedUser user;
    // The argument true leaves out the size check, so the same file passes here and fails in the
    // next line.
    EXPECT_TRUE (screen.mode.checkUploadLimits (true));
    EXPECT_FALSE (screen.mode.checkUploadLimits (false));
    EXPECT_TRUE (user.messages.contains (effectSaveText ("Other/Dialog/CanYouTubeUploadLimitSize")));
    // Hidden first, so the mode is done with the file before it is deleted. The deletion keeps a
    // file of this apparent size from staying behind.
    screen.mode.setVisible (false);
    source.deleteFile();
}

TEST (ModeEffectSave, LeavingTheModeAsksSavesOrDropsAsAnswered)
{
    // The cases that go to the upload need the connection check to pass, so the service must be
    // answering before the first of them.
    AnsweringService service;

    struct Case
    {
        const char* name;
        int newMode;
        bool filePresent;
        bool unsaved;
        int answer;              // 0 Yes, 1 No, 2 Cancel
        bool dialogOk;
        bool pictureFails;       // the saved movie's cache picture cannot be written
        // Whether the change of mode may go ahead. False keeps the user in the effect mode.
        bool expectedResult;
        int expectedQuestions;
        bool expectedSaved;
        bool expectedSelected;   // the saved file became the current file
    };
    // A saved file becomes current for the edit and upload modes, which go on working with it, but
    // not for the thumbnails. With the file gone, leaving for the thumbnails is allowed while the
    // edit mode is refused. A picture that cannot be written counts as a failed save, so the movie
    // does not stay either.
    const Case cases[] {
        { "nothing unsaved", ModeType::thumbnail, true, false, 0, true, false, true, 0, false, false },
        { "the enlarged view drops the choice", ModeType::enlargeView, true, true, 0, true, false, true, 0, false, false },
        { "file gone, thumbnails", ModeType::thumbnail, false, true, 0, true, false, true, 0, false, false },
        { "file gone, edit", ModeType::edit, false, true, 0, true, false, false, 0, false, false },
        { "No", ModeType::edit, true, true, 1, true, false, true, 1, false, false },
        { "No for the upload still checks the limits", ModeType::upload, true, true, 1, true, false, true, 1, false, false },
        { "Cancel", ModeType::thumbnail, true, true, 2, true, false, false, 1, false, false },
        { "Yes, dialog cancelled", ModeType::edit, true, true, 0, false, false, false, 1, false, false },
        { "Yes for the thumbnails", ModeType::thumbnail, true, true, 0, true, false, true, 1, true, false },
        { "Yes for the edit mode", ModeType::edit, true, true, 0, true, false, true, 1, true, true },
        { "Yes for the upload", ModeType::upload, true, true, 0, true, false, true, 1, true, true },
        { "Yes, the picture fails", ModeType::edit, true, true, 0, true, true, false, 1, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("leaving", "CLIP0001.MOV", recording (60, 1.0));
        const auto target = freshFolder ("left-to");
        const auto saved = target.getChildFile ("CLIP0001.MOV");
        Screen screen (source);
        if (c.unsaved)
            screen.choose (ModeEffect::masteringMenu, 1);

        // No cache picture of an earlier case; for the failing picture a folder in its place.
        ModeBase::setLastSavedFile (saved);
        // The picture's path is derived from the last saved file, so the expected result is named
        // as such for a moment just to learn it.
        const auto picture = ModeBase::getLastSavedThumbnailFile();
        picture.deleteRecursively();
        if (c.pictureFails)
            ASSERT_TRUE (picture.getChildFile ("keep").create());   // a folder that is not empty
        const auto earlier = File (getMediaFolderPath()).getChildFile ("earlier.mov");
        // A name that no case saves to, so the check below can tell an untouched entry from a new
        // one.
        ModeBase::setLastSavedFile (earlier);
        // Removed only after the screen has loaded it and the effect has been chosen, as when a
        // file vanishes during work.
        if (! c.filePresent)
            source.deleteFile();

        ScriptedUser user;
        user.confirmAnswer = c.answer;
        user.destination = { c.dialogOk, false, target };
        const bool result = screen.mode.canChangeMode (c.newMode);

        EXPECT_EQ (result, c.expectedResult);
        EXPECT_EQ (user.questions, c.expectedQuestions);
        if (user.dialogs > 0)   // the upload takes a movie: no sound-only toggle on the way there
            EXPECT_EQ (user.toggleWasShown, c.newMode != ModeType::upload);
        EXPECT_FALSE (screen.mode.isBusyNow());
        EXPECT_FALSE (screen.mode.isSavingOnTheWayOut());
        // The dimmer is gone at the latest with the next painting of the page.
        screen.mode.createComponentSnapshot (screen.mode.getLocalBounds());
        EXPECT_FALSE (screen.requests.dimmed);
        EXPECT_EQ (saved.existsAsFile(), c.expectedSaved);
        EXPECT_EQ (screen.lastSaved(), c.expectedSaved ? saved : earlier);
        const auto current = ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName());
        // Unless the saved file was selected, the source must still be current, even where the
        // file itself is gone.
        EXPECT_EQ (current, c.expectedSelected ? saved : source);
        if (c.expectedSaved)
        {
            EXPECT_TRUE (ModeBase::getLastSavedThumbnailFile().existsAsFile());
            EXPECT_FALSE (screen.mode.hasUnsavedEffectSettings());
        }
        if (c.pictureFails)
            EXPECT_TRUE (user.messages.contains (effectSaveText ("Other/Dialog/ErrSave_movie")));
        if (! c.filePresent && c.newMode == ModeType::edit)
            EXPECT_TRUE (user.messages.contains (effectSaveText ("Other/Dialog/ErrFileDoesNotExist")));
        // The folder put in the picture's place is removed again, so that it cannot block a later
        // save of the same name.
        if (c.pictureFails)
            picture.deleteRecursively();
        EXPECT_TRUE (noProgressProgramLeft());
    }
}

TEST (ModeEffectSave, TheLastSavesChoiceAsksNothingOnTheWayOut)
{
    const auto source = sourceIn ("saved-then-left", "CLIP0001.MOV", recording (60, 1.0));
    const auto target = freshFolder ("saved-before-leaving");
    Screen screen (source);
    screen.choose (ModeEffect::masteringMenu, 3);

    ScriptedUser user;
    user.destination = { true, false, target };
    FerrovelTest::clickThroughPeer (screen.mode.getSaveButton());
    ASSERT_TRUE (target.getChildFile ("CLIP0001.MOV").existsAsFile());

    // The choice is the one just saved, so leaving needs neither a question nor a second dialog;
    // the dialog count stays at the 1 from the save.
    EXPECT_TRUE (screen.mode.canChangeMode (ModeType::edit));
    EXPECT_EQ (user.questions, 0);
    EXPECT_EQ (user.dialogs, 1);

    // Another choice is unsaved again.
    screen.choose (ModeEffect::masteringMenu, 2);
    // Answer 2 is Cancel, so the question is asked once and the change of mode is refused.
    user.confirmAnswer = 2;
    EXPECT_FALSE (screen.mode.canChangeMode (ModeType::edit));
    EXPECT_EQ (user.questions, 1);
}

TEST (ModeEffectSave, AnsweringNoOnTheWayToTheUploadStillChecksTheFileSize)
{
    AnsweringService service;
    const auto source = sourceIn ("no-to-upload", "CLIP0001.MOV", recording (30));
    Screen screen (source);
    // Makes the choice unsaved, so the question comes up before the limits are looked at.
    screen.choose (ModeEffect::reverbMenu, 1);
    {
        // Sparse: the size counts, not the blocks on the disk.
        FileOutputStream out (source);
        ASSERT_TRUE (out.openedOk());
        // One byte written after this offset makes the file 2,000,000,001 bytes long, just over
        // the limit.
        ASSERT_TRUE (out.setPosition (2000000000));
        out.writeByte (0);
    }

    ScriptedUser user;
    user.confirmAnswer = 1;
    // No means going on without saving, so the source itself would be uploaded. Its size is
    // checked all the same, and that is what refuses the change.
    EXPECT_FALSE (screen.mode.canChangeMode (ModeType::upload));
    EXPECT_EQ (user.questions, 1);
    // No destination is asked for, because nothing is to be saved.
    EXPECT_EQ (user.dialogs, 0);
    EXPECT_TRUE (user.messages.contains (effectSaveText ("Other/Dialog/CanYouTubeUploadLimitSize")));
    EXPECT_FALSE (screen.mode.isBusyNow());
    // A refusal must also clear the busy and saving states, or the mode would be stuck although
    // the user stays in it.
    EXPECT_FALSE (screen.mode.isSavingOnTheWayOut());
    screen.mode.setVisible (false);
    source.deleteFile();
}
