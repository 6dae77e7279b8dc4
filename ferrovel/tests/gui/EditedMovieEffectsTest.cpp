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

/** A recording as the recorders make them, five seconds long: H.264 pictures (with B-frames, pictures
    are stored out of their order), sound of the given codec with the ramp for two seconds, then silence. */
struct RecorderFormat
{
    const char* sound;
    int bFrames, timeScale, channels;
    AVRational frameRate { 30, 1 };
    int gop = 30;
    int sampleRate = 48000;
};

MovieFixtures::Recipe recorderMovie (const RecorderFormat& f)
{
    auto r = recording ((int) std::lround (5.0 * av_q2d (f.frameRate)), 2.0);
    r.audioCodec = f.sound;
    r.bFrames = f.bFrames;
    r.movieTimeScale = f.timeScale;
    r.channels = f.channels;
    r.frameRate = f.frameRate;
    r.gop = f.gop;
    r.sampleRate = f.sampleRate;
    return r;
}

/** The wet sound's mean level after the last sound of the dry one (up to 0.3 s of it), or -1 when the
    dry sound ends less than 0.05 s before its end. */
double levelAfterTheSound (const std::vector<float>& dry, const std::vector<float>& wet, int sampleRate)
{
    size_t last = dry.size();
    while (last > 0 && dry[last - 1] == 0.0f)
        --last;
    const size_t end = std::min ({ wet.size(), dry.size(), last + (size_t) (0.3 * sampleRate) });
    if (end < last + (size_t) (0.05 * sampleRate))
        return -1;
    double sum = 0;
    for (size_t i = last; i < end; ++i)
        sum += std::fabs (wet[i]);
    return sum / (double) (end - last);
}
} // namespace

TEST (EditedMovieEffects, ARangeSavedByTheEditModeIsAuditionedAndSavedWithEffects)
{
    // FFmpeg's own defaults (B-frames, AAC with its priming, a movie time scale of 1000), PCM of 16 and
    // 24 bits, MP3 sound; NTSC rates whose frame groups start off a key frame, long groups of pictures,
    // a range at the very end and a range shorter than one sound frame (no snapping below 25 pictures
    // a second).
    struct Case { RecorderFormat format; double start, end; };
    const AVRational ntsc { 30000, 1001 }, ntscDouble { 60000, 1001 }, film { 24, 1 };
    const Case cases[] = {
        { { "aac", 3, 1000, 2 }, 1.5, 3.5 },
        { { "aac", 3, 1000, 1 }, 1.5, 3.5 },
        { { "pcm_s16le", 0, 600, 2 }, 1.5, 3.5 },
        { { "libmp3lame", 0, 600, 2, ntsc, 15 }, 1.5, 3.5 },
        { { "pcm_s24le", 0, 600, 2, ntsc, 15 }, 1.0, 2.0 },
        { { "aac", 2, 600, 2, ntscDouble, 120, 48000 }, 2.0, 3.0 },
        { { "aac", 3, 1000, 2, ntsc, 90, 44100 }, 1.2, 5.0 },
        { { "libmp3lame", 0, 600, 1, film, 12 }, 1.97, 1.99 },
    };
    for (const auto& c : cases)
    {
        const auto& f = c.format;
        SCOPED_TRACE (String (f.sound) + ", B-frames " + String (f.bFrames) + ", time scale " + String (f.timeScale)
                      + ", channels " + String (f.channels) + ", " + String (av_q2d (f.frameRate), 2) + " fps, group "
                      + String (f.gop) + ", range " + String (c.start) + " - " + String (c.end));
        const auto recorded = sourceIn ("edited-effects", "CLIP0001.MOV", recorderMovie (f));
        const auto trimmedFolder = freshFolder ("edited-ranges");
        File trimmed;
        {
            EditScreen edit (recorded);
            ASSERT_TRUE (edit.loaded());
            trimmed = edit.saveRange (c.start, c.end, trimmedFolder);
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
        expectSamePictures (saved, trimmed);
        const auto dry = soundOf (trimmed), wet = soundOf (saved);
        ASSERT_FALSE (wet.empty());
        EXPECT_NEAR ((double) wet.size(), (double) dry.size(), f.sampleRate * 0.001);
        EXPECT_NE (wet, dry);
        // The source's silence from 2 s on holds the reverb's tail.
        if (const double tail = levelAfterTheSound (dry, wet, f.sampleRate); tail >= 0)
            EXPECT_GT (tail, 1.0e-4);
    }
}
