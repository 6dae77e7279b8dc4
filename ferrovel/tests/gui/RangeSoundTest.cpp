// What reaches the sound output when the edit mode plays its range: a recording device stands in
// for the sound card, and the movie's tone changes pitch exactly at the end marker.

#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "media/edit/ModeEdit.h"
#include "media/movie/MovaraComponent.h"
#include "platform/movie/SoundOutput.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/ApplicationState.h"
#include "support/MovieFixtureFiles.h"
#include "support/RecordingSoundDevice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using FerrovelTest::SoundRecording;
using MovieTest::waitFor;

namespace
{
constexpr int sampleRate = 48000;
constexpr int framesPerSecond = 30;
constexpr double lowHz = 440, highHz = 1000;
constexpr uint32 startMarker = 10000, endMarker = 15000;   // 1.0 s to 1.5 s
constexpr double endSeconds = endMarker / 10000.0;

/** 8 s of 64 x 48 H.264 at 30 frames per second, each frame's brightness telling its number, with
    a 440 Hz tone that turns to 1000 Hz at 1.5 s, as 16-bit samples at 48 kHz (no coding delay). */
File toneMovie()
{
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.frameRate = { framesPerSecond, 1 };
    r.frames = 8 * framesPerSecond;
    r.gop = framesPerSecond;
    r.audioCodec = "pcm_s16le";
    r.sampleRate = sampleRate;
    r.toneHz = lowHz;
    r.toneAfterHz = highHz;
    r.toneChangeSeconds = endSeconds;
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("range-sound");
    return FerrovelTest::movieFixture (folder, "tone.mov", r);
}

/** How many recorded samples carry each pitch: the recording in 5 ms windows, each sounding one
    (half of full scale) told by how often it crosses zero; silent windows count for neither. */
struct Pitches
{
    int64 low = 0, high = 0;
};

Pitches measurePitches (const std::vector<float>& samples)
{
    constexpr int window = sampleRate / 200;
    // Crossings in a window: 4.4 at 440 Hz, 10 at 1000 Hz.
    constexpr int highCrossings = 7;
    Pitches p;
    for (size_t start = 0; start + window <= samples.size(); start += window)
    {
        double energy = 0;
        int crossings = 0;
        for (size_t i = start; i < start + window; ++i)
        {
            energy += double (samples[i]) * samples[i];
            if (i > start && (samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
        if (std::sqrt (energy / window) < 0.1)
            continue;
        (crossings >= highCrossings ? p.high : p.low) += window;
    }
    return p;
}

/** Waits without running the message loop (so that nothing of the mode's own runs meanwhile). */
template <typename Condition>
bool holdUntil (Condition condition)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

struct EditOnScreen
{
    explicit EditOnScreen (const File& file)
    {
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        ApplicationState::setMuted (false);
        ApplicationState::setMovieVolume (1.0f);
        mode.setRequestListener (&requests);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 700, 500);
    }

    ~EditOnScreen() { mode.setVisible (false); }

    /** Waits until the picture on screen is the frame whose time holds the movie's position. */
    ::testing::AssertionResult showsFrameAtPosition() { return MovieTest::showsFrameAtPosition (mode.getMovie(), framesPerSecond); }

    Component holder;
    UnsetRequestListener requests;
    ModeEdit mode;
    FerrovelTest::TestWindow window { holder, 700, 500 };
};

/** The edit mode showing the tone movie in a real window, loaded, its sound going to a recording
    device in place of the sound card. */
class RangeSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Movara::SoundOutput::setDeviceTypeMaker ([r = recording] { return FerrovelTest::makeRecordingDeviceType (r); });
        screen = std::make_unique<EditOnScreen> (toneMovie());
        screen->mode.setVisible (true);
        ASSERT_TRUE (waitFor ([this] { return screen->mode.isLoaded(); }));
    }

    std::shared_ptr<SoundRecording> recording = std::make_shared<SoundRecording> (sampleRate);
    std::unique_ptr<EditOnScreen> screen;
};
} // namespace

TEST_F (RangeSound, PlayingTheRangeGivesTheSoundOutputNothingPastTheEndMarker)
{
    auto& s = *screen;
    auto& movie = s.mode.getMovie();
    s.mode.getMarkers().setRange (startMarker, endMarker);

    FerrovelTest::clickThroughPeer (s.mode.getButton (ModeEdit::play));
    ASSERT_TRUE (movie.isPlaying());
    ASSERT_NE (Movara::SoundOutput::getIfOpen(), nullptr);

    // The message thread is held from here on, as it may be on a busy machine (and is between two of
    // the mode's ticks): whatever stops the sound at the marker must not need it. The wait goes on
    // until the movie stopped or has run well past the marker, then until the device has asked
    // for a good while more.
    ASSERT_TRUE (holdUntil ([&movie] { return ! movie.isPlaying() || movie.getPosition() >= endSeconds + 0.3; }));
    const int64 askedBefore = recording->getSampleCount();
    ASSERT_TRUE (holdUntil ([&] { return recording->getSampleCount() >= askedBefore + sampleRate * 3 / 10; }));

    const Pitches heard = measurePitches (recording->getSamples());
    // The range's own sound reached the output (a device held up by a busy machine misses some),
    // none of it twice ...
    EXPECT_GE (heard.low, sampleRate / 10);
    EXPECT_LE (heard.low, sampleRate / 2 + sampleRate / 100);
    // ... and at most one frame's worth past the end marker.
    EXPECT_LE (heard.high, sampleRate / framesPerSecond) << "samples past the end marker that reached the output";

    // The mode then shows the end marker's frame and time, stopped.
    ASSERT_TRUE (waitFor ([&] { return ! s.mode.getButton (ModeEdit::play).getToggleState() && ! movie.isPlaying(); }));
    EXPECT_EQ (endSeconds, movie.getPosition());
    EXPECT_EQ (ModeEdit::formatTime ((int) (endMarker / 10)), s.mode.getTimeLabel().getText());
    EXPECT_EQ ((int) endMarker, s.mode.getPositionBar().value);
    EXPECT_TRUE (s.showsFrameAtPosition());
}

TEST_F (RangeSound, MovingTheEndMarkerBackWhileTheRangePlaysStopsTheSoundAtItsNewPlace)
{
    auto& s = *screen;
    auto& movie = s.mode.getMovie();
    s.mode.getMarkers().setRange (startMarker, endMarker + 10000);

    // Held as above from the start of play: a second back from 2.5 s the end marker lands on the
    // change of pitch, and the position with it.
    FerrovelTest::clickThroughPeer (s.mode.getButton (ModeEdit::play));
    ASSERT_TRUE (holdUntil ([&movie] { return movie.getPosition() >= startMarker / 10000.0 + 0.05; }));
    const int64 askedBefore = recording->getSampleCount();
    FerrovelTest::clickThroughPeer (s.mode.getButton (ModeEdit::setEndL));
    ASSERT_EQ (endMarker, s.mode.getMarkers().end);
    ASSERT_TRUE (holdUntil ([&movie] { return ! movie.isPlaying() || movie.getPosition() >= endSeconds + 0.3; }));
    ASSERT_TRUE (holdUntil ([&] { return recording->getSampleCount() >= askedBefore + sampleRate * 3 / 10; }));

    // Only what the device was given from the click on counts (a busy machine may have let the
    // range play up to the marker's new place before it).
    const auto samples = recording->getSamples();
    const Pitches heard = measurePitches ({ samples.begin() + (long) askedBefore, samples.end() });
    EXPECT_LE (heard.high, sampleRate / framesPerSecond) << "samples past the end marker that reached the output";

    ASSERT_TRUE (waitFor ([&] { return ! s.mode.getButton (ModeEdit::play).getToggleState() && ! movie.isPlaying(); }));
    EXPECT_EQ (endSeconds, movie.getPosition());
    EXPECT_EQ (ModeEdit::formatTime ((int) (endMarker / 10)), s.mode.getEndLabel().getText());
}
