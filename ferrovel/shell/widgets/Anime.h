#pragma once

#include <JuceHeader.h>

#include <memory>

class Anime;

/** Steps an Anime: every interval it takes the message-manager lock (giving up when asked to exit)
    and shows the owner's next frame. */
class AnimeThread : public Thread
{
public:
    AnimeThread (const String& name, Anime& owner);

    void setInterval (int ms) { interval = ms; }
    void run() override;

private:
    Anime& owner;
    std::atomic<int> interval { 100 };
};

/** A frame animation drawn centred and unscaled, driven by its own thread. The frames stay owned by
    the caller and must outlive the animation. Message thread only, apart from the thread, which
    touches the animation only under the message-manager lock. */
class Anime : public Component
{
public:
    Anime (const String& threadName, const Array<Image*>& frames);
    ~Anime() override;

    /** Shows frame 0, 1, ... every intervalMs from nothing; works right after stop() too. */
    virtual void start (int intervalMs);
    /** Draws nothing from the next repaint on; the thread ends after its current wait. */
    virtual void stop();
    virtual void showNextFrame();

    int getFrameIndex() const { return frameIndex; }
    bool isRunning() const { return thread->isThreadRunning(); }

    void paint (Graphics& g) override;

private:
    Array<Image*> frames;
    int frameIndex = -1;
    std::unique_ptr<AnimeThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Anime)
};
