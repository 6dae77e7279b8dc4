/*
 * Runs the edit mode in a real window on generated movies and checks what its save, its leave
 * question and its upload limits do. Each test copies a source movie, loads it through
 * EditSaveScreen, marks a range, and lets a ScriptedUser answer the dialogs that a click or a mode
 * change opens. The movies carry their own position in picture brightness and in a sound ramp, so
 * the first picture or sample of a saved file tells where the cut was made. ApplicationState is
 * shared by the whole program, so every screen resets its current and last-saved file before
 * loading.
 */
#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "gui/SaveFlowTestSupport.h"
#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/CategoryDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/MovieFixtureFiles.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"
#include "support/ChildProcesses.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using FerrovelTest::TestWindow;
using MovieTest::waitFor;

namespace
{
File saveFixtureFolder()
{
    // Made on the first call and then kept, so the tests of this file share one folder for their
    // generated originals.
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("mode-edit-save");
    return folder;
}

/** H.264 pictures whose brightness tells their frame number (30 per second, a key frame each
    second) with PCM sound following a known ramp. */
MovieFixtures::Recipe selfIdentifyingMovie (int width, int height, const std::string& sound = "pcm_s16le")
{
    // 150 frames at 30 a second last 5.0 s, the length that later checks expect of the reloaded
    // source. Key frames fall on frames 0, 30, 60, 90 and 120.
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.frameRate = { 30, 1 };
    r.frames = 150;
    r.gop = 30;
    r.width = width;
    r.height = height;
    r.audioCodec = sound;
    return r;
}

/** The source, copied under its name into a folder of its own, so that each test starts afresh. */
File sourceIn (const String& folderName, const String& name, const MovieFixtures::Recipe& recipe)
{
    // The name is built from size, sound codec, frame count and rate, for example
    // 64x48pcm_s16le15030.mov. Recipes that differ only in another field, such as gop, would get
    // the same name, so such a field has to be added here first.
    const auto original = FerrovelTest::movieFixture (saveFixtureFolder(), String (recipe.width) + "x" + String (recipe.height)
                                                          + String (recipe.audioCodec) + String (recipe.frames)
                                                          + String (recipe.frameRate.num) + ".mov", recipe);
    return SaveFlowTest::copyIntoMediaFolder (original, folderName, name);
}

String editSaveText (const char* path) { return LocalizeManager::getInstance()->getMessage (path); }

using SaveFlowTest::inspectMovie;

/** The first sample of the first channel of a 16-bit WAV file, or a value no ramp sample has. */
int firstWavSample (const File& file)
{
    WavAudioFormat wav;
    // The reader takes over the released stream, and the true makes createReaderFor delete it when
    // the file cannot be opened as WAV.
    std::unique_ptr<AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // 1 << 20 is 1,048,576, far outside the 16-bit range of -32,768 to 32,767, so a missing or
    // empty file cannot match an expected sample.
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return 1 << 20;
    int left = 0, right = 0;
    int* channels[] { &left, &right };
    reader->read (channels, 2, 0, 1, false);
    // The reader delivers integer samples aligned to the top of 32 bits, so the shift brings back
    // the 16-bit value.
    return left >> 16;
}

using ScriptedUser = SaveFlowTest::ScriptedUser<ModeEdit>;

/** The edit mode in a real window, loaded on the source file. */
struct EditSaveScreen
{
    explicit EditSaveScreen (const File& file)
    {
        // The mode is given no file directly; it finds the movie through ApplicationState, so this
        // must be set before showAndLoad(). Clearing the last-saved entries makes lastSaved()
        // speak only of saves made on this screen.
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        ApplicationState::setLastSavedFolder (File());
        ApplicationState::setLastSavedFileName ({});
        mode.setRequestListener (&requests);
        // Added while still hidden, so that loading starts when showAndLoad() makes the mode
        // visible and not during construction.
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 700, 500);
    }

    // Hides the mode while the window, the holder and the listener still exist, since the members
    // are destroyed only after this body.
    ~EditSaveScreen() { mode.setVisible (false); }

    bool showAndLoad()
    {
        mode.setVisible (true);
        // Calls the mode's timer callback itself on each try, so loading moves on without
        // depending on the timer being started.
        return waitFor ([this] { mode.timerCallback(); return mode.isLoaded(); });
    }

    /** Marks the range as the user does (the mode counts it as unsaved). */
    void mark (double startSeconds, double endSeconds)
    {
        // Markers count in ten-thousandths of a second, so 1.5 s becomes 15000. Rounding matters
        // because a product such as 900.01 * 10000 can land just below the whole number and would
        // lose a unit if cut off.
        mode.getMarkers().setRange ((uint32) std::llround (startSeconds * 10000), (uint32) std::llround (endSeconds * 10000));
        mode.abPointsChanged (&mode.getMarkers(), true);
    }

    File lastSaved() const
    {
        return ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    }

    // The order of these members matters, because they are destroyed in reverse: the window goes
    // first, then the mode, and only then the listener and the holder that the mode refers to.
    Component holder;
    SaveFlowTest::WindowRequests requests { 520 };
    ModeEdit mode;
    TestWindow window { holder, 700, 500 };
};

bool noChildProgramLeft()
{
    return FerrovelTest::childProcessesNamed ({ "Progress" }).isEmpty();
}

File destinationFolder (const String& name)
{
    // Emptied for each use, because a file left by an earlier case would make the next save take a
    // name with a copy number.
    const auto folder = File (getMediaFolderPath()).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (ModeEditSave, TheSavedMovieStartsAtTheSnappedFrameAndTheSourceComesBack)
{
    struct Case
    {
        const char* name;
        int width, height;
        double start, end;
        // The frame the saved movie must begin with. In the first case 1.5 s is frame 45, but the
        // save goes back to the key frame at 30, which is 1.0 s; the 640 x 480 case starts at its
        // mark.
        int firstFrame;
        // Snapped saves run to the last frame of a group: an end at 3.5 s moves out to frame 119,
        // at about 3.97 s, and an end at 3.0 s stops at frame 89, at about 2.97 s.
        double savedSeconds;
    };
    const Case cases[] {
        { "inside a group", 64, 48, 1.5, 3.5, 30, 3.97 - 1.0 },
        { "on a group boundary", 64, 48, 2.0, 3.0, 60, 2.97 - 2.0 },
        { "640 x 480 is not snapped", 640, 480, 1.0, 2.0, 30, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("movie-save", "CLIP0001.MOV", selfIdentifyingMovie (c.width, c.height));
        const auto target = destinationFolder ("saved-movies");
        EditSaveScreen screen (source);
        ASSERT_TRUE (screen.showAndLoad());
        screen.mark (c.start, c.end);

        ScriptedUser user;
        // The values are whether the dialog is confirmed, whether only the sound is saved, and the
        // chosen folder.
        user.destination = { true, false, target };
        // The checks below follow without waiting, so the dialog, the export and the reload of the
        // source must all finish inside this click.
        FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));

        EXPECT_EQ (user.dialogs, 1);
        EXPECT_TRUE (user.toggleWasShown);
        EXPECT_TRUE (user.onlySoundWasEnabled);
        EXPECT_TRUE (user.messages.isEmpty());
        const auto saved = target.getChildFile ("CLIP0001.MOV");
        ASSERT_TRUE (saved.existsAsFile());
        const auto s = inspectMovie (saved);
        // The limited-range luma of the H.264 pictures is shown as full-range grey.
        EXPECT_NEAR (s.firstLuma, (MovieFixtures::lumaOfFrame (c.firstFrame) - 16) * 255.0 / 219.0, 3);
        // The tolerance is smaller than one frame, 1/30 s or about 0.033 s, so a save that is one
        // frame too long or too short fails.
        EXPECT_NEAR (s.seconds, c.savedSeconds, 0.02);

        // The player holds the whole source again, nothing unsaved, the save recorded.
        EXPECT_EQ (screen.lastSaved(), saved);
        EXPECT_NEAR (screen.mode.getMovie().getMovieDuration(), 5.0, 0.01);
        EXPECT_EQ (screen.mode.getMarkers().start, 0u);
        // 50000 is 5.0 s in marker units, so the range covers the whole source again and not the
        // part that was saved.
        EXPECT_EQ (screen.mode.getMarkers().end, 50000u);
        EXPECT_FALSE (screen.mode.hasUnsavedChanges());
        EXPECT_FALSE (screen.mode.isBusy());
        EXPECT_TRUE (noChildProgramLeft());
    }
}

TEST (ModeEditSave, TheSoundSaveStartsAtTheMarkedSampleAndIsNamedAfterTheSource)
{
    const auto source = sourceIn ("sound-save", "clip.mov", selfIdentifyingMovie (64, 48));
    const auto target = destinationFolder ("saved-sounds");
    EditSaveScreen screen (source);
    ASSERT_TRUE (screen.showAndLoad());
    screen.mark (1.5, 3.5);

    ScriptedUser user;
    user.destination = { true, true, target };
    // Emptied first, so that the temporary movie gets its plain name and the numbered one below
    // can only come from the second save.
    File (getTempFolderPath (false)).deleteRecursively();
    FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));

    const auto saved = target.getChildFile ("clip.wav");
    ASSERT_TRUE (saved.existsAsFile());
    // The mark at 1.5 s is sample 72000 at 48,000 a second. Sound is not moved to a key frame; a
    // snapped start at 1.0 s would give sample 48000.
    EXPECT_EQ (firstWavSample (saved), MovieFixtures::rampSample (72000, 0));
    EXPECT_EQ (screen.lastSaved(), saved);
    EXPECT_TRUE (File (getTempFolderPath (false)).getChildFile ("tmpmovie.mov").existsAsFile());
    EXPECT_NEAR (screen.mode.getMovie().getMovieDuration(), 5.0, 0.01);

    // A second save keeps the first temporary movie and writes the next one.
    screen.mark (0.5, 1.0);
    FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));
    EXPECT_TRUE (File (getTempFolderPath (false)).getChildFile ("tmpmovie(2).mov").existsAsFile());
    // The two folders number differently: the second temporary movie is (2), while the first copy
    // beside an existing saved file is ~(1).
    EXPECT_EQ (screen.lastSaved(), target.getChildFile ("clip~(1).wav"));
    EXPECT_EQ (firstWavSample (screen.lastSaved()), MovieFixtures::rampSample (24000, 0));
    EXPECT_TRUE (noChildProgramLeft());
}

TEST (ModeEditSave, AnMp3SoundBesideAnEarlierSaveGetsACopyNumber)
{
    const auto source = sourceIn ("mp3-save", "CLIP0001.MOV", selfIdentifyingMovie (64, 48, "libmp3lame"));
    const auto target = destinationFolder ("saved-mp3");
    // Takes the name the save would use. MP3 sound keeps its format where PCM became a WAV, and
    // the extension follows the letter case of the source: .MOV leads to .MP3, as .mov led to
    // .wav.
    ASSERT_TRUE (target.getChildFile ("CLIP0001.MP3").replaceWithText ("earlier"));
    EditSaveScreen screen (source);
    ASSERT_TRUE (screen.showAndLoad());
    screen.mark (1.0, 2.0);

    ScriptedUser user;
    user.destination = { true, true, target };
    File (getTempFolderPath (false)).deleteRecursively();
    FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));

    EXPECT_TRUE (target.getChildFile ("CLIP0001~(1).MP3").existsAsFile());
    EXPECT_EQ (target.getChildFile ("CLIP0001.MP3").loadFileAsString(), "earlier");
    EXPECT_TRUE (File (getTempFolderPath (false)).getChildFile ("tmpmovie.MOV").existsAsFile());
}

TEST (ModeEditSave, AFailedSaveKeepsTheUsersRangeAndRemovesOnlyWhatItWrote)
{
    const auto source = sourceIn ("failed-save", "CLIP0001.MOV", selfIdentifyingMovie (64, 48));
    EditSaveScreen screen (source);
    ASSERT_TRUE (screen.showAndLoad());
    screen.mark (1.5, 3.5);

    ScriptedUser user;
    // A folder that cannot hold the file: the export fails.
    const auto missing = File (getMediaFolderPath()).getChildFile ("gone/deeper");
    user.destination = { true, false, missing };
    FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));

    EXPECT_TRUE (user.messages.contains (editSaveText ("Other/Dialog/ErrSave_movie")));
    // The save must not create the folder that was chosen, not even its parent on the way to it.
    EXPECT_FALSE (missing.exists());
    EXPECT_NEAR (screen.mode.getMovie().getMovieDuration(), 5.0, 0.01);
    EXPECT_EQ (screen.mode.getMovie().getCurrentMovieFile(), source);
    // 15000 and 35000 are the marked 1.5 s and 3.5 s. After a failure the user's range stays and
    // still counts as unsaved, unlike after a good save, which resets it to the whole movie.
    EXPECT_EQ (screen.mode.getMarkers().start, 15000u);
    EXPECT_EQ (screen.mode.getMarkers().end, 35000u);
    EXPECT_TRUE (screen.mode.hasUnsavedChanges());
    EXPECT_TRUE (ApplicationState::getLastSavedFileName().isEmpty());

    // No folder chosen: a failed save too, nothing written anywhere.
    user.messages.clear();
    user.destination = { true, false, File() };
    FerrovelTest::clickThroughPeer (screen.mode.getButton (ModeEdit::save));
    EXPECT_TRUE (user.messages.contains (editSaveText ("Other/Dialog/ErrSave_movie")));
    EXPECT_TRUE (noChildProgramLeft());
}

TEST (ModeEditSave, LeavingTheModeAsksSavesOrDropsAsAnswered)
{
    struct Case
    {
        const char* name;
        int newMode;
        bool unsaved;
        int answer;          // 0 Yes, 1 No, 2 Cancel
        // Matters only after Yes: false cancels the save dialog, which also calls off the change
        // of mode.
        bool dialogOk;
        bool expectedResult;
        int expectedQuestions;
        bool expectedSaved;
        // Whether the current file moves on to the saved one. Only the effect mode continues with
        // it; after leaving for the thumbnail page the source stays current.
        bool expectedCurrentIsSaved;
    };
    const Case cases[] {
        { "nothing unsaved", ModeType::thumbnail, false, 0, true, true, 0, false, false },
        { "enlarged view drops the edit", ModeType::enlargeView, true, 0, true, true, 0, false, false },
        { "No", ModeType::thumbnail, true, 1, true, true, 1, false, false },
        { "Cancel", ModeType::effect, true, 2, true, false, 1, false, false },
        { "Yes, dialog cancelled", ModeType::effect, true, 0, false, false, 1, false, false },
        { "Yes for the thumbnail page", ModeType::thumbnail, true, 0, true, true, 1, true, false },
        { "Yes for the effect mode", ModeType::effect, true, 0, true, true, 1, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("leaving", "CLIP0001.MOV", selfIdentifyingMovie (64, 48));
        const auto target = destinationFolder ("left-to");
        EditSaveScreen screen (source);
        ASSERT_TRUE (screen.showAndLoad());
        if (c.unsaved)
            screen.mark (1.0, 2.0);

        ScriptedUser user;
        user.confirmAnswer = c.answer;
        user.destination = { c.dialogOk, false, target };
        // The question, the save dialog and the export run inside this call, and its result says
        // whether the mode may change.
        const bool result = screen.mode.canChangeMode (c.newMode);

        EXPECT_EQ (result, c.expectedResult);
        EXPECT_EQ (user.questions, c.expectedQuestions);
        EXPECT_FALSE (screen.mode.isBusy());
        EXPECT_FALSE (screen.mode.isLeaving());
        // The window may stay dimmed only when the mode is really left; a refused change has to
        // lift the dimming.
        EXPECT_FALSE (screen.requests.dimmed && ! result);
        const auto saved = target.getChildFile ("CLIP0001.MOV");
        EXPECT_EQ (saved.existsAsFile(), c.expectedSaved);
        EXPECT_EQ (screen.lastSaved() == saved, c.expectedSaved);
        const auto current = ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName());
        EXPECT_EQ (current == saved, c.expectedCurrentIsSaved);
        if (c.expectedSaved)
        {
            EXPECT_FALSE (screen.mode.hasUnsavedChanges());
            EXPECT_TRUE (ModeBase::getLastSavedThumbnailFile().existsAsFile());
        }
        // When the change is called off the user stays in this mode, so the player must still hold
        // the source.
        if (! result)
            EXPECT_EQ (screen.mode.getMovie().getCurrentMovieFile(), source);
        EXPECT_TRUE (noChildProgramLeft());
    }
}

TEST (ModeEditSave, UploadDurationLimitsCountTheRangeOrTheWholeMovie)
{
    MovieFixtures::Recipe long15;
    long15.videoCodec = "libx264";
    long15.frameRate = { 1, 1 };
    // One picture a second makes 902 frames last 902 s, just over a quarter of an hour, without a
    // large file to encode.
    long15.frames = 902;
    long15.gop = 30;
    const auto source = sourceIn ("limits", "LONG.MOV", long15);
    EditSaveScreen screen (source);
    ASSERT_TRUE (screen.showAndLoad());

    struct Case
    {
        double seconds;
        bool passes;
    };
    // The values sit on either side of the limit: 900.01 s is 9000100 marker units and still
    // passes, 900.02 s is 9000200 and is refused.
    for (const auto& c : { Case { 900.01, true }, Case { 900.02, false }, Case { 10.0, true } })
    {
        SCOPED_TRACE (c.seconds);
        // A new user for each case starts with no messages, so an earlier refusal cannot be taken
        // for one of this case.
        ScriptedUser user;
        screen.mark (0, c.seconds);
        EXPECT_EQ (screen.mode.checkUploadLimits (true, false), c.passes);
        EXPECT_EQ (user.messages.contains (editSaveText ("Other/Dialog/CanYouTubeUploadLimitDuration")), ! c.passes);
    }

    // The whole 902 s movie is too long, whatever the range.
    ScriptedUser user;
    screen.mark (0, 10.0);
    // With false as the first argument the whole movie is counted. The same 10 s range passed
    // above with true.
    EXPECT_FALSE (screen.mode.checkUploadLimits (false, false));
    EXPECT_TRUE (user.messages.contains (editSaveText ("Other/Dialog/CanYouTubeUploadLimitDuration")));
}

TEST (ModeEditSave, ASourceOverTheSizeLimitIsRefused)
{
    const auto source = sourceIn ("size-limit", "CLIP0001.MOV", selfIdentifyingMovie (64, 48));
    EditSaveScreen screen (source);
    ASSERT_TRUE (screen.showAndLoad());
    screen.mark (1.0, 2.0);

    ScriptedUser user;
    // Passes before the file grows, so the later refusal can only come from its size.
    EXPECT_TRUE (screen.mode.checkUploadLimits (true, true));

    // Sparse: the size is what counts, not the blocks on the disk.
    {
        // The stream has to be closed by the end of this block, so that its buffered byte is in
        // the file before the size is read.
        FileOutputStream out (source);
        ASSERT_TRUE (out.openedOk());
        // Writing one byte at offset 2,000,000,000 gives a file of 2,000,000,001 bytes without
        // writing what lies between.
        ASSERT_TRUE (out.setPosition (2000000000));
        out.writeByte (0);
    }
    ASSERT_EQ (source.getSize(), 2000000001);
    EXPECT_FALSE (screen.mode.checkUploadLimits (true, true));
    EXPECT_TRUE (user.messages.contains (editSaveText ("Other/Dialog/CanYouTubeUploadLimitSize")));
    source.deleteFile();
}

TEST (ModeEditSave, UnknownOperationsAreLoggedAndNotHandled)
{
    const auto source = sourceIn ("operations", "CLIP0001.MOV", selfIdentifyingMovie (64, 48));
    EditSaveScreen screen (source);
    const auto log = File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log");
    // The log may hold entries from earlier tests, so it is removed before its absence and its
    // content are checked.
    log.deleteFile();

    // Operations 1 and 2 return the same value as the unknown 7, so only the log tells them apart:
    // they must leave none.
    EXPECT_EQ (screen.mode.manageFile (1, "/x"), FileOperationType::notHandled);
    EXPECT_EQ (screen.mode.manageFile (2, "/x"), FileOperationType::notHandled);
    EXPECT_FALSE (log.existsAsFile());
    EXPECT_EQ (screen.mode.manageFile (7, "/x"), FileOperationType::notHandled);
    EXPECT_TRUE (log.loadFileAsString().contains ("ModeEdit::manageFile() : ERROR FileOperationType"));
}

TEST (ModeEditSave, LeavingForTheUploadChecksTheLimitsBeforeTheDialog)
{
    // The video service answers on loopback, so the connection check passes.
    YouTubeUploader::deleteInstance();
    const auto serviceBefore = YouTubeService::current();
    FerrovelTest::LoopbackHttpServer server ([] (const FerrovelTest::LoopbackHttpServer::Request&) {
        return FerrovelTest::LoopbackHttpServer::Response::http (200, FerrovelTest::oneCategoryDocument);
    });
    // A copy with only the categories address changed; the saved original is put back at the end,
    // since the service is shared by the whole program.
    auto service = serviceBefore;
    service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
    YouTubeService::setCurrent (service);

    MovieFixtures::Recipe long15;
    long15.videoCodec = "libx264";
    long15.frameRate = { 1, 1 };
    long15.frames = 902;
    long15.gop = 30;
    const auto source = sourceIn ("upload-limits", "LONG.MOV", long15);

    struct Case
    {
        const char* name;
        // A range of 900.01 s within a movie of 902 s tells the two measures apart: the range
        // passes the limit and the whole movie does not.
        double rangeSeconds;
        int answer;
        bool expectedDialog;
    };
    const Case cases[] {
        { "Yes, 900.01 s reaches the dialog", 900.01, 0, true },
        { "Yes, 900.02 s is refused first", 900.02, 0, false },
        { "No still checks the whole movie", 10.0, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditSaveScreen screen (source);
        ASSERT_TRUE (screen.showAndLoad());
        screen.mark (0, c.rangeSeconds);

        ScriptedUser user;
        user.confirmAnswer = c.answer;
        // The dialog is always cancelled here, so canChangeMode returns false in every case, and
        // only the dialog count and the messages show how far it got.
        user.destination = { false, false, File() };
        EXPECT_FALSE (screen.mode.canChangeMode (ModeType::upload));
        EXPECT_EQ (user.dialogs > 0, c.expectedDialog);
        EXPECT_FALSE (user.toggleWasShown);
        // Exactly one of the two must happen: either the limit message or the save dialog. Both
        // together would mean that the limit was checked too late.
        EXPECT_EQ (user.messages.contains (editSaveText ("Other/Dialog/CanYouTubeUploadLimitDuration")), ! c.expectedDialog);
        EXPECT_FALSE (screen.mode.isBusy());
        EXPECT_FALSE (screen.mode.isLeaving());
    }

    // The uploader is dropped after the service is restored, so that no later test meets an
    // instance from this one, whose local server is about to close.
    YouTubeService::setCurrent (serviceBefore);
    YouTubeUploader::deleteInstance();
}
