/*
 * Lets the user drag the two ends of a value range, turning values into marker pixels and pointer
 * movement back into values. mouseDown picks a marker and records the grab; mouseDrag then asks
 * proposedValue for a value, keeps the gap, passes the pair to setRange and tells the listener.
 * Painting and hit testing use the pixels setRange stored, so a new width moves the markers only
 * after another setRange.
 */
#include "media/edit/ABPoints.h"

ABPoints::ABPoints (ABPointsListener* l, const Image& startPicture, const Image& endPicture)
    : listener (l), startImage (startPicture), endImage (endPicture)
{
}

int ABPoints::pixelFor (uint32 v) const
{
    const int64 w = jmax (0, markerTrackWidth());
    // 64 bits keep maximum + 1 from wrapping to 0 and the product from overflowing. With maximum
    // 4095 and a track of 400 pixels, value 2048 lies at pixel 200 and 4095 at 399.
    return (int) (int64 (v) * w / (int64 (maximum) + 1));
}

void ABPoints::setRange (uint32 a, uint32 b)
{
    a = jmin (a, maximum);
    b = jmin (b, maximum);

    // Testing b first keeps the unsigned b - minimumGap from wrapping. The pair 3500, 4000 is
    // refused, while 3000, 4000 is taken.
    if (b >= minimumGap && a > b - minimumGap)
    {
        a = start;
        b = end;
    }
    else if (b < minimumGap)
    {
        a = jmin (a, b);   // a pair shorter than the gap (the reset to (0, 0)) never starts after its end
    }

    start = a;
    end = b;
    startX = pixelFor (a);
    endX = startImage.getWidth() + pixelFor (b);
}

void ABPoints::hitTestMarkers (int x, int y, bool& onStart, bool& onEnd) const
{
    onStart = startX <= x && x < startX + startImage.getWidth() && grabFreeRows < y && y < startImage.getHeight();
    onEnd = endX <= x && x < endX + endImage.getWidth() && grabFreeRows < y && y < endImage.getHeight();

    if (onStart && onEnd)
    {
        if (x - startX < endX - x)
            onEnd = false;
        else
            onStart = false;
    }
}

void ABPoints::mouseDown (const MouseEvent& e)
{
    dragging = false;

    if (! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    bool onStart = false, onEnd = false;
    hitTestMarkers (e.x, e.y, onStart, onEnd);

    if (! onStart && ! onEnd)
        return;

    draggingEnd = onEnd;
    dragStartValue = onEnd ? end : start;
    dragStartX = e.x;
    fine = e.mods.isShiftDown();
    dragging = true;
    // Measured so that proposedValue gets back the marker's own pixel while the pointer has not
    // moved; otherwise the marker would jump to the pointer.
    grabOffset = onEnd ? endX - e.x : startX + startImage.getWidth() - e.x;
    setTooltip ({});
    tooltipSuppressed = true;
}

int64 ABPoints::proposedValue (int x) const
{
    if (fine)
    {
        if (fineStepPixels <= 0)
            return dragStartValue;

        // Dividing first gives whole steps: 7 pixels at 3 per step and a step value of 10 add 20.
        return int64 (dragStartValue) + (int64 (x) - dragStartX) / fineStepPixels * int64 (fineStepValue);
    }

    const int w = markerTrackWidth();

    if (w <= 0)
        return draggingEnd ? end : start;

    return (int64 (grabOffset) - startImage.getWidth() + x) * int64 (maximum) / w;
}

void ABPoints::mouseDrag (const MouseEvent& e)
{
    if (! dragging || ! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    const uint32 current = draggingEnd ? end : start;

    if (e.mods.isShiftDown() != fine)
    {
        // Fine steps count from here, so pressing Shift in mid-drag does not move the marker by
        // itself.
        fine = e.mods.isShiftDown();
        dragStartValue = current;
        dragStartX = e.x;
        return;
    }

    const auto proposed = (uint32) jlimit<int64> (0, maximum, proposedValue (e.x));
    uint32 newStart = start, newEnd = end;

    if (draggingEnd)
        newEnd = (uint32) jmax<int64> (proposed, int64 (start) + minimumGap);
    else
        newStart = end < minimumGap ? 0 : jmin (proposed, end - minimumGap);

    setRange (newStart, newEnd);

    if (listener != nullptr && proposed != current)
    {
        repaint();
        listener->abPointsChanged (this, ! draggingEnd);
    }
}

void ABPoints::mouseUp (const MouseEvent&)
{
    if (dragging && listener != nullptr)
        listener->abPointsReleased (this);

    dragging = false;
}

void ABPoints::mouseMove (const MouseEvent& e)
{
    const bool overStart = startX <= e.x && e.x < startX + startImage.getWidth();
    const bool overEnd = endX <= e.x && e.x < endX + endImage.getWidth();

    if (! overStart && ! overEnd)
    {
        // A grab silences the tooltips until the pointer has left the columns of both markers.
        setTooltip ({});
        tooltipSuppressed = false;
    }
    else if (! tooltipSuppressed)
    {
        setTooltip (overStart ? startTooltip : endTooltip);
    }
}

void ABPoints::paint (Graphics& g)
{
    if (! isEnabled())
        return;

    g.drawImageAt (startImage, startX, -1);
    g.drawImageAt (endImage, endX, -1);
}
