#pragma once

// The effect mode in a real window on a generated recording, with the dialogs answered by script
// and the sound of movies and WAV files read back.

#include "effects/ModeEffect.h"
#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "gui/SaveFlowTestSupport.h"
#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeType.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/ChildProcesses.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace EffectModeTest
{
inline File fixtureFolder()
{
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("effect-mode");
    return folder;
}

/** H.264 pictures whose brightness tells their frame number (30 per second) with PCM sound: the
    ramp for rampSeconds (all along when 0), then silence, in which a reverb leaves its tail. */
inline MovieFixtures::Recipe recording (int frames, double rampSeconds = 0)
{
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.frameRate = { 30, 1 };
    r.frames = frames;
    r.gop = 30;
    r.audioCodec = "pcm_s16le";
    r.rampSeconds = rampSeconds;
    return r;
}

/** A 3-second 16-bit PCM WAV file: the ramp for its first second, then silence. */
inline MovieFixtures::Recipe soundRecording()
{
    MovieFixtures::Recipe r;
    r.container = "wav";
    r.audioCodec = "pcm_s16le";
    r.audioSeconds = 3.0;
    r.rampSeconds = 1.0;
    return r;
}

/** The recipe's file under name, copied into a media folder of its own so that each test starts afresh. */
inline File sourceIn (const String& folderName, const String& name, const MovieFixtures::Recipe& recipe)
{
    const auto original = FerrovelTest::movieFixture (fixtureFolder(), String (recipe.container) + String (recipe.videoCodec)
                                                          + String (recipe.frames) + "_" + String (recipe.rampSeconds)
                                                          + "_" + String (recipe.audioSeconds) + String (recipe.audioCodec)
                                                          + "_b" + String (recipe.bFrames) + "_t" + String (recipe.movieTimeScale)
                                                          + "_c" + String (recipe.channels) + "_r" + String (recipe.frameRate.num)
                                                          + "-" + String (recipe.frameRate.den) + "_g" + String (recipe.gop)
                                                          + "_s" + String (recipe.sampleRate) + "." + String (recipe.container),
                                                      recipe);
    return SaveFlowTest::copyIntoMediaFolder (original, folderName, name);
}

inline File freshFolder (const String& name)
{
    const auto folder = File (getMediaFolderPath()).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Left-channel samples of a WAV file as floats (empty when it cannot be read). */
inline std::vector<float> wavSamples (const File& file)
{
    WavAudioFormat wav;
    std::unique_ptr<AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

/** The sound of a movie or sound file, as the mode extracts it. */
inline std::vector<float> soundOf (const File& file)
{
    const auto wav = FerrovelTest::TestEnvironment::get().makeScratchFolder ("effect-sound").getNonexistentChildFile ("sound", ".wav");
    if (! MovaraComponent::extractSoundToWav (file.getFullPathName(), wav))
        return {};
    auto samples = wavSamples (wav);
    wav.deleteFile();
    return samples;
}

/** The mean magnitude of samples [from, to) seconds at 48 kHz. */
inline double meanLevel (const std::vector<float>& s, double from, double to)
{
    const size_t a = (size_t) (from * 48000), b = std::min (s.size(), (size_t) (to * 48000));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += std::fabs (s[i]);
    return b > a ? sum / (double) (b - a) : 0.0;
}

using SaveFlowTest::inspectMovie;
using SaveFlowTest::expectSamePictures;
using SaveFlowTest::MovieFacts;
using ScriptedUser = SaveFlowTest::ScriptedUser<ModeEffect>;

/** The effect mode shown in a real window on the file, as the work area shows it. */
struct Screen
{
    explicit Screen (const File& file)
    {
        ApplicationState::setCurrentFolder (file.getParentDirectory());
        ApplicationState::setCurrentFileName (file.getFileName());
        ApplicationState::setCurrentMode (ModeType::effect);
        ApplicationState::setLastSavedFolder (File());
        ApplicationState::setLastSavedFileName ({});
        mode.setRequestListener (&requests);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 800, 560);
        mode.setVisible (true);
    }

    ~Screen() { mode.setVisible (false); }

    /** Chooses menu entries as the user does. */
    void choose (int menu, int index) { mode.getMenu (menu).getComboBox().setSelectedId (index + 1, sendNotificationSync); }

    File playing() const { return mode.getMovie().getCurrentMovieFile(); }

    File lastSaved() const
    {
        return ApplicationState::getLastSavedFolder().getChildFile (ApplicationState::getLastSavedFileName());
    }

    Component holder;
    SaveFlowTest::WindowRequests requests { 560 };
    ModeEffect mode;
    FerrovelTest::TestWindow window { holder, 800, 560 };
};

inline bool noProgressProgramLeft()
{
    return FerrovelTest::childProcessesNamed ({ "Progress" }).isEmpty();
}

inline File temporaryFolder() { return File (getTempFolderPath (false)); }
} // namespace EffectModeTest
