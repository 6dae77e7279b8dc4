#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace Movara
{
class MovieSound;

/** The process's one sound output: the toolkit's audio device manager with a mixer that every
    movie's sound is added to. The default output device is tried on first use from the message
    thread; when none opens, movies play silently on their own clocks. The device runs only while
    sound plays: a few seconds after the last movie stopped it is closed (an open device wakes the
    process hundreds of times a second to mix silence), and the next start opens it again.
    Message thread, apart from the mixing on the device's own thread. */
class SoundOutput : private DeletedAtShutdown,
                    private Timer
{
public:
    ~SoundOutput() override;

    /** Null when no device could be opened (or when called off the message thread before the
        device was tried). */
    static SoundOutput* getIfOpen();

    /** Makes the kind of device the output is opened on, in place of the system's (tests: a device
        that keeps what it is given). Takes effect when the output is next made: set it before the
        first sound, or delete the instance first. Null brings back the system's devices. */
    using DeviceTypeMaker = std::function<std::unique_ptr<AudioIODeviceType>()>;
    static void setDeviceTypeMaker (DeviceTypeMaker maker);

    void addSource (MovieSound* source);
    void removeSource (MovieSound* source);
    /** A movie starts playing: the device is opened again if it was closed for being idle. */
    void soundStarts();
    double getSampleRate() const { return sampleRate; }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SoundOutput)

private:
    SoundOutput();

    void timerCallback() override;

    AudioDeviceManager devices;
    AudioSourcePlayer player;
    MixerAudioSource mixer;
    std::vector<MovieSound*> sources;
    double sampleRate = 0;
    bool available = false;   // a device opened at the first try
};
} // namespace Movara
