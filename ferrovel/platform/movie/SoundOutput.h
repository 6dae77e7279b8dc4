#pragma once

#include <JuceHeader.h>

namespace Movara
{
/** The process's one sound output: the toolkit's audio device manager with a mixer that every
    playing movie adds its sound to. The default output device is opened on first use from the
    message thread; when none opens, movies play silently on their own clocks. */
class SoundOutput : private DeletedAtShutdown
{
public:
    ~SoundOutput() override;

    /** Null when no device could be opened (or when called off the message thread before the
        device was tried). */
    static SoundOutput* getIfOpen();

    void addSource (AudioSource* source);
    void removeSource (AudioSource* source);
    double getSampleRate() const { return sampleRate; }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SoundOutput)

private:
    SoundOutput();

    AudioDeviceManager devices;
    AudioSourcePlayer player;
    MixerAudioSource mixer;
    double sampleRate = 0;
    bool open = false;
};
} // namespace Movara
