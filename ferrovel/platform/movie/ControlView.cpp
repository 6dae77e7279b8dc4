/*
 * Moves movie frames from a presenter to the screen. The control's frame callback triggers an
 * async update; the message thread then takes a frame into scratch, copies it into the image and
 * repaints, and paint draws from that image alone. The current presenter is asked for afresh on
 * each update, so a change of movie clears the old picture.
 */
#include "platform/movie/ControlView.h"

#include "platform/movie/VideoPresenter.h"

namespace Movara
{
ControlView::ControlView() : control (new MovieControl())
{
    setOpaque (true);
    // May run off the message thread, so it does no more than request an update; requests made
    // before the update runs merge into one.
    control->setFrameCallback ([this] { triggerAsyncUpdate(); });
}

ControlView::~ControlView()
{
    // The callback goes first: were the update cancelled before it, a late frame could post a new
    // one to a view being destroyed.
    control->setFrameCallback (nullptr);
    cancelPendingUpdate();
}

void ControlView::resized()
{
    control->setViewSize (getWidth(), getHeight());
}

std::shared_ptr<VideoPresenter> ControlView::currentPresenter() const
{
    MovieObject::Ptr object;
    try
    {
        object = control->getMovieObject();
    }
    catch (const RuntimeError&)
    {
    }

    return object != nullptr ? object->getPresenter() : nullptr;
}

// Compared by owner: a presenter that has gone is still told apart from none and from its successor.
bool ControlView::isShown (const std::shared_ptr<VideoPresenter>& presenter) const
{
    // Neither ordered before the other means one owner. Two empty pointers count as the same, so
    // still having no presenter is no change.
    return ! shownPresenter.owner_before (presenter) && ! presenter.owner_before (shownPresenter);
}

double ControlView::getShownFrameTime() const
{
    // Checked against the current presenter because shownTime keeps the old movie's value until
    // the next update.
    const auto presenter = currentPresenter();
    return presenter != nullptr && isShown (presenter) ? shownTime : -1.0;
}

void ControlView::handleAsyncUpdate()
{
    const auto presenter = currentPresenter();
    if (! isShown (presenter))
    {
        shownPresenter = presenter;
        shownSerial = 0;
        shownTime = -1.0;
        frame = Image();
    }
    if (presenter != nullptr && presenter->takeFrame (shownSerial, scratch))
    {
        if (! frame.isValid() || frame.getWidth() != scratch.width || frame.getHeight() != scratch.height)
            frame = Image (Image::ARGB, scratch.width, scratch.height, false);
        shownTime = scratch.time;
        // Copied row by row because image lines may be padded, while scratch rows follow each
        // other at width * 4 bytes.
        Image::BitmapData pixels (frame, Image::BitmapData::writeOnly);
        for (int y = 0; y < scratch.height; ++y)
            memcpy (pixels.getLinePointer (y), scratch.pixels.data() + size_t (y) * size_t (scratch.width) * 4,
                    size_t (scratch.width) * 4);
    }
    repaint();
}

void ControlView::paint (Graphics& g)
{
    g.fillAll (Colours::black);
    if (! frame.isValid())
        return;
    if (control->getSizingOption() == 1)
        g.drawImage (frame, getLocalBounds().toFloat(), RectanglePlacement::stretchToFit);
    else
        g.drawImageAt (frame, 0, 0);
}
} // namespace Movara
