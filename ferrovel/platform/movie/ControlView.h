#pragma once

#include <JuceHeader.h>

#include "platform/movie/MovieControl.h"

#include <memory>

namespace Movara
{
class VideoPresenter;

/** The control as it appears on screen: a child component that draws the movie's current frame
    (scaled to its bounds when the sizing option is 1) and black where there is no picture.
    Frames arrive from the presenter's thread and are drawn on the message thread. */
class ControlView : public Component, private AsyncUpdater
{
public:
    ControlView();
    ~ControlView() override;

    MovieControl* getControl() const { return control.get(); }

    void paint (Graphics& g) override;
    void resized() override;

    /** The serial of the frame last drawn, for tests that wait for pictures. */
    uint64_t getShownFrameSerial() const { return shownSerial; }
    /** Where the frame drawn starts in the movie's time, in seconds; -1 before any frame of the
        movie now loaded (a frame of the movie before does not count). Message thread. */
    double getShownFrameTime() const;

private:
    void handleAsyncUpdate() override;
    std::shared_ptr<VideoPresenter> currentPresenter() const;
    bool isShown (const std::shared_ptr<VideoPresenter>& presenter) const;

    MovieControl::Ptr control;
    Image frame;
    Picture scratch;
    uint64_t shownSerial = 0;
    double shownTime = -1.0;
    // The presenter whose frames are shown. Held weakly, not by address: the next movie's presenter
    // is often made where the last one stood, and its serials start again from 0, so an address
    // would take it for the old one and wait for a serial it may already have passed.
    std::weak_ptr<VideoPresenter> shownPresenter;
};
} // namespace Movara
