#pragma once

#include <JuceHeader.h>

#include <memory>
#include <mutex>
#include <vector>

namespace FerrovelTest
{
/** What a recording sound device was given: every block its callback filled, in order, first
    channel only. Thread-safe. */
class SoundRecording
{
public:
    explicit SoundRecording (double rate) : sampleRate (rate) {}

    double getSampleRate() const { return sampleRate; }
    int64 getSampleCount() const;
    std::vector<float> getSamples() const;

    /** The device's thread: a block it was given. */
    void append (const float* samples, int count);

private:
    const double sampleRate;
    mutable std::mutex lock;
    std::vector<float> samples;
};

/** A kind of sound device with one stereo output, "Recorder", that sounds nowhere: once started,
    a thread of its own asks the callback for blocks in step with real time, as a sound card does
    (a thread held up too long goes on from the present, as a card after an underrun), and keeps
    what it was given in the recording. The program's real code path runs up to the device. */
std::unique_ptr<AudioIODeviceType> makeRecordingDeviceType (std::shared_ptr<SoundRecording> recording, int blockSize = 512);
} // namespace FerrovelTest
