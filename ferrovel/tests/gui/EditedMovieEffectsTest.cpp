// One mode working on what another wrote: a range saved by the edit mode, then auditioned and saved
// with effects by the effect mode, on a small recording with sound made here.

#include "gui/EffectModeTestSupport.h"
#include "media/edit/ModeEdit.h"
#include "shell/l10n/LocalizeManager.h"

using namespace EffectModeTest;

namespace
{
/** The edit mode in a real window, loaded on a file. */
struct EditScreen
{
    explicit EditScreen (const File& file)
    {
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        ApplicationState::setCurrentMode (ModeType::edit);
        mode.setRequestListener (&requests);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 700, 500);
        mode.setVisible (true);
    }

    ~EditScreen() { mode.setVisible (false); }

    bool loaded() { return MovieTest::waitFor ([this] { mode.timerCallback(); return mode.isLoaded(); }); }

    /** Marks the range as the user does and saves it as a movie into folder; the saved file. */
    File saveRange (double startSeconds, double endSeconds, const File& folder)
    {
        mode.getMarkers().setRange ((uint32) std::llround (startSeconds * 10000), (uint32) std::llround (endSeconds * 10000));
        mode.abPointsChanged (&mode.getMarkers(), true);
        SaveFlowTest::ScriptedUser<ModeEdit> user;
        user.destination = { true, false, folder };
        FerrovelTest::clickThroughPeer (mode.getButton (ModeEdit::save));
        EXPECT_TRUE (user.messages.isEmpty()) << user.messages.joinIntoString ("; ");
        return ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    }

    Component holder;
    SaveFlowTest::WindowRequests requests { 520 };
    ModeEdit mode;
    FerrovelTest::TestWindow window { holder, 700, 500 };
};

/** Five seconds of H.264 pictures with sound of the given codec: the ramp for two seconds, then
    silence. With B-frames, as FFmpeg makes H.264 by default: pictures stored out of their order. */
MovieFixtures::Recipe recorderMovie (const std::string& sound, int bFrames, int timeScale, int channels)
{
    auto r = recording (150, 2.0);
    r.audioCodec = sound;
    r.bFrames = bFrames;
    r.movieTimeScale = timeScale;
    r.channels = channels;
    return r;
}
} // namespace

TEST (EditedMovieEffects, ARangeSavedByTheEditModeIsAuditionedAndSavedWithEffects)
{
    // FFmpeg's own defaults (B-frames, AAC with its priming, a movie time scale of 1000), and PCM sound.
    struct Case { const char* sound; int bFrames; int timeScale; int channels; };
    for (const auto& c : { Case { "aac", 3, 1000, 2 }, Case { "aac", 3, 1000, 1 }, Case { "pcm_s16le", 0, 600, 2 } })
    {
        SCOPED_TRACE (String (c.sound) + ", B-frames " + String (c.bFrames) + ", time scale " + String (c.timeScale)
                      + ", channels " + String (c.channels));
        const auto recorded = sourceIn ("edited-effects", "CLIP0001.MOV", recorderMovie (c.sound, c.bFrames, c.timeScale, c.channels));
        const auto trimmedFolder = freshFolder ("edited-ranges");
        File trimmed;
        {
            EditScreen edit (recorded);
            ASSERT_TRUE (edit.loaded());
            trimmed = edit.saveRange (1.5, 3.5, trimmedFolder);
        }
        ASSERT_TRUE (trimmed.existsAsFile());

        Screen screen (trimmed);
        screen.choose (ModeEffect::reverbMenu, 2);
        temporaryFolder().deleteRecursively();
        ScriptedUser user;
        FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());

        EXPECT_TRUE (user.messages.isEmpty()) << user.messages.joinIntoString ("; ");
        ASSERT_TRUE (screen.mode.isAuditionPlaying());
        const auto auditioned = temporaryFolder().getChildFile ("efxmovie.mov");
        EXPECT_EQ (screen.playing(), auditioned);
        EXPECT_NE (soundOf (auditioned), soundOf (trimmed));
        FerrovelTest::clickThroughPeer (screen.mode.getAuditionButton());

        const auto target = freshFolder ("edited-effects-saved");
        user.destination = { true, false, target };
        FerrovelTest::clickThroughPeer (screen.mode.getSaveButton());

        EXPECT_TRUE (user.messages.isEmpty()) << user.messages.joinIntoString ("; ");
        const auto saved = target.getChildFile (trimmed.getFileName());
        ASSERT_TRUE (saved.existsAsFile());
        const auto before = inspectMovie (trimmed), after = inspectMovie (saved);
        EXPECT_EQ (after.pictures, before.pictures);
        EXPECT_NEAR (after.seconds, before.seconds, 0.001);
        EXPECT_EQ (after.firstLuma, before.firstLuma);
        EXPECT_EQ (after.lastLuma, before.lastLuma);
        const auto dry = soundOf (trimmed), wet = soundOf (saved);
        ASSERT_FALSE (wet.empty());
        EXPECT_NEAR ((double) wet.size(), (double) dry.size(), 48000 * 0.001);
        EXPECT_NE (wet, dry);
        // The source's silence from 2 s on holds the reverb's tail.
        EXPECT_GT (meanLevel (wet, 0.7, 1.2), 1.0e-4);
    }
}
