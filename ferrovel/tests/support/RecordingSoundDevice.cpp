/*
 * Stands in for a sound card: a device type offers one stereo output whose device pulls audio from
 * its callback at real-time pace and stores it. The device's own thread asks the callback for a
 * block, appends the first channel to the SoundRecording and sleeps until the next block is due.
 * The recording is shared by the device type and its devices, and its lock lets a test read
 * samples while the thread is still adding more.
 */
#include "support/RecordingSoundDevice.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace FerrovelTest
{
int64 SoundRecording::getSampleCount() const
{
    std::lock_guard<std::mutex> g (lock);
    return (int64) samples.size();
}

std::vector<float> SoundRecording::getSamples() const
{
    std::lock_guard<std::mutex> g (lock);
    return samples;
}

void SoundRecording::append (const float* block, int count)
{
    std::lock_guard<std::mutex> g (lock);
    samples.insert (samples.end(), block, block + count);
}

namespace
{
const String deviceName = "Recorder";
constexpr int channels = 2;

class RecordingDevice : public AudioIODevice
{
public:
    RecordingDevice (std::shared_ptr<SoundRecording> r, int size)
        : AudioIODevice (deviceName, "Recording"), recording (std::move (r)), blockSize (size)
    {
    }

    // Destroying a thread that is still joinable would end the program, so the device is stopped
    // first.
    ~RecordingDevice() override { close(); }

    StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    StringArray getInputChannelNames() override { return {}; }
    Array<double> getAvailableSampleRates() override { return { recording->getSampleRate() }; }
    Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    // The requested channels, rate and block size are ignored; the getters report the recording's
    // rate and the fixed block size whatever was asked.
    String open (const BigInteger&, const BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (AudioIODeviceCallback* newCallback) override
    {
        // A joinable thread marks a started device, so a second start does nothing until stop()
        // has joined.
        if (newCallback == nullptr || thread.joinable())
            return;
        callback = newCallback;
        callback->audioDeviceAboutToStart (this);
        // Set before the thread starts, or its loop could see false and end at once.
        running = true;
        thread = std::thread ([this] { run(); });
    }

    void stop() override
    {
        if (! thread.joinable())
            return;
        running = false;
        // Joined first, so no block is asked for after audioDeviceStopped. For the same reason
        // stop() must not be called from inside the audio callback: the thread would be joining
        // itself.
        thread.join();
        callback->audioDeviceStopped();
        callback = nullptr;
    }

    bool isPlaying() override { return running; }
    String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return recording->getSampleRate(); }
    int getCurrentBitDepth() override { return 32; }
    BigInteger getActiveOutputChannels() const override { return BigInteger().setRange (0, channels, true); }
    BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return blockSize; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto blockTime = std::chrono::duration_cast<Clock::duration> (
            std::chrono::duration<double> (blockSize / recording->getSampleRate()));
        AudioBuffer<float> buffer (channels, blockSize);
        auto due = Clock::now();
        while (running)
        {
            // Whatever the callback leaves unwritten is thus recorded as silence.
            buffer.clear();
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), channels,
                                                        blockSize, {});
            recording->append (buffer.getReadPointer (0), blockSize);

            // Counted on from the last due time, not from waking, so sleep errors do not add up.
            // With 480 samples at 48000 Hz a block lasts 10 ms: 30 ms past due, blocks run back to
            // back to catch up; beyond 40 ms the schedule starts afresh from now.
            due += blockTime;
            const auto now = Clock::now();
            if (now > due + 4 * blockTime)
                due = now;   // held up: what was missed is not asked for in a burst
            std::this_thread::sleep_until (due);
        }
    }

    std::shared_ptr<SoundRecording> recording;
    const int blockSize;
    bool opened = false;
    std::atomic<bool> running { false };
    AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
};

class RecordingDeviceType : public AudioIODeviceType
{
public:
    RecordingDeviceType (std::shared_ptr<SoundRecording> r, int size)
        : AudioIODeviceType ("Recording"), recording (std::move (r)), blockSize (size)
    {
    }

    void scanForDevices() override {}
    StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? StringArray() : StringArray (deviceName);
    }
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && ! asInput && device->getName() == deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    AudioIODevice* createDevice (const String& outputDeviceName, const String&) override
    {
        // The caller owns the device. Devices made one after another append to the same recording.
        return outputDeviceName == deviceName ? new RecordingDevice (recording, blockSize) : nullptr;
    }

private:
    std::shared_ptr<SoundRecording> recording;
    const int blockSize;
};
} // namespace

std::unique_ptr<AudioIODeviceType> makeRecordingDeviceType (std::shared_ptr<SoundRecording> recording, int blockSize)
{
    return std::make_unique<RecordingDeviceType> (std::move (recording), blockSize);
}
} // namespace FerrovelTest
