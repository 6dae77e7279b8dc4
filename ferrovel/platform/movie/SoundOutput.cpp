/*
 * Plays the added sources through one mixer and player on a single audio device. The constructor
 * tries the device once and attaches player and timer only if it opened; getIfOpen hands out the
 * instance only in that case. soundStarts reopens a device closed for idleness and restarts the
 * timer, whose callback closes the device once no source is playing.
 */
#include "platform/movie/SoundOutput.h"

#include "platform/movie/MovieSound.h"

#include <algorithm>

namespace Movara
{
namespace
{
constexpr int idleCloseMs = 3000;   // how long the device outlives the last sound that played

SoundOutput::DeviceTypeMaker& deviceTypeMaker()
{
    static SoundOutput::DeviceTypeMaker maker;
    return maker;
}
}

void SoundOutput::setDeviceTypeMaker (DeviceTypeMaker maker)
{
    deviceTypeMaker() = std::move (maker);
}

JUCE_IMPLEMENT_SINGLETON (SoundOutput)

SoundOutput::SoundOutput()
{
    // A kind of device added first is the only one looked at: the system's are added only to none.
    if (const auto& make = deviceTypeMaker())
        devices.addAudioDeviceType (make());
    const String error = devices.initialiseWithDefaultDevices (0, 2);
    AudioIODevice* device = devices.getCurrentAudioDevice();
    available = error.isEmpty() && device != nullptr;
    if (available)
    {
        sampleRate = device->getCurrentSampleRate();
        player.setSource (&mixer);
        devices.addAudioCallback (&player);
        startTimer (idleCloseMs);
    }
}

SoundOutput::~SoundOutput()
{
    stopTimer();
    if (available)
    {
        // The callback goes first, so the device's thread has stopped pulling from the mixer
        // before it is taken apart.
        devices.removeAudioCallback (&player);
        player.setSource (nullptr);
        mixer.removeAllInputs();
    }
    devices.closeAudioDevice();
    clearSingletonInstance();
}

SoundOutput* SoundOutput::getIfOpen()
{
    SoundOutput* output = getInstanceWithoutCreating();
    if (output == nullptr)
    {
        auto* mm = MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || ! mm->isThisTheMessageThread())
            return nullptr;
        output = getInstance();
    }
    return output->available ? output : nullptr;
}

void SoundOutput::addSource (MovieSound* source)
{
    sources.push_back (source);
    // False leaves ownership with the caller, who must remove the source before destroying it.
    mixer.addInputSource (source, false);
}

void SoundOutput::removeSource (MovieSound* source)
{
    mixer.removeInputSource (source);
    sources.erase (std::remove (sources.begin(), sources.end(), source), sources.end());
}

void SoundOutput::soundStarts()
{
    if (devices.getCurrentAudioDevice() == nullptr)
        devices.restartLastAudioDevice();
    // Restarting gives the new sound a full period before the next idle check.
    startTimer (idleCloseMs);
}

void SoundOutput::timerCallback()
{
    // The check repeats every 3000 ms: a sound ending 1 s after one check has its device closed
    // about 2 s later.
    if (std::any_of (sources.begin(), sources.end(), [] (MovieSound* s) { return s->isPlaying(); }))
        return;
    stopTimer();
    devices.closeAudioDevice();
}
} // namespace Movara
