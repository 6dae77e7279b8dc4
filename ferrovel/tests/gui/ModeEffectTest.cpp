/*
 * Drives the effect page as a user would: a Screen is opened on a generated recording, menu
 * entries are chosen, the Audition button is clicked, and the tests then look at what the player
 * holds. The file being played tells the outcome apart: the source itself means nothing was
 * processed, while a file in temporaryFolder() means the effect chain ran. That folder is shared
 * state, so tests that name its files delete it before the click; leftovers would shift the
 * numbered names they expect. Loop handling is checked by calling the page's timer callback
 * directly.
 */
#include "gui/EffectModeTestSupport.h"
#include "shell/l10n/LocalizeManager.h"
#include "support/ScopedMessageFile.h"

using namespace EffectModeTest;

// Runs each case through a full start and stop. The path in the player is compared with the
// source, so even an identical copy in the temporary folder would fail.
TEST (ModeEffect, ShowingLoadsTheRecordingAndNothingChosenAuditionsItUnprocessed)
{
    struct Case
    {
        const char* name;
        // Recordings run at 30 frames a second, so 150 frames last 5 s and 1200 last 40 s.
        int frames;
        int normalize;          // a Normalize choice alone is not processed
        // The shorter of the recording's length and 30 s: 1200 frames give 40 s, which is cut to
        // 30.
        double loopSeconds;
    };
    const Case cases[] {
        { "a 5 s recording loops whole", 150, 0, 5.0 },
        { "Normalize alone", 150, 2, 5.0 },
        { "a 40 s recording loops its first 30 s", 1200, 0, 30.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = sourceIn ("audition-plain", "CLIP0001.MOV", recording (c.frames));
        Screen screen (source);
        // A failed ASSERT leaves the whole test, so the remaining cases are not run either.
        ASSERT_TRUE (screen.mode.getMovie().isMovieOpen());
        EXPECT_TRUE (screen.mode.isMovieFile());
        EXPECT_EQ (screen.playing(), source);

        screen.choose (ModeEffect::normalizeMenu, c.normalize);
        // Removed after the page is up and the menu is set, so that if the folder exists after the
        // click, the audition made it.
        temporaryFolder().deleteRecursively();
        FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());

        EXPECT_TRUE (screen.mode.getAuditionButton().getToggleState());
        EXPECT_TRUE (screen.mode.isAuditionPlaying());
        EXPECT_TRUE (screen.mode.isTimerRunning());
        EXPECT_EQ (screen.playing(), source);
        EXPECT_DOUBLE_EQ (screen.mode.getAuditionLength(), c.loopSeconds);
        EXPECT_FALSE (temporaryFolder().exists());   // nothing was prepared
        EXPECT_TRUE (noProgressProgramLeft());

        // A second click stops the audition and leaves the recording at its start.
        FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());
        EXPECT_FALSE (screen.mode.isAuditionPlaying());
        EXPECT_FALSE (screen.mode.getMovie().isPlaying());
        EXPECT_EQ (screen.playing(), source);
        EXPECT_DOUBLE_EQ (screen.mode.getMovie().getPosition(), 0.0);
    }
}

// The restart point is 20.0 - 0.03 = 19.97 s. The cases take a position just short of it, the
// point itself, the middle and the very end.
TEST (ModeEffect, TheLoopStartsAgainThirtyMillisecondsBeforeItsEnd)
{
    // A 20 s recording: the loop is the whole recording.
    const auto source = sourceIn ("audition-loop", "CLIP0001.MOV", recording (600));
    Screen screen (source);
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());
    ASSERT_TRUE (screen.mode.isAuditionPlaying());
    // The positions below only make sense for a loop of this length, hence the ASSERT.
    ASSERT_DOUBLE_EQ (screen.mode.getAuditionLength(), 20.0);

    struct Case
    {
        double position;
        bool restarts;
    };
    auto& movie = screen.mode.getMovie();
    // 10.0 follows a case that restarted, so it also shows that one restart does not make the next
    // tick restart again.
    for (const auto& c : { Case { 19.9, false }, Case { 19.97, true }, Case { 10.0, false }, Case { 20.0, true } })
    {
        SCOPED_TRACE (c.position);
        movie.stop();   // the position stays where it is put until the tick
        movie.setPosition (c.position);
        // Called by hand so that the result does not depend on when the real timer fires.
        screen.mode.timerCallback();
        if (c.restarts)
        {
            // Not compared with 0 exactly, because the movie is already running again and may have
            // moved on.
            EXPECT_LT (movie.getPosition(), 1.0);
            EXPECT_TRUE (movie.isPlaying());
        }
        else
        {
            EXPECT_NEAR (movie.getPosition(), c.position, 0.002);
            // The movie was stopped above, so it would be playing here only if the tick had
            // started it.
            EXPECT_FALSE (movie.isPlaying());
        }
    }
}

TEST (ModeEffect, AReverbAuditionPlaysTheProcessedClipWithTheSourcesPictures)
{
    // One second of sound, then four of silence: the reverb's tail fills the silence.
    const auto source = sourceIn ("audition-reverb", "CLIP0001.MOV", recording (150, 1.0));
    Screen screen (source);
    temporaryFolder().deleteRecursively();
    screen.choose (ModeEffect::reverbMenu, 2);
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());

    // The name carries no number because the folder was emptied before the click.
    const auto effect = temporaryFolder().getChildFile ("efxmovie.mov");
    ASSERT_TRUE (screen.mode.isAuditionPlaying());
    EXPECT_EQ (screen.playing(), effect);
    EXPECT_TRUE (temporaryFolder().getChildFile ("tmpmovie.mov").existsAsFile());
    EXPECT_TRUE (temporaryFolder().getChildFile ("tmpwave.wav").existsAsFile());
    EXPECT_FALSE (screen.mode.isBusyNow());
    // The window is no longer dimmed once the page paints.
    screen.mode.createComponentSnapshot (screen.mode.getLocalBounds());
    EXPECT_FALSE (screen.requests.dimmed);
    EXPECT_TRUE (screen.mode.getMovie().isVisible());
    EXPECT_TRUE (noProgressProgramLeft());

    // Picture count and the brightness of the first and last pictures stand in for comparing whole
    // streams.
    const auto played = inspectMovie (effect), original = inspectMovie (source);
    EXPECT_EQ (played.pictures, original.pictures);
    EXPECT_EQ (played.firstLuma, original.firstLuma);
    EXPECT_EQ (played.lastLuma, original.lastLuma);

    const auto before = soundOf (source), after = soundOf (effect);
    ASSERT_FALSE (after.empty());
    // The span starts 0.2 s after the sound ends, so the source is exactly silent there and any
    // level in the processed clip comes from the effect.
    EXPECT_EQ (meanLevel (before, 1.2, 2.0), 0.0);
    EXPECT_GT (meanLevel (after, 1.2, 2.0), 1.0e-4);
}

TEST (ModeEffect, AMasteringChangeRestartsTheAuditionAndANormalizeChangeDoesNot)
{
    const auto source = sourceIn ("audition-change", "CLIP0001.MOV", recording (90));
    Screen screen (source);
    temporaryFolder().deleteRecursively();
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());
    ASSERT_EQ (screen.playing(), source);

    // No click follows: choosing the entry while the audition plays is enough to prepare a clip
    // and switch to it.
    screen.choose (ModeEffect::masteringMenu, 2);
    EXPECT_TRUE (screen.mode.isAuditionPlaying());
    EXPECT_TRUE (screen.mode.getAuditionButton().getToggleState());
    EXPECT_EQ (screen.playing(), temporaryFolder().getChildFile ("efxmovie.mov"));

    screen.choose (ModeEffect::normalizeMenu, 1);
    EXPECT_TRUE (screen.mode.isAuditionPlaying());
    EXPECT_EQ (screen.playing(), temporaryFolder().getChildFile ("efxmovie.mov"));
    // A needless second run would have taken this name, since the first clip still holds the plain
    // one.
    EXPECT_FALSE (temporaryFolder().getChildFile ("efxmovie(2).mov").exists());

    // A second Mastering change prepares the next clip under the next free names.
    screen.choose (ModeEffect::masteringMenu, 1);
    EXPECT_EQ (screen.playing(), temporaryFolder().getChildFile ("efxmovie(2).mov"));
    EXPECT_TRUE (temporaryFolder().getChildFile ("tmpwave(2).wav").existsAsFile());
    EXPECT_TRUE (noProgressProgramLeft());
}

TEST (ModeEffect, HidingStopsTheAuditionClosesTheMovieAndResetsTheMenus)
{
    const auto source = sourceIn ("audition-hide", "CLIP0001.MOV", recording (90));
    Screen screen (source);
    screen.choose (ModeEffect::reverbMenu, 1);
    screen.choose (ModeEffect::normalizeMenu, 3);
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());
    ASSERT_TRUE (screen.mode.isAuditionPlaying());
    // Enabled here, so that finding it disabled after hiding proves a reset.
    ASSERT_TRUE (screen.mode.getSaveButton().isEnabled());

    screen.mode.setVisible (false);
    EXPECT_FALSE (screen.mode.isAuditionPlaying());
    EXPECT_FALSE (screen.mode.isTimerRunning());
    EXPECT_FALSE (screen.mode.getMovie().isMovieOpen());
    EXPECT_FALSE (screen.mode.getMovieContainer().isVisible());
    // Entry 0 is the "nothing chosen" state; two menus were moved off it above.
    for (int k = 0; k < ModeEffect::menuCount; ++k)
        EXPECT_EQ (screen.mode.getMenu (k).getSelectedIndex(), 0);
    EXPECT_FALSE (screen.mode.getSaveButton().isEnabled());
    EXPECT_FALSE (screen.mode.hasUnsavedEffectSettings());

    // Shown again: the recording is loaded, the Audition button is off.
    screen.mode.setVisible (true);
    EXPECT_EQ (screen.playing(), source);
    EXPECT_FALSE (screen.mode.getAuditionButton().getToggleState());
}

TEST (ModeEffect, ASoundFileShowsThePictureAndAuditionsTheProcessedWav)
{
    const auto wav = soundRecording();
    const auto source = sourceIn ("audition-sound", "tone.wav", wav);
    Screen screen (source);
    ASSERT_TRUE (screen.mode.getMovie().isMovieOpen());
    EXPECT_FALSE (screen.mode.isMovieFile());
    EXPECT_FALSE (screen.mode.getMovie().isVisible());

    temporaryFolder().deleteRecursively();
    screen.choose (ModeEffect::reverbMenu, 2);
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());
    ASSERT_TRUE (screen.mode.isAuditionPlaying());
    // With no pictures to join, the processed wave is played directly instead of an efxmovie.mov.
    const auto processed = temporaryFolder().getChildFile ("tmpwave.wav");
    EXPECT_EQ (screen.playing(), processed);
    EXPECT_GT (meanLevel (wavSamples (processed), 1.2, 2.0), 1.0e-4);
    EXPECT_FALSE (screen.mode.getMovie().isVisible());
}

TEST (ModeEffect, AnAuditionTheChainCannotProcessSaysSoAndPlaysNothing)
{
    // A Reverb entry the presets do not hold: the chain refuses to run.
    FerrovelTest::ScopedMessageFile messages ("audition-extra-entry", { { "<Item>Echo</Item>", "<Item>Echo</Item><Item>Unknown</Item>" } });
    // If the replacement did not take, entry 5 would not be the unknown one and the test would
    // prove nothing.
    ASSERT_TRUE (messages.getMissing().isEmpty());
    const auto source = sourceIn ("audition-fails", "CLIP0001.MOV", recording (90, 1.0));
    Screen screen (source);
    screen.choose (ModeEffect::reverbMenu, 5);

    // Has to exist before the click, as it answers and records the message box.
    ScriptedUser user;
    FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());

    // Comparing the whole list also checks that the failure is reported only once.
    EXPECT_EQ (user.messages, StringArray (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrSave_movie")));
    EXPECT_FALSE (screen.mode.isAuditionPlaying());
    EXPECT_FALSE (screen.mode.getMovie().isPlaying());
    EXPECT_FALSE (screen.mode.getAuditionButton().getToggleState());
    EXPECT_FALSE (screen.mode.isBusyNow());
    // The whole recording is back in the player.
    EXPECT_EQ (screen.playing(), source);
    // 90 frames at 30 a second make 3.0 s.
    EXPECT_NEAR (screen.mode.getMovie().getMovieDuration(), 3.0, 0.01);
    EXPECT_TRUE (noProgressProgramLeft());
}
