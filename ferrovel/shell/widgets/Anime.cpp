#include "shell/widgets/Anime.h"

AnimeThread::AnimeThread (const String& name, Anime& ownerToStep)
    : Thread (name), owner (ownerToStep)
{
}

void AnimeThread::run()
{
    while (! threadShouldExit())
    {
        {
            const MessageManagerLock lock (this);
            if (lock.lockWasGained())
                owner.showNextFrame();
        }
        wait (interval);
    }
}

Anime::Anime (const String& threadName, const Array<Image*>& framesToShow)
    : frames (framesToShow), thread (std::make_unique<AnimeThread> (threadName, *this))
{
}

Anime::~Anime()
{
    // The thread's lock attempt gives way to the exit request, so waiting cannot dead-lock.
    thread->stopThread (-1);
}

void Anime::start (int intervalMs)
{
    frameIndex = -1;
    thread->setInterval (intervalMs);

    // A thread still ending after stop() would make startThread do nothing: let it end first.
    if (thread->isThreadRunning() && thread->threadShouldExit())
    {
        thread->notify();
        thread->stopThread (-1);
    }
    thread->startThread();
}

void Anime::stop()
{
    frameIndex = -1;
    thread->signalThreadShouldExit();
    thread->notify();
}

void Anime::showNextFrame()
{
    if (++frameIndex >= frames.size())
        frameIndex = 0;
    repaint();
}

void Anime::paint (Graphics& g)
{
    if (! isPositiveAndBelow (frameIndex, frames.size()) || frames[frameIndex] == nullptr)
        return;
    const Image& image = *frames[frameIndex];
    g.drawImageAt (image, (getWidth() - image.getWidth()) / 2, (getHeight() - image.getHeight()) / 2);
}
