#include "platform/movie/SoundOutput.h"

namespace Movara
{
JUCE_IMPLEMENT_SINGLETON (SoundOutput)

SoundOutput::SoundOutput()
{
    const String error = devices.initialiseWithDefaultDevices (0, 2);
    AudioIODevice* device = devices.getCurrentAudioDevice();
    open = error.isEmpty() && device != nullptr;
    if (open)
    {
        sampleRate = device->getCurrentSampleRate();
        player.setSource (&mixer);
        devices.addAudioCallback (&player);
    }
}

SoundOutput::~SoundOutput()
{
    if (open)
    {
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
    return output->open ? output : nullptr;
}

void SoundOutput::addSource (AudioSource* source)
{
    mixer.addInputSource (source, false);
}

void SoundOutput::removeSource (AudioSource* source)
{
    mixer.removeInputSource (source);
}
} // namespace Movara
